#pragma once

#include "Lumo/art/AIModels.h"
#include "Lumo/art/DiffusionModel.h"
#include "Lumo/art/DiscoverPhoto.h"
#include "Lumo/art/PhotoStyle.h"
#include "Lumo/video/VideoDiscover.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The content that ships with the application. Each list is built on first use (texts in the
// language active then) and shared read-only for the rest of the run.
namespace catalogue {

[[nodiscard]] const std::vector<PhotoStyle>& styleList();            // one a row of cloud::artStyles
[[nodiscard]] const std::vector<DiffusionModel>& diffusionList();    // 3
[[nodiscard]] const std::vector<DiscoverPhoto>& photoDiscoverList(); // 6
[[nodiscard]] const std::vector<VideoDiscover>& videoDiscoverList(); // 6
[[nodiscard]] const std::vector<std::string>& artPromptList();       // 26
[[nodiscard]] const std::vector<std::string>& videoPromptList();     // 40

// Picks an index below `count`; the default draws from the system's random source.
using IndexPicker = std::function<std::size_t(std::size_t count)>;

// One entry drawn uniformly (what the dice buttons do); none when the list is empty.
[[nodiscard]] std::optional<std::string> randomPrompt(const std::vector<std::string>& prompts,
                                                      const IndexPicker& pick = {});

} // namespace catalogue
} // namespace lumo
