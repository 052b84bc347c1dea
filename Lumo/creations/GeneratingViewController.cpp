#include "Lumo/creations/GeneratingViewController.h"

namespace lumo {

std::vector<int> GeneratingViewController::makeQueueCount() {
    std::vector<int> counts;
    for (int position = 5; position <= 25; ++position) counts.push_back(position);
    return counts;
}

void GeneratingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
}

void GeneratingViewController::viewWillAppear(bool /*animated*/) {}
void GeneratingViewController::viewDidDisappear(bool /*animated*/) {}
void GeneratingViewController::viewDidLayoutSubviews() {}
void GeneratingViewController::closeButtonTapped() {}
void GeneratingViewController::actionButtonTapped() {}
void GeneratingViewController::willEnterForeground() {}

int GeneratingViewController::queuePosition() const {
    return queueCount.empty() ? 0 : queueCount.front();
}

void GeneratingViewController::handleOutput(const PhotoGeneratorOutput& /*output*/) {}
void GeneratingViewController::videoRequestFinished(bool /*failed*/) {}
void GeneratingViewController::showNotificationConfirmation(const std::string& /*title*/,
                                                            const std::string& /*message*/) {}

} // namespace lumo
