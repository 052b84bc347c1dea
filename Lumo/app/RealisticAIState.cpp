/*
 * Builds the log text from `kind` alone; the model and pack ids appear only for resultsReady.
 */
#include "Lumo/app/RealisticAIState.h"

namespace lumo {

std::string RealisticAIState::description() const {
    switch (kind) {
    case Kind::resultsReady:
        return "resultsReady(modelId: " + modelId + ", pack: " + pack + ")";
    case Kind::sessionFirst:
        return "sessionFirst";
    case Kind::modelTrainingOngoing:
        return "modelTrainingOngoing";
    case Kind::styleTrainingOngoing:
        return "styleTrainingOngoing";
    case Kind::checkPage:
        return "checkPage";
    }
    // Reached only if `kind` holds a value outside the named ones, since each case returns.
    return "";
}

} // namespace lumo
