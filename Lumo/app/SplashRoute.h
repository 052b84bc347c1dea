#pragma once

#include <string>

namespace lumo {

// What the launch decision asks the launch screen to open.
struct SplashRoute {
    enum class Kind {
        onboarding,
        headshot,
        noInternet,
        modelTrainingOngoing,
        styleTrainingOngoing,
        checkPage,
        resultsReady
    };

    Kind kind = Kind::headshot;
    // Only for resultsReady: handed to the result cards.
    std::string modelId;
    std::string packId;
    // Only for the training routes: the newest pack failed for good (its status is the backend's
    // failed status), so the progress screen shows the failure instead of waiting.
    bool packFailed = false;

    static SplashRoute make(Kind kind) { return {kind, {}, {}, false}; }
    static SplashRoute resultsReady(std::string modelId, std::string packId) {
        return {Kind::resultsReady, std::move(modelId), std::move(packId), false};
    }
    static SplashRoute failedPack() { return {Kind::styleTrainingOngoing, {}, {}, true}; }
    // The training-progress screen opens for both training routes, marked as opened at launch.
    [[nodiscard]] bool opensTrainingProgress() const {
        return kind == Kind::modelTrainingOngoing || kind == Kind::styleTrainingOngoing;
    }

    friend bool operator==(const SplashRoute&, const SplashRoute&) = default;
};

} // namespace lumo
