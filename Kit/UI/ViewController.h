#pragma once

#include "Kit/UI/ScreenName.h"
#include "Kit/UI/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class NavigationController;
class TabBarController;

enum class ModalPresentationStyle { automatic, fullScreen, overFullScreen, pageSheet };

// How a sheet stands: one or more heights ("detents"); none given means the large one.
struct SheetDetent {
    std::optional<double> height; // none: the large detent
    static SheetDetent large() { return {}; }
    static SheetDetent custom(double height) { return {height}; }
    bool operator==(const SheetDetent&) const = default;
};

struct SheetPresentation {
    std::vector<SheetDetent> detents;
    bool prefersGrabberVisible = false;
    double preferredCornerRadius = 0;
};

// A screen: a root view, named outlets, a lifecycle, and its place among other screens.
class ViewController : public std::enable_shared_from_this<ViewController> {
  public:
    // `layoutName` names the layout the shell loads for this screen ("Result" → Result.qml).
    explicit ViewController(std::string layoutName = "");
    // A screen of the interface layout: its shell layout and class name come from its name.
    explicit ViewController(ScreenName name);
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    [[nodiscard]] const std::string& layoutName() const { return layoutName_; }
    [[nodiscard]] virtual std::string className() const {
        return className_.empty() ? "ViewController" : className_;
    }

    // The root view; the first access loads the screen (viewDidLoad runs once).
    View& view();
    void loadViewIfNeeded();
    [[nodiscard]] bool isViewLoaded() const { return loaded_; }

    // A named element of the layout, made on first use with its kind.
    template <typename T> std::shared_ptr<T> outlet(const std::string& name) {
        if (auto existing = std::dynamic_pointer_cast<T>(root_->child(name))) return existing;
        auto made = std::make_shared<T>();
        root_->addChild(name, made);
        return made;
    }
    [[nodiscard]] std::shared_ptr<View> outletNamed(const std::string& name) const {
        return root_->child(name);
    }

    // Ends editing of every text view of the screen, its lists' cells included (the keyboard goes).
    void endEditing();

    [[nodiscard]] std::string title() const { return title_; }
    void setTitle(const std::string& title);

    // Lifecycle, called by containers, presentation and the window (through the notify calls
    // below, which also pass the calls on to the children a container shows).
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    // The appearance calls as containers make them: each runs once per change of state and is
    // passed on to the visible children, so a screen inside a tab inside a stack hears of it too.
    void notifyWillAppear(bool animated);
    void notifyDidAppear(bool animated);
    void notifyWillDisappear(bool animated);
    void notifyDidDisappear(bool animated);
    // True from "will appear" until "will disappear".
    [[nodiscard]] bool isAppearing() const {
        return appearance_ == Appearance::appearing || appearance_ == Appearance::appeared;
    }

    // Where the screen sits.
    [[nodiscard]] std::shared_ptr<NavigationController> navigationController() const;
    [[nodiscard]] std::shared_ptr<TabBarController> tabBarController() const;
    [[nodiscard]] std::shared_ptr<ViewController> parent() const { return parent_.lock(); }
    [[nodiscard]] std::shared_ptr<ViewController> presentingViewController() const {
        return presenting_.lock();
    }
    [[nodiscard]] const std::shared_ptr<ViewController>& presentedViewController() const {
        return presented_;
    }
    // True while the screen is part of what the key window shows.
    [[nodiscard]] bool isViewInWindow() const;

    // Modal presentation. Completions run on the main queue once the transition has finished.
    void present(std::shared_ptr<ViewController> screen, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this screen presents, or this screen when it is presented.
    void dismiss(bool animated, std::function<void()> completion = {});
    // The user swipes a sheet down: it goes away and nothing is called.
    void dismissBySwipe();

    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::automatic;
    // A sheet's heights; set before presenting.
    std::optional<SheetPresentation> sheetPresentation;
    bool isModalInPresentation = false; // true: a swipe cannot dismiss it

    // The children a container shows now (a stack's top, a tab bar's selection).
    [[nodiscard]] virtual std::vector<std::shared_ptr<ViewController>> visibleChildren() const { return {}; }

  protected:
    void setParent(const std::shared_ptr<ViewController>& parent) {
        parent_ = parent;
        UIChanges::markStructure();
    }
    friend class NavigationController;
    friend class TabBarController;

    std::shared_ptr<View> root_;

  private:
    enum class Appearance { disappeared, appearing, appeared, disappearing };
    Appearance appearance_ = Appearance::disappeared;
    std::string layoutName_;
    std::string className_;
    std::string title_;
    bool loaded_ = false;
    std::weak_ptr<ViewController> parent_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<ViewController> presented_;
};

} // namespace kit
