#pragma once

namespace lumo {

// What the wait screen waits for.
enum class PageType { photo, video };

} // namespace lumo
