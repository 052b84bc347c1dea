#pragma once

#include <string>

namespace lumo {

// Where the user's headshot work stands, as the launch works it out.
struct RealisticAIState {
    enum class Kind { resultsReady, sessionFirst, modelTrainingOngoing, styleTrainingOngoing, checkPage };

    Kind kind = Kind::sessionFirst;
    // Only for resultsReady: the model document id and the pack id.
    std::string modelId;
    std::string pack;

    static RealisticAIState resultsReady(std::string modelId, std::string pack) {
        return {Kind::resultsReady, std::move(modelId), std::move(pack)};
    }
    static RealisticAIState sessionFirst() { return {Kind::sessionFirst, {}, {}}; }
    static RealisticAIState modelTrainingOngoing() { return {Kind::modelTrainingOngoing, {}, {}}; }
    static RealisticAIState styleTrainingOngoing() { return {Kind::styleTrainingOngoing, {}, {}}; }
    static RealisticAIState checkPage() { return {Kind::checkPage, {}, {}}; }

    // As the log shows it: "sessionFirst", "resultsReady(modelId: m, pack: p)".
    [[nodiscard]] std::string description() const;

    friend bool operator==(const RealisticAIState&, const RealisticAIState&) = default;
};

} // namespace lumo
