#pragma once

namespace lumo {

// Where the last "sendTrain" request stands.
enum class TrainRequestStatus { started, failed, success };

} // namespace lumo
