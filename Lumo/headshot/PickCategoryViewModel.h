#pragma once

namespace lumo {

// The model-image screen keeps its state itself; its view model holds nothing yet.
class PickCategoryViewModel {};

} // namespace lumo
