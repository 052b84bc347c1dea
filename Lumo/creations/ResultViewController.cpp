#include "Lumo/creations/ResultViewController.h"

namespace lumo {

class ResultViewModel {};

ResultViewController::ResultViewController() : BaseViewController(screenName) {}
ResultViewController::~ResultViewController() = default;

void ResultViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
}

void ResultViewController::viewWillAppear(bool /*animated*/) {}
void ResultViewController::viewDidDisappear(bool /*animated*/) {}
void ResultViewController::viewDidLayoutSubviews() {}
void ResultViewController::hdButtonTapped() {}
void ResultViewController::recreateButtonTapped() {}
void ResultViewController::downloadButtonTapped() {}
void ResultViewController::copyButtonTapped() {}
void ResultViewController::shareButtonTapped() {}
void ResultViewController::closeButtonTapped() {}
void ResultViewController::likeButtonTapped() {}
void ResultViewController::dislikeButtonTapped() {}
void ResultViewController::willEnterForeground() {}
void ResultViewController::generateAgain() {}
void ResultViewController::startUpscale() {}

} // namespace lumo
