#pragma once

#include "Kit/UI/TabBarController.h"
#include "Lumo/app/ScreenNames.h"

#include <array>
#include <string_view>

namespace lumo {

// The tab bar that carries the four main features, each tab on a navigation stack of its own.
class MainTabbarController : public kit::TabBarController {
  public:
    static constexpr kit::ScreenName screenName = Screens::mainTabbar;
    static constexpr std::array<std::string_view, 4> titles{"AI Art", "AI Video", "My Arts", "Realistic AI"};
    // The items' pictures in the asset catalogue (templates the bar tints).
    static constexpr std::array<std::string_view, 4> images{"tab_art_icon", "tab_video_icon",
                                                            "tab_myarts_icon", "tab_realistic_icon"};
    enum Tab : std::size_t { aiArt = 0, aiVideo = 1, myArts = 2, realisticAI = 3 };

    [[nodiscard]] std::string className() const override { return std::string(screenName.scene); }
    void viewDidLoad() override;

    // The tab shown when the bar first loads.
    std::size_t initialTab = aiArt;

    // A new tab bar from the layout that will show `tab` first.
    [[nodiscard]] static std::shared_ptr<MainTabbarController> make(Tab tab);
};

} // namespace lumo
