#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lumo {

// The settings the app is built with: attribution key, store identifier and page, support mail,
// privacy and terms pages, video webhook. Read from "configuration.json" in the data folder,
// every absent or malformed entry keeping its built-in default.
struct AppConfiguration {
    std::string attributionDeveloperKey = "LmK4pQ9tRw2ZxV7bN3sD8f"; // 22 alphanumeric characters
    std::string storeIdentifier = "6451234987";                     // 10 digits
    std::string storePageURL = "https://apps.apple.com/app/id6451234987";
    std::string supportMail = "support@lumo.app";
    std::string privacyPolicyURL = "https://lumo.app/privacy";
    std::string termsOfUseURL = "https://lumo.app/terms";
    // None: the video generator keeps its own address (the program points it at its backend).
    std::optional<std::string> videoWebhookURL;

    static constexpr const char* fileName = "configuration.json";

    // The settings from `file`; defaults when it is missing or unreadable.
    [[nodiscard]] static AppConfiguration load(const std::filesystem::path& file);
    // The process's settings, read from the data folder on first use.
    [[nodiscard]] static const AppConfiguration& current();
    // Reads the data folder again (tests, or after the data folder changed).
    static void reload();
};

} // namespace lumo
