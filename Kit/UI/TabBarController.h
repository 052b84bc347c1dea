#pragma once

#include "Kit/UI/ViewController.h"

namespace kit {

struct TabBarItem {
    std::string title;
    std::string imageName;
    std::string selectedImageName;
};

// How the tab bar looks.
struct TabBarAppearance {
    bool translucent = true;
    bool hasBackgroundImage = true;
    Color barTintColor = Color::white();
    Color tintColor = Color::black(); // selected items
    Color selectedImageTintColor = Color::black();
    Color unselectedItemTintColor = Color::gray(0.5);
};

// A bar of tabs, each a screen (usually a navigation stack); the selected one is shown.
class TabBarController : public ViewController {
  public:
    TabBarController() : ViewController("TabBar") {}
    [[nodiscard]] std::string className() const override { return "TabBarController"; }

    // The tabs, with the one shown first.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> screens,
                            std::size_t selectedIndex = 0);
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return tabs_;
    }
    [[nodiscard]] std::vector<TabBarItem>& items() { return items_; }
    [[nodiscard]] const std::vector<TabBarItem>& items() const { return items_; }
    void setItemTitle(std::size_t index, const std::string& title);

    [[nodiscard]] std::size_t selectedIndex() const { return selected_; }
    void setSelectedIndex(std::size_t index);
    // The user taps a tab.
    void tapTab(std::size_t index) { setSelectedIndex(index); }

    TabBarAppearance appearance;

    [[nodiscard]] std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;

  private:
    std::vector<std::shared_ptr<ViewController>> tabs_;
    std::vector<TabBarItem> items_;
    std::size_t selected_ = 0;
};

} // namespace kit
