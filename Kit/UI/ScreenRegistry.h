#pragma once

#include "Kit/UI/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kit {

// The interface layout's screens: a layout name and a scene identifier name a factory.
class ScreenRegistry {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    static ScreenRegistry& shared();

    void registerScreen(const std::string& layoutName, const std::string& sceneIdentifier, Factory factory);
    [[nodiscard]] bool contains(const std::string& layoutName, const std::string& sceneIdentifier) const;

    // A new screen of that layout and scene, or none when the layout has no such scene.
    [[nodiscard]] std::shared_ptr<ViewController> instantiate(const std::string& layoutName,
                                                              const std::string& sceneIdentifier) const;

    // A new screen that must be of class T: a missing scene or another class is a packaging
    // fault and stops the process with a message naming both.
    template <typename T>
    [[nodiscard]] std::shared_ptr<T> instantiate(const std::string& layoutName, const std::string& sceneIdentifier) const {
        auto screen = instantiate(layoutName, sceneIdentifier);
        auto typed = std::dynamic_pointer_cast<T>(screen);
        if (!typed) fatalMismatch(layoutName, sceneIdentifier);
        return typed;
    }

private:
    [[noreturn]] static void fatalMismatch(const std::string& layoutName, const std::string& sceneIdentifier);
    std::map<std::pair<std::string, std::string>, Factory> factories_;
};

} // namespace kit
