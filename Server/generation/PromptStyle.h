#pragma once

#include <array>
#include <string_view>

namespace server {

// The treatments the sketch renderer knows; all but `none` match a style phrase that the app
// appends to the user's prompt (", in a anime style", ...).
enum class PromptStyle {
    none,
    anime,
    vanGogh,
    analog,
    cyberpunk,
    oilPainting,
    vintage,
    steampunk,
    watercolor,
    postApocalyptic,
    digitalArt,
    synthwave,
    illustration,
};

struct StylePhrase {
    PromptStyle style;
    std::string_view phrase;
    std::string_view name; // short file-friendly name ("anime", "van-gogh")
};

// The app's twelve phrases, exactly as it sends them.
inline constexpr std::array<StylePhrase, 12> stylePhrases{{
    {PromptStyle::anime, ", in a anime style", "anime"},
    {PromptStyle::vanGogh, ", in a van gogh style", "van-gogh"},
    {PromptStyle::analog, ", in a analog style", "analog"},
    {PromptStyle::cyberpunk, ", in a cyberpunk style", "cyberpunk"},
    {PromptStyle::oilPainting, ", in a oil painting", "oil-painting"},
    {PromptStyle::vintage, ", in a vintage style", "vintage"},
    {PromptStyle::steampunk, ", in a steampunk style", "steampunk"},
    {PromptStyle::watercolor, ", in a watercolor style", "watercolor"},
    {PromptStyle::postApocalyptic, ", in a post apocalyptic style", "post-apocalyptic"},
    {PromptStyle::digitalArt, ", in a digital art style", "digital-art"},
    {PromptStyle::synthwave, ", in a synthwave style", "synthwave"},
    {PromptStyle::illustration, ", in a illustration style", "illustration"},
}};

} // namespace server
