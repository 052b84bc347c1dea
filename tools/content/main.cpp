// Renders the application's built-in content with the server's own sketch renderer and lists
// every file, with the prompt it came from, in index.json.
#include "Server/generation/ImageCodec.h"
#include "Server/generation/PromptStyle.h"
#include "Server/generation/SketchRenderer.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using server::ImageCodec;
using server::Renderer;
using server::SketchRenderer;

namespace {

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

const char* stylesSubject = "A lighthouse by the sea at sunset, mountains and stars";

const char* artExamples[] = {
    "A portrait of a cowboy in 2070, intricate, highly detailed, digital painting, artstation, concept art, "
    "smooth, "
    "sharp focus, illustration, cinematic, vfx",
    "concept art, a futuristic city at night, skyscrapers, neon lights, cyberpunk aesthetic, realistic, "
    "sci-fi, "
    "futuristic, digital art, 4k, octane render",
    "Milkyway in a glass bottle, 4K, unreal engine, octane render",
    "Cute samurai cat",
    "Angry face made of electronic components and PCB circuits dark, AI, holograms",
    "Goddess of moon, intricately detailed, 8K",
};

const char* videoExamples[] = {
    "0: a beautiful apple, trending on Artstation | 50: a beautiful banana, trending on Artstation | 100: a "
    "beautiful "
    "coconut, trending on Artstation | 150: a beautiful durian, trending on Artstation",
    "Vivid blue, water ripples, lotus, sunshine",
    "Colorful, hyperrealistic, magical, starry night, three dimensional",
    "Abstract sunset landscape with bold shapes and curves",
    "Astronaut in galaxy, planet, starry sky, space, universe, full art",
    "Lighthouse oil painting art with dark scary stormy sea view",
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lumo-content OUTPUT_FOLDER\n";
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    SketchRenderer renderer;
    nlohmann::json index = {{"renderer", renderer.name()},
                            {"note", "procedural renders made by tools/content, not AI output"},
                            {"files", nlohmann::json::array()}};
    auto add = [&](const std::string& file, const std::string& kind, const std::string& prompt, int w,
                   int h) {
        index["files"].push_back(
            {{"file", file}, {"kind", kind}, {"prompt", prompt}, {"width", w}, {"height", h}});
        std::cout << file << "\n";
    };
    auto picture = [&](const std::string& name, const std::string& kind, const std::string& prompt, int w,
                       int h, std::uint64_t seed, int quality) {
        auto bitmap = renderer.renderImage({prompt, w, h, seed});
        write(out / (name + ".jpg"), ImageCodec::encodeJpeg(bitmap, quality));
        add(name + ".jpg", kind, prompt, w, h);
    };
    auto video = [&](const std::string& name, const std::string& posterName, const std::string& kind,
                     const std::string& prompt, int side, double seconds) {
        Renderer::VideoRequest request{prompt, side, side, 12, seconds, out / (name + ".mp4")};
        auto result = renderer.renderVideo(request);
        add(name + ".mp4", kind, prompt, side, side);
        index["files"].back()["frames"] = result.frames;
        index["files"].back()["framesPerSecond"] = result.framesPerSecond;
        if (!posterName.empty()) {
            write(out / (posterName + ".jpg"), ImageCodec::encodeJpeg(result.poster, 82));
            add(posterName + ".jpg", "video-poster", prompt, side, side);
        }
    };

    for (std::size_t i = 0; i < server::stylePhrases.size(); ++i)
        picture("style_" + std::to_string(i + 1), "style-thumbnail",
                stylesSubject + std::string(server::stylePhrases[i].phrase), 256, 256, 11, 82);
    for (std::size_t i = 0; i < std::size(artExamples); ++i)
        picture("discover_image_" + std::to_string(i + 1), "art-example", artExamples[i], 512, 512, 21 + i,
                82);
    for (std::size_t i = 0; i < std::size(videoExamples); ++i)
        video("video_" + std::to_string(i + 1), "video_Image_" + std::to_string(i + 1), "video-example",
              videoExamples[i], 256, 4.0);
    video("generating", "", "waiting-animation",
          "0: glowing orb, rings, neon, in a synthwave style | 18: glowing orb, rings, stars, in a synthwave "
          "style",
          256, 3.0);
    const char* onboarding[][2] = {
        {"onboarding_1", "A portrait of a woman, golden sunset, in a digital art style"},
        {"onboarding_2", "Astronaut in galaxy, planet, starry sky, in a anime style"},
        {"onboarding_4", "Unicorn on a rainbow, in a watercolor style"}};
    for (auto& page : onboarding)
        picture(page[0], "onboarding", page[1], 384, 832, 5, 80);

    // The placeholder is a neutral card, not a render: it stands for a picture still loading.
    auto placeholder = renderer.renderImage({"abstract rings, in a illustration style", 128, 128, 1});
    for (auto& byte : placeholder.pixels)
        byte = std::uint8_t(150 + byte / 6);
    write(out / "placeholder.png", ImageCodec::encodePng(placeholder));
    add("placeholder.png", "placeholder", "abstract rings (lightened)", 128, 128);

    std::ofstream(out / "index.json") << index.dump(2) << "\n";
    return 0;
}
