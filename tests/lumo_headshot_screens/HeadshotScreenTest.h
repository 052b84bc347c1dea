#pragma once

// The screen fixture with the headshot studio's engine ready: the shared photo checker talks to
// the test's MemoryCloud as a signed-in user "u1", its earlier state is gone, faces are found by
// a scripted detector and pictures drawn by the reference drawing.

#include "Kit/Testing/FakeFaceDetector.h"
#include "Kit/Testing/FakeImageProcessing.h"
#include "Lumo/art/CreationHistory.h"
#include "Lumo/headshot/FeedbackMailSender.h"
#include "Lumo/headshot/HeadshotViewController.h"
#include "Lumo/headshot/PhotoChecker.h"
#include "tests/common/ScreenTest.h"

#include <string>
#include <vector>

namespace lumo::testing {

class HeadshotScreenTest : public ScreenTest {
  protected:
    HeadshotScreenTest() {
        detector = std::make_shared<kit::FakeFaceDetector>();
        processing = std::make_shared<kit::FakeImageProcessing>();
        processing->drawPixels = false;
        kit::FaceDetector::setShared(detector);
        kit::ImageProcessing::setShared(processing);
        cloud->setCurrentUid(uid);
        PhotoChecker::shared() = PhotoChecker(cloud);
        CreationHistory::shared().resetForTesting();
        FeedbackMailSender::setSend({});
    }
    ~HeadshotScreenTest() override {
        // Nothing of this test may reach the next one through the shared engine.
        PhotoChecker::shared() = PhotoChecker();
        CreationHistory::shared().resetForTesting();
        kit::FaceDetector::setShared(nullptr);
        kit::ImageProcessing::setShared(nullptr);
    }

    // The headshot home at the root of a stack, as the "Realistic AI" tab shows it.
    std::shared_ptr<kit::NavigationController> showHome() {
        home = std::make_shared<HeadshotViewController>();
        auto stack = show(home);
        settle();
        return stack;
    }
    // Makes the named screen, lets `prepare` set it up and pushes it over the home.
    template <typename T>
    std::shared_ptr<T> open(kit::ScreenName name, const std::function<void(T&)>& prepare = {}) {
        if (!home) showHome();
        auto screen = home->push<T>(name, prepare);
        settle();
        return screen;
    }
    // `count` photos with one face each in the library, named prefix0, prefix1, ...
    std::vector<kit::PhotoPickerResult> addPhotos(int count, const std::string& prefix = "photo-") {
        std::vector<kit::PhotoPickerResult> picked;
        for (int i = 0; i < count; ++i) {
            const std::string id = prefix + std::to_string(i);
            kit::Bitmap bitmap = kit::Bitmap::black(40 + i, 30);
            photos->add(id, kit::Image(std::move(bitmap)));
            picked.push_back({id});
        }
        return picked;
    }
    // Loads `count` photos into the selection, as a finished pick does.
    void selectPhotos(int count) { ASSERT_FALSE(PhotoChecker::shared().loadPickedPhotos(addPhotos(count))); }
    [[nodiscard]] std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const auto& event : cloud->events())
            names.push_back(event.name);
        return names;
    }
    [[nodiscard]] std::shared_ptr<kit::NavigationController> stack() const {
        return home ? home->navigationController() : nullptr;
    }
    [[nodiscard]] std::shared_ptr<kit::ViewController> stackTop() const {
        auto navigation = stack();
        return navigation ? navigation->topViewController() : nullptr;
    }
    [[nodiscard]] std::size_t stackSize() const {
        auto navigation = stack();
        return navigation ? navigation->viewControllers().size() : 0;
    }

    const std::string uid = "u1";
    std::shared_ptr<kit::FakeFaceDetector> detector;
    std::shared_ptr<kit::FakeImageProcessing> processing;
    std::shared_ptr<HeadshotViewController> home;
};

} // namespace lumo::testing
