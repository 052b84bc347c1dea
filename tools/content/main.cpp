// The application's built-in content, made with the server's own offline renderer:
//   lumo-content render OUTPUT_FOLDER [sketch]   pictures and videos, listed in index.json
//   lumo-content photos MANIFEST ROOT OUTPUT_FOLDER
//                                                the renderer's photographs, derived from the files
//                                                the manifest names under ROOT (unpacked Debian
//                                                packages, see fetch-photos.sh), with their licences
#include "Server/generation/BitmapMat.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/PhotoRenderer.h"
#include "Server/generation/PromptStyle.h"
#include "Server/generation/SketchRenderer.h"

#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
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

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int photos(const fs::path& manifestPath, const fs::path& root, const fs::path& out) {
    json manifest = json::parse(readFile(manifestPath));
    const int maxSide = manifest.value("maxSide", 1024), quality = manifest.value("quality", 85);
    fs::create_directories(out / "LICENSES");
    json index = {{"note",
                   "Free photographs from Debian packages, resized by tools/content (lumo-content photos). "
                   "Each keeps its licence; the texts are in LICENSES/."},
                  {"photos", json::array()}};
    for (const auto& entry : manifest["photos"]) {
        std::string id = entry["id"];
        auto picture = server::ImageCodec::decode(readFile(root / entry["path"].get<std::string>()));
        cv::Mat mat = server::asMat(picture);
        double scale = std::min(1.0, double(maxSide) / std::max(mat.cols, mat.rows));
        cv::Mat resized;
        cv::resize(mat, resized, cv::Size(), scale, scale, cv::INTER_AREA);
        std::string note =
            id + ": " + entry["author"].get<std::string>() + ", " + entry["licence"].get<std::string>();
        write(out / (id + ".jpg"), ImageCodec::encodeJpeg(server::toBitmap(resized), quality, note));
        index["photos"].push_back(
            {{"id", id},
             {"file", id + ".jpg"},
             {"tags", entry["tags"]},
             {"people", entry.value("people", false)},
             {"author", entry["author"]},
             {"licence", entry["licence"]},
             {"source", entry["package"].get<std::string>() + ": /" + entry["path"].get<std::string>()}});
        std::cout << id << ".jpg " << resized.cols << "x" << resized.rows << "\n";
    }
    for (const auto& licence : manifest["licenceFiles"]) {
        fs::path from = licence.contains("system") ? fs::path(licence["system"].get<std::string>())
                                                   : root / licence["path"].get<std::string>();
        write(out / "LICENSES" / licence["as"].get<std::string>(), readFile(from));
    }
    std::ofstream(out / "index.json") << index.dump(2) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "photos") return photos(args[1], args[2], args[3]);
    if (args.empty() || args[0] != "render" || args.size() < 2 || args.size() > 3 ||
        (args.size() == 3 && args[2] != "sketch")) {
        std::cerr << "usage: lumo-content render OUTPUT_FOLDER [sketch]\n"
                     "       lumo-content photos MANIFEST ROOT OUTPUT_FOLDER\n";
        return 2;
    }
    const fs::path out = args[1];
    fs::create_directories(out);
    std::unique_ptr<Renderer> chosen;
    if (args.size() == 3)
        chosen = std::make_unique<SketchRenderer>();
    else
        chosen = std::make_unique<server::PhotoRenderer>();
    Renderer& renderer = *chosen;
    json index = {{"renderer", renderer.name()},
                  {"note",
                   "offline renders made by tools/content from free photographs (Resources/photos), not AI "
                   "output"},
                  {"files", json::array()}};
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
    auto placeholder = SketchRenderer().renderImage({"abstract rings, in a illustration style", 128, 128, 1});
    for (auto& byte : placeholder.pixels)
        byte = std::uint8_t(150 + byte / 6);
    write(out / "placeholder.png", ImageCodec::encodePng(placeholder));
    add("placeholder.png", "placeholder", "abstract rings (lightened)", 128, 128);

    std::ofstream(out / "index.json") << index.dump(2) << "\n";
    return 0;
}
