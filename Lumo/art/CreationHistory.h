#pragma once

#include "Lumo/art/MyPhotoPrompt.h"
#include "Lumo/headshot/PickCategoryModel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// The user's text-to-image creations and the last chosen headshot model image, each kept in
// memory as a process-wide list and stored as a binary property list in the preferences
// ("promptList", "defaultSelectedModel"). Main queue only.
class CreationHistory {
  public:
    static CreationHistory& shared();

    // Posted on the main queue's thread after every change of `promptList` made here (a load, an
    // addition, a removal), so lists that show the history can reload.
    static constexpr const char* didChangeNotification = "CreationHistoryDidChange";

    // The history; newest first after every load, a fresh record last until the queued load runs.
    std::vector<MyPhotoPrompt> promptList;
    std::vector<PickCategoryModel> defaultSelectedModel;

    void savePromptList();
    // Queues loadPromptList on the main queue and returns at once.
    void reloadPromptList();
    void loadPromptList();

    // Appends, saves and queues a reload.
    void addPrompt(MyPhotoPrompt prompt);
    // Drops every record with that id, saves and queues a reload (even when none matched).
    void removePrompts(const std::string& photoId);

    void saveDefaultSelectedModel();
    void reloadDefaultSelectedModel();
    void loadDefaultSelectedModel();
    // The picked model image becomes the only entry; saves and queues a reload.
    void selectDefaultModel(const PickCategoryModel& model);

    // The stored forms. Encoding answers none (error set) when a text is not valid UTF-8;
    // decoding answers none (error set) for anything that is not the stored form.
    using Bytes = std::vector<std::uint8_t>;
    [[nodiscard]] static std::optional<Bytes> encodePromptList(std::span<const MyPhotoPrompt> list,
                                                               std::string& error);
    [[nodiscard]] static std::optional<std::vector<MyPhotoPrompt>>
    decodePromptList(std::span<const std::uint8_t> data, std::string& error);
    [[nodiscard]] static std::optional<Bytes> encodeModelList(std::span<const PickCategoryModel> list,
                                                              std::string& error);
    [[nodiscard]] static std::optional<std::vector<PickCategoryModel>>
    decodeModelList(std::span<const std::uint8_t> data, std::string& error);

    // Newest first; undated records count as now and so come first; stable.
    static void sortNewestFirst(std::vector<MyPhotoPrompt>& list);

    // Empties both lists (tests start from a fresh process state).
    void resetForTesting();

  private:
    CreationHistory() = default;
};

} // namespace lumo
