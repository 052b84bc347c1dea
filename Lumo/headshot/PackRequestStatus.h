#pragma once

namespace lumo {

// Where the last "sendTrainPack" request stands.
enum class PackRequestStatus { started, failed, success };

} // namespace lumo
