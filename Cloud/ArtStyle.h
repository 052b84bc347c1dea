#pragma once

#include <array>
#include <string_view>

namespace cloud {

// The offline look a style is drawn in: one function in each offline renderer of lumo-server
// (Server/generation/SketchPainter.cpp, PhotoStyles.cpp). The number also seeds the sketch
// renderer's strokes, so a look keeps its number: new ones go at the end.
enum class ArtTreatment {
    none, // no style: the plain sketch, or a light photographic grade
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

// What an attached diffusion engine is given beside the prompt: what the phrase alone cannot say.
struct EngineWording {
    std::string_view negativePrompt;
    int steps;
    double cfgScale;
    std::string_view sampler;
};

// One art style, as both programs know it: the app shows it in the style strip and appends its
// phrase to the prompt; lumo-server finds the phrase (or the bare keyword) in a prompt and draws
// the treatment, or tells an engine the wording. The style's picture is "style_<position from 1>".
struct ArtStyle {
    std::string_view nameKey; // localisation key of the name under the picture (Resources/strings/art.json)
    std::string_view phrase;  // appended as it stands ("a anime": the article does not change)
    std::string_view name;    // short file-friendly name ("van-gogh")
    std::string_view keyword; // a prompt word that picks the style when no phrase is there; empty for none
    EngineWording engine;
    ArtTreatment treatment;
};

namespace wording {
inline constexpr EngineWording anime{"lowres, blurry, watermark, text, photo, realistic, 3d render", 24, 7.0,
                                     "DPM++ 2M Karras"};
inline constexpr EngineWording painted{"lowres, blurry, watermark, text, photo, smooth, flat colours", 28,
                                       7.5, "Euler a"};
inline constexpr EngineWording photographic{
    "lowres, watermark, text, cartoon, illustration, oversaturated, digital look", 28, 6.5,
    "DPM++ 2M Karras"};
inline constexpr EngineWording drawn{"lowres, blurry, watermark, text, photo, realistic, heavy shading", 24,
                                     7.0, "Euler a"};
inline constexpr EngineWording rendered{"lowres, blurry, watermark, text, signature, deformed", 28, 7.5,
                                        "DPM++ 2M Karras"};
} // namespace wording

// The styles, in the order the app shows them. Adding a style is one row here (its name string in
// art.json and its picture from tools/content follow) and, for a new look, one treatment.
inline constexpr auto artStyles = std::to_array<ArtStyle>({
    {"photo_anime", ", in a anime style", "anime", "anime", wording::anime, ArtTreatment::anime},
    {"photo_vanGogh", ", in a van gogh style", "van-gogh", "gogh", wording::painted, ArtTreatment::vanGogh},
    {"photo_analog", ", in a analog style", "analog", "analog", wording::photographic, ArtTreatment::analog},
    {"photo_cyberpunk", ", in a cyberpunk style", "cyberpunk", "cyberpunk", wording::rendered,
     ArtTreatment::cyberpunk},
    {"photo_oilPainting", ", in a oil painting", "oil-painting", "oil", wording::painted,
     ArtTreatment::oilPainting},
    {"photo_vintage", ", in a vintage style", "vintage", "vintage", wording::photographic,
     ArtTreatment::vintage},
    {"photo_steampunk", ", in a steampunk style", "steampunk", "steampunk", wording::rendered,
     ArtTreatment::steampunk},
    {"photo_watercolor", ", in a watercolor style", "watercolor", "watercolor", wording::drawn,
     ArtTreatment::watercolor},
    {"photo_postApocalyptic", ", in a post apocalyptic style", "post-apocalyptic", "apocalyptic",
     wording::rendered, ArtTreatment::postApocalyptic},
    // "digital" and "art" alone say too little about a look to pick one.
    {"photo_digitalArt", ", in a digital art style", "digital-art", "", wording::rendered,
     ArtTreatment::digitalArt},
    {"photo_synthwave", ", in a synthwave style", "synthwave", "synthwave", wording::rendered,
     ArtTreatment::synthwave},
    {"photo_illustration", ", in a illustration style", "illustration", "illustration", wording::drawn,
     ArtTreatment::illustration},
});

} // namespace cloud
