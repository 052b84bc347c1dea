/*
 * Drives a screen's life: loads its view once, moves it through the appearance states and passes
 * each step to its visible children. Presenting links two screens, with a strong pointer to the
 * presented one and a weak pointer back. Presenting and dismissing both run in two halves: the
 * will callback and the link change happen at once, and the did callback comes later from the main
 * queue. The same parent and presenter links are climbed to find enclosing controllers and to tell
 * whether a screen is in the window.
 */
#include "Kit/UI/ViewController.h"

#include "Kit/Dispatch/MainQueue.h"
#include "Kit/Foundation/Log.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/NavigationController.h"
#include "Kit/UI/TabBarController.h"
#include "Kit/UI/TextView.h"
#include "Kit/UI/Window.h"

namespace kit {

ViewController::ViewController(std::string layoutName)
    : root_(std::make_shared<View>("Root")), layoutName_(std::move(layoutName)) {}

ViewController::ViewController(ScreenName name)
    : root_(std::make_shared<View>("Root")), layoutName_(name.shellLayout()), className_(name.scene) {}

View& ViewController::view() {
    loadViewIfNeeded();
    return *root_;
}

void ViewController::loadViewIfNeeded() {
    if (loaded_) return;
    // Set before viewDidLoad, because that hook may call view(), which comes back here and would
    // otherwise recurse without end.
    loaded_ = true;
    viewDidLoad();
    UIChanges::markStructure();
}

void ViewController::notifyWillAppear(bool animated) {
    if (isAppearing()) return;
    appearance_ = Appearance::appearing;
    loadViewIfNeeded();
    viewWillAppear(animated);
    for (const auto& child : visibleChildren())
        child->notifyWillAppear(animated);
}

void ViewController::notifyDidAppear(bool animated) {
    // The did call is queued separately, so the screen may have started to disappear by the time
    // it runs; the state check then drops the late call.
    if (appearance_ != Appearance::appearing) return;
    appearance_ = Appearance::appeared;
    viewDidAppear(animated);
    for (const auto& child : visibleChildren())
        child->notifyDidAppear(animated);
}

void ViewController::notifyWillDisappear(bool animated) {
    if (!isAppearing()) return;
    appearance_ = Appearance::disappearing;
    viewWillDisappear(animated);
    for (const auto& child : visibleChildren())
        child->notifyWillDisappear(animated);
}

void ViewController::notifyDidDisappear(bool animated) {
    // In the same way, a screen that began to appear again before this ran skips the outdated
    // call.
    if (appearance_ != Appearance::disappearing) return;
    appearance_ = Appearance::disappeared;
    viewDidDisappear(animated);
    for (const auto& child : visibleChildren())
        child->notifyDidDisappear(animated);
}

namespace {
// Fields not being edited ignore endEditing, so it can be sent to each one found. List cells are
// reached through the visible index paths, since adopting a cell sets only its parent link; the
// recursion covers fields and lists inside a cell.
void endEditingIn(View& view) {
    view.forEachInTree([](View& each) {
        if (auto* field = dynamic_cast<TextView*>(&each)) field->endEditing();
        if (auto* list = dynamic_cast<CollectionView*>(&each))
            for (auto indexPath : list->indexPathsForVisibleItems())
                if (auto cell = list->visibleCell(indexPath)) endEditingIn(*cell);
    });
}
} // namespace

void ViewController::endEditing() {
    // Uses root_ and not view(), which would load the screen just to end editing.
    if (loaded_) endEditingIn(*root_);
}

void ViewController::setTitle(const std::string& title) {
    if (title_ == title) return;
    title_ = title;
    UIChanges::markStructure();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself, and the
    // nearest enclosing one wins.
    for (auto p = parent(); p; p = p->parent())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent(); p; p = p->parent())
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(p)) return tabs;
    return nullptr;
}

bool ViewController::isViewInWindow() const {
    auto window = Window::key();
    if (!window || !window->rootViewController()) return false;
    // Climbs towards the window's root. At each step the screen must be among its parent's visible
    // children or, without a parent, be the one its presenter currently presents. A screen in an
    // unselected tab therefore fails at the tab controller, even if that controller is itself in
    // the window.
    const ViewController* current = this;
    while (current) {
        if (current == window->rootViewController().get()) return true;
        if (auto parent = current->parent()) {
            bool shown = false;
            for (const auto& child : parent->visibleChildren())
                if (child.get() == current) shown = true;
            if (!shown) return false;
            current = parent.get();
            continue;
        }
        if (auto presenter = current->presentingViewController()) {
            if (presenter->presentedViewController().get() != current) return false;
            current = presenter.get();
            continue;
        }
        return false;
    }
    return false;
}

void ViewController::present(std::shared_ptr<ViewController> screen, bool animated,
                             std::function<void()> completion) {
    if (!screen) return;
    // One presentation per presenter: a second one is refused, as on the phone.
    if (presented_) {
        kit::log("Attempt to present " + screen->className() + " while a presentation is in progress");
        return;
    }
    // Loading comes before the links are set, so viewDidLoad runs before this presentation is
    // recorded on either screen.
    screen->loadViewIfNeeded();
    screen->presenting_ = weak_from_this();
    presented_ = screen;
    screen->notifyWillAppear(animated);
    UIChanges::markStructure();
    // The captured pointer keeps the screen alive until the did call. If it is dismissed before
    // then, notifyDidAppear does nothing but the completion still runs.
    MainQueue::main().async([screen, animated, completion = std::move(completion)] {
        screen->notifyDidAppear(animated);
        if (completion) completion();
    });
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<ViewController> gone;
    // A screen's own presentation goes first. With A presenting B and B presenting C, dismiss on B
    // removes C, and a second call on B removes B.
    if (presented_) {
        presenter = shared_from_this();
        gone = presented_;
    } else if (auto p = presentingViewController()) {
        presenter = p;
        gone = p->presented_;
    } else {
        // Nothing to dismiss: the completion still runs, as callers rely on it.
        MainQueue::main().async([completion] {
            if (completion) completion();
        });
        return;
    }
    // The will callback runs while the links still stand, so the screen can reach its presenter
    // from it. After that, gone keeps the screen alive when the presenter lets go.
    gone->notifyWillDisappear(animated);
    presenter->presented_ = nullptr;
    gone->presenting_.reset();
    UIChanges::markStructure();
    MainQueue::main().async([gone, animated, completion = std::move(completion)] {
        gone->notifyDidDisappear(animated);
        if (completion) completion();
    });
}

void ViewController::dismissBySwipe() {
    if (isModalInPresentation) return;
    auto presenter = presentingViewController();
    if (!presenter || presenter->presented_.get() != this) return;
    // The presenter may hold the last owning pointer, so self keeps this screen alive through the
    // reset below and until the queued did call.
    auto self = shared_from_this();
    notifyWillDisappear(true);
    presenter->presented_ = nullptr;
    presenting_.reset();
    UIChanges::markStructure();
    MainQueue::main().async([self] { self->notifyDidDisappear(true); });
}

} // namespace kit
