/*
 * Supplies the application's built-in styles, model names, sample photos, sample videos and prompt
 * texts, and draws a random prompt from a given list. Each list lives in a function-local static:
 * the first call builds it, concurrent first calls still build it once, and later calls return a
 * reference to the same object. The numbered pictures and localization keys are formed from a
 * counter, so table order and resource names must stay in step. randomPrompt shares one locked
 * generator between callers, while allowedRatios keeps no state and returns a fresh vector per
 * call.
 */
#include "Lumo/art/ContentCatalogue.h"

#include "Cloud/ArtStyle.h"
#include "Kit/Foundation/Localization.h"

#include <mutex>
#include <random>

namespace lumo {

// Gives three ratios to the models of the first group and one to the others. The result is never
// empty, and RatioMeasure::first is in it for each model, so a caller can fall back on that ratio
// after a change of model.
std::vector<RatioMeasure> allowedRatios(AIModels model) {
    switch (model) {
    case AIModels::openJourney:
    case AIModels::openJourneyV4:
    case AIModels::anythingV3BetterVae:
        return {RatioMeasure::first, RatioMeasure::second, RatioMeasure::third};
    case AIModels::vanGoghDiffusion:
    case AIModels::stableDiffusion:
        return {RatioMeasure::first};
    }
    // Reached by a model that no case names, so a newly added model gets a single ratio until it
    // is listed above.
    return {RatioMeasure::first};
}

namespace catalogue {

// The immediately called lambda lets a const static be filled by a loop. The names are localized
// while it runs, so a language change later in the run does not reach them.
const std::vector<PhotoStyle>& styleList() {
    static const std::vector<PhotoStyle> styles = [] {
        // The table lumo-server reads too, so the phrases it finds are the ones sent here.
        std::vector<PhotoStyle> list;
        for (std::size_t i = 0; i < cloud::artStyles.size(); ++i) {
            const auto& row = cloud::artStyles[i];
            PhotoStyle style;
            // Picture numbers start at 1 while rows start at 0, so row 0 takes "style_1".
            // Inserting or moving a row in cloud::artStyles therefore shifts the pictures of the
            // rows after it.
            style.styleImage = NamedPicture::named("style_" + std::to_string(i + 1));
            style.styleName = kit::localized(std::string(row.nameKey));
            // Only the name goes through localization. The phrase is kept exactly as in the table,
            // because the server has to find the same text.
            style.stylePrompt = std::string(row.phrase);
            style.styleType = promptType::art;
            // Each style uses this model, for which allowedRatios returns three ratios.
            style.modelType = AIModels::openJourney;
            style.selectedDiffusion = DiffusionType::stable;
            list.push_back(std::move(style));
        }
        return list;
    }();
    return styles;
}

// These names are fixed literals that do not pass through localization, so they read the same in
// each language.
const std::vector<DiffusionModel>& diffusionList() {
    static const std::vector<DiffusionModel> list = {
        {"Stable Diffusion", DiffusionType::stable},
        {"Midjourney", DiffusionType::midjourney},
        {"DALL-E", DiffusionType::dalle},
    };
    return list;
}

const std::vector<DiscoverPhoto>& photoDiscoverList() {
    static const std::vector<DiscoverPhoto> list = [] {
        std::vector<DiscoverPhoto> photos;
        // The number ties a text to its picture: 2 gives "photo_discover_2" and
        // "discover_image_2". Raising the limit needs both resources for the new number.
        for (int i = 1; i <= 6; ++i) {
            auto n = std::to_string(i);
            photos.push_back({kit::localized("photo_discover_" + n),
                              NamedPicture::named("discover_image_" + n), PhotoCellType::discover});
        }
        return photos;
    }();
    return list;
}

const std::vector<VideoDiscover>& videoDiscoverList() {
    static const std::vector<VideoDiscover> list = [] {
        std::vector<VideoDiscover> videos;
        for (int i = 1; i <= 6; ++i) {
            auto n = std::to_string(i);
            // The first value is the plain string, such as "video_4", and only the second is
            // localized, from "video_prompt_4". The picture name has a capital I, "video_Image_4",
            // unlike the "discover_image_" names above.
            videos.push_back(
                {"video_" + n, kit::localized("video_prompt_" + n), NamedPicture::named("video_Image_" + n)});
        }
        return videos;
    }();
    return list;
}

const std::vector<std::string>& artPromptList() {
    // Adjacent literals join into one string, so only a comma outside the quotes ends an entry. A
    // lost comma would silently merge two prompts, and a piece that continues on the next line
    // needs its trailing space to keep words apart.
    static const std::vector<std::string> list = {
        "A lighthouse on a rocky cliff at dusk, crashing waves, in the style of Ivan Aivazovsky, dramatic "
        "light, oil on canvas",
        "A quiet village street after rain, reflections, by Claude Monet, impressionism, soft brush strokes, "
        "pastel colors",
        "An ancient library inside a giant tree, glowing lanterns, by John Bauer, fairy tale illustration, "
        "highly detailed",
        "A portrait of a cowboy in 2070, intricate, highly detailed, digital painting, artstation, concept "
        "art, smooth, sharp focus, illustration, cinematic, vfx",
        "A dragon curled around a mountain peak, by Gustave Dore, engraving, intricate linework, epic scale",
        "concept art, a futuristic city at night, skyscrapers, neon lights, cyberpunk aesthetic, realistic, "
        "sci-fi, futuristic, digital art, 4k, octane render",
        "A field of sunflowers under a swirling sky, by Vincent van Gogh, thick impasto, vivid yellow and "
        "blue",
        "A knight resting beside a river, by John William Waterhouse, pre-raphaelite, romantic, detailed "
        "fabric",
        "Milkyway in a glass bottle, 4K, unreal engine, octane render",
        "A great wave over a fishing boat, by Katsushika Hokusai, ukiyo-e, woodblock print, indigo tones",
        "A floating castle above the clouds, by Albert Bierstadt, golden hour, luminous, highly detailed, 8K",
        "A floating castle above the clouds, by Albert Bierstadt, golden hour, luminous, highly detailed, 8K",
        "A fox in a snowy birch forest, by Ivan Shishkin, realistic, crisp winter light, fine details",
        "A mermaid reading on a rock at sunset, by Arthur Rackham, storybook illustration, muted watercolor",
        "Cute samurai cat",
        "Angry face made of electronic components and PCB circuits dark, AI, holograms",
        "A lady in an art nouveau frame of flowers, by Alphonse Mucha, decorative, ornamental, pastel "
        "palette",
        "Goddess of moon, intricately detailed, 8K",
        "A steam train crossing a stone bridge, by J. M. W. Turner, hazy atmosphere, romantic landscape",
        "A garden of water lilies at dawn, by Claude Monet, impressionism, soft reflections, dreamy",
        "A robot painting a self-portrait, by Johannes Vermeer, soft window light, baroque, oil painting",
        "A wanderer above a sea of fog, by Caspar David Friedrich, romanticism, misty mountains, cinematic",
        "An owl wizard with a glowing staff, by Ernst Haeckel, scientific illustration, symmetrical, "
        "intricate",
        "A busy harbour market at noon, by Pieter Bruegel the Elder, many tiny figures, rich detail, "
        "panoramic",
        "A glass greenhouse full of exotic plants, by Henri Rousseau, naive art, lush jungle, vibrant colors",
        "Undead Tiger Roaring Fierce",
    };
    return list;
}

const std::vector<std::string>& videoPromptList() {
    // Some entries are plain sentences, others are segments of the form "number: text" separated
    // by bars. Nothing here parses them; they are handed out as they stand, so the punctuation has
    // to be kept when editing.
    static const std::vector<std::string> list = {
        "0: a starry night over a quiet village, by Vincent van Gogh | 60: swirling clouds, by Vincent van "
        "Gogh",
        "0: untitled art by Wassily Kandinsky",
        "0: a beautiful apple, trending on Artstation | 50: a beautiful banana, trending on Artstation | "
        "100: a beautiful coconut, trending on Artstation | 150: a beautiful durian, trending on Artstation",
        "0: superheros",
        "Vivid blue, water ripples, lotus, sunshine",
        "0: untitled art by Claude Monet",
        "A flowering cherry orchard drifting in the wind, in the style of Katsushika Hokusai",
        "0: a stormy sea, by J. M. W. Turner | 80: a calm golden sunset, by J. M. W. Turner",
        "0: untitled art by Paul Klee",
        "Dancers in blue on a dim stage, in the style of Edgar Degas",
        "0: a cathedral at morning, by Claude Monet | 50: the cathedral at noon, by Claude Monet | 100: the "
        "cathedral at dusk, by Claude Monet",
        "A journey, trending on Artstation",
        "An abstract image of a blue artwork, in the style of lush and detailed",
        "A memories, trending on Artstation",
        "Magical mystical surreal translucent spectral seraph in the air, stars, trending on Artstation",
        "0: untitled art by Gustav Klimt",
        "A paper cut hyper textured multi dimensional psychedelic rainbow mountain scene with a river",
        "Colorful, hyperrealistic, magical, starry night, three dimensional",
        "The Surreal World Surrealist digital painting",
        "Lotus flower floating in the water scene hd illustration, in the style of light pink and light "
        "emerald",
        "Abstract sunset landscape with bold shapes and curves",
        "Abstract neon art",
        "Astronaut in galaxy, planet, starry sky, space, universe, full art",
        "Liquid light show, trippy abstract fantasy vintage psychedelic prismatic, kaleidoscope",
        "Modern cubism acrylic",
        "Unicorn on a rainbow",
        "A garden of giant flowers and tiny people, in the style of Hieronymus Bosch",
        "A scifi alien riding in space on an asteroid, in the style of pop art",
        "a volcano erupting large thunder cloud in the style of toile de Jouy stimwave",
        "Background only, hip hop, lo-fi vibes, meditation, stars",
        "Lighthouse oil painting art with dark scary stormy sea view",
        "Neo minimal abstract expressionist painting",
        "0: untitled art by Piet Mondrian",
        "Sailing ships in a golden harbour, in the style of Claude Lorrain",
        "0: untitled art by Georges Seurat | 40: a sunday afternoon on the river, by Georges Seurat",
        "Sunburst pattern , yellow and purple, watercolor ",
        "The painting of a river and the sun in the sky is great",
        "A moonlit forest full of fireflies, in the style of Arkhip Kuindzhi ",
        "0: untitled art by Alphonse Mucha",
        "Waves of color flowing like silk, in the style of Odilon Redon",
    };
    return list;
}

// Returns a copy, so the caller may change the text without touching the shared list. The draw is
// by position, which means a text listed twice comes up twice as often.
std::optional<std::string> randomPrompt(const std::vector<std::string>& prompts, const IndexPicker& pick) {
    // Has to come first: with no entries the remainder below would divide by zero, and size() - 1
    // would wrap around to the largest index.
    if (prompts.empty()) return std::nullopt;
    std::size_t index;
    if (pick) {
        // The remainder keeps a caller's picker within the list whatever it returns: with 26
        // prompts, a pick of 30 becomes 4.
        index = pick(prompts.size()) % prompts.size();
    } else {
        static std::mutex mutex;
        // Seeded once, on the first draw without a picker. Each draw changes the engine's state,
        // so the lock must be held while the distribution uses it.
        static std::mt19937_64 engine{std::random_device{}()};
        std::lock_guard lock(mutex);
        // Both bounds are inclusive, hence the minus one: 26 prompts give indexes 0 to 25.
        index = std::uniform_int_distribution<std::size_t>(0, prompts.size() - 1)(engine);
    }
    return prompts[index];
}

} // namespace catalogue
} // namespace lumo
