#pragma once

#include "Kit/UI/TabBarController.h"

#include <array>
#include <string_view>

namespace lumo {

// The tab bar that carries the four main features.
class MainTabbarController : public kit::TabBarController {
public:
    static constexpr std::array<std::string_view, 4> titles{"AI Art", "AI Video", "My Arts", "Realistic AI"};
    // The tab screens by scene identifier, from the "Main" layout when registered there.
    static constexpr std::array<std::string_view, 4> tabScenes{"PhotoViewController", "VideoViewController",
                                                               "MyArtsViewController", "HeadshotViewController"};

    [[nodiscard]] std::string className() const override { return "MainTabbarController"; }
    void viewDidLoad() override;
};

} // namespace lumo
