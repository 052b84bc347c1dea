#pragma once

#include "Kit/UI/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The interface layout's screens: a layout name and a scene identifier name a factory.
class ScreenRegistry {
  public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    static ScreenRegistry& shared();

    void registerScreen(const std::string& layoutName, const std::string& sceneIdentifier, Factory factory);
    void registerScreen(ScreenName name, Factory factory) {
        registerScreen(std::string(name.layout), std::string(name.scene), std::move(factory));
    }
    // Registers T (default-constructed) under its own name constant `T::screenName`.
    template <typename T> void registerScreen() {
        registerScreen(T::screenName, [] { return std::make_shared<T>(); });
    }
    [[nodiscard]] bool contains(const std::string& layoutName, const std::string& sceneIdentifier) const;
    [[nodiscard]] bool contains(ScreenName name) const {
        return contains(std::string(name.layout), std::string(name.scene));
    }
    // Every registered name, in order (the layout test loads each).
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> names() const;

    // A new screen of that layout and scene, or none when the layout has no such scene.
    [[nodiscard]] std::shared_ptr<ViewController> instantiate(const std::string& layoutName,
                                                              const std::string& sceneIdentifier) const;
    [[nodiscard]] std::shared_ptr<ViewController> instantiate(ScreenName name) const {
        return instantiate(std::string(name.layout), std::string(name.scene));
    }

    // A new screen that must be of class T: a missing scene or another class is a packaging
    // fault and stops the process with a message naming both.
    template <typename T>
    [[nodiscard]] std::shared_ptr<T> instantiate(const std::string& layoutName,
                                                 const std::string& sceneIdentifier) const {
        auto screen = instantiate(layoutName, sceneIdentifier);
        auto typed = std::dynamic_pointer_cast<T>(screen);
        if (!typed) fatalMismatch(layoutName, sceneIdentifier);
        return typed;
    }
    template <typename T> [[nodiscard]] std::shared_ptr<T> instantiate(ScreenName name) const {
        return instantiate<T>(std::string(name.layout), std::string(name.scene));
    }

  private:
    [[noreturn]] static void fatalMismatch(const std::string& layoutName, const std::string& sceneIdentifier);
    std::map<std::pair<std::string, std::string>, Factory> factories_;
};

} // namespace kit
