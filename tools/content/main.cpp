// The application's built-in content, made with the server's own offline renderer:
//   lumo-content render OUTPUT_FOLDER [sketch]   pictures and videos, listed in index.json; each
//                                                example shows its own caption, read from the
//                                                strings beside OUTPUT_FOLDER (../strings)
//   lumo-content photos MANIFEST ROOT OUTPUT_FOLDER
//                                                the renderer's photographs, derived from the files
//                                                the manifest names under ROOT (unpacked Debian
//                                                packages, see fetch-photos.sh), with their licences
//   lumo-content sheet PROMPTS_FILE OUT.jpg [PHOTOS_FOLDER]
//                                                a contact sheet: each prompt (one a line) with its
//                                                picture and the photograph it was made from
#include "Cloud/ArtStyle.h"
#include "DrawnSitter.h"
#include "Server/generation/BitmapMat.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/PhotoLibrary.h"
#include "Server/generation/PhotoRenderer.h"
#include "Server/generation/SketchRenderer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using server::ImageCodec;
using server::Renderer;
using server::SketchRenderer;

namespace {

// Replaces the whole file. The folder must exist already, since a stream creates none; a failed
// open leaves the stream failed, so the check after the write reports that too.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Style thumbnails (also the headshot home's samples) are portraits of a drawn sitter in front of
// these backgrounds, one style each.
const char* portraitBackgrounds[] = {
    "portrait in an autumn meadow, mountains",
    "portrait on a beach by the sea",
    "portrait in a garden of flowers",
    "portrait in an old town street",
    "portrait under a starry sky",
    "portrait in a forest",
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads the manifest, writes one resized JPEG for each entry, copies the licence texts, then
// prunes and writes the index. A file that can't be read or decoded throws, and main catches
// nothing, so the run stops there with the earlier pictures already replaced and index.json still
// the old one.
int photos(const fs::path& manifestPath, const fs::path& root, const fs::path& out) {
    json manifest = json::parse(readFile(manifestPath));
    const int maxSide = manifest.value("maxSide", 1024), quality = manifest.value("quality", 85);
    fs::create_directories(out / "LICENSES");
    json index = {{"note",
                   "Free photographs from Debian packages, resized by tools/content (lumo-content photos). "
                   "Each keeps its licence; the texts are in LICENSES/."},
                  {"photos", json::array()}};
    // File names made in this run; the pruning below deletes each .jpg in the folder that is not
    // among them.
    std::set<std::string> written;
    for (const auto& entry : manifest["photos"]) {
        std::string id = entry["id"];
        // Package files are trusted and some are larger than the server's decoder accepts.
        const fs::path source = root / entry["path"].get<std::string>();
        cv::Mat mat = cv::imread(source.string(), cv::IMREAD_COLOR);
        if (mat.empty()) throw std::runtime_error("cannot decode " + source.string());
        // The longer side is brought down to maxSide and the 1.0 cap prevents enlarging: with
        // 1024, a 4000x3000 picture gets 0.256 and becomes 1024x768, while an 800x600 one keeps
        // its size.
        double scale = std::min(1.0, double(maxSide) / std::max(mat.cols, mat.rows));
        cv::Mat resized;
        cv::resize(mat, resized, cv::Size(), scale, scale, cv::INTER_AREA);
        // Handed to the encoder with the pixels, so the author and licence go along with the
        // picture and not just into the index.
        std::string note =
            id + ": " + entry["author"].get<std::string>() + ", " + entry["licence"].get<std::string>();
        write(out / (id + ".jpg"), ImageCodec::encodeJpeg(server::toBitmap(resized), quality, note));
        // Subjects, scene, time and the like fall back to defaults, but author, licence and
        // package have to be in the entry. The source prefers the "edje" value over the path:
        // package "p" with path "usr/a.jpg" and no "edje" gives "p: /usr/a.jpg".
        json photo = {{"id", id},
                      {"file", id + ".jpg"},
                      {"subjects", entry.value("subjects", json::array())},
                      {"scene", entry.value("scene", json::array())},
                      {"time", entry.value("time", "day")},
                      {"colours", entry.value("colours", json::array())},
                      {"people", entry.value("people", false)},
                      {"neutral", entry.value("neutral", false)},
                      {"author", entry["author"]},
                      {"licence", entry["licence"]},
                      {"source", entry["package"].get<std::string>() + ": /" +
                                     entry.value("edje", entry["path"].get<std::string>())}};
        index["photos"].push_back(photo);
        written.insert(id + ".jpg");
        std::cout << id << ".jpg " << resized.cols << "x" << resized.rows << "\n";
    }
    // An entry with "system" names a file by its own path on this machine; otherwise "path" is
    // taken under root. Either way "as" is the name it gets in LICENSES.
    for (const auto& licence : manifest["licenceFiles"]) {
        fs::path from = licence.contains("system") ? fs::path(licence["system"].get<std::string>())
                                                   : root / licence["path"].get<std::string>();
        write(out / "LICENSES" / licence["as"].get<std::string>(), readFile(from));
    }
    // Pictures no longer in the manifest go: the folder is derived, and the index lists it whole.
    for (const auto& file : fs::directory_iterator(out))
        if (file.path().extension() == ".jpg" && !written.count(file.path().filename().string()))
            fs::remove(file.path());
    // Written last, so the new list appears only after the pictures and licences it refers to are
    // in place.
    std::ofstream(out / "index.json") << index.dump(2) << "\n";
    return 0;
}

// Parsing runs with exceptions off: malformed JSON comes back as a discarded value, which is no
// object, so it ends in the same error as a table of the wrong shape, and that error names the
// file.
json readStrings(const fs::path& file) {
    json table = json::parse(readFile(file), nullptr, false);
    if (!table.is_object()) throw std::runtime_error(file.string() + " is not a strings table");
    return table;
}

// The key is tested before it is indexed because operator[] on a const json must not be given a
// missing key. A missing caption therefore stops the run instead of leaving a blank one.
std::string text(const json& table, const std::string& key) {
    if (!table.contains(key) || !table[key].is_string())
        throw std::runtime_error("no string \"" + key + "\"");
    return table[key].get<std::string>();
}

// Words wrapped to lines of at most `width` characters.
std::vector<std::string> wrapped(const std::string& words, std::size_t width) {
    // Starting with one empty line keeps back() valid from the first word on; text without words
    // yields that single empty line.
    std::vector<std::string> lines{""};
    std::istringstream in(words);
    for (std::string word; in >> word;) {
        // The 1 counts the joining space. At width 10, "aaaa bbbbb" is 4 + 1 + 5 = 10 and stays on
        // one line, and a following "cc" starts the next. A word longer than the width gets a line
        // to itself, uncut.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
}

// Lays the prompts out in a grid, five to a row, each with its render and caption, and prints the
// same pairing of prompt and photograph to standard output.
int sheet(const fs::path& promptsFile, const fs::path& outFile, const std::optional<fs::path>& photos) {
    std::vector<std::string> prompts;
    std::istringstream in(readFile(promptsFile));
    for (std::string line; std::getline(in, line);) {
        // Trailing whitespace goes, including the carriage return of a Windows line ending. The
        // cast matters because isspace is undefined for negative char values, which UTF-8 bytes
        // can be.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        // Blank lines and lines whose first character is # are skipped, so the numbers on the
        // sheet count prompts, not lines of the file.
        if (!line.empty() && line[0] != '#') prompts.push_back(line);
    }
    if (prompts.empty()) throw std::runtime_error(promptsFile.string() + " has no prompts");
    // The built-in library serves unless a folder is given; a folder that yields no photographs is
    // an error, not a reason to fall back.
    std::shared_ptr<const server::PhotoLibrary> library = server::PhotoLibrary::builtIn();
    if (photos) {
        std::string error;
        library = std::make_shared<server::PhotoLibrary>(server::PhotoLibrary::load(*photos, &error));
        if (library->empty()) throw std::runtime_error("no photographs: " + error);
    }
    server::PhotoRenderer renderer(library);
    const int W = 256, H = 192, textRows = 4, rowHeight = 15, columns = 5;
    const int tileH = H + 8 + textRows * rowHeight;
    // Rounds up so a part-filled last row still gets its space: 7 prompts give (7 + 4) / 5 = 2
    // rows. With tiles of 256x260 that makes a sheet of 1280x520.
    const int rows = int((prompts.size() + columns - 1) / columns);
    cv::Mat out(rows * tileH, columns * W, CV_8UC3, cv::Scalar::all(255));
    for (std::size_t i = 0; i < prompts.size(); ++i) {
        // One seed goes to both renderImage and photoFor, so the caption's photograph is looked up
        // for the same prompt and seed as the picture above it.
        const std::uint64_t seed = 1;
        // A view into the sheet, not a copy: whatever is drawn on the tile lands in out.
        cv::Mat tile = out(cv::Rect(int(i % columns) * W, int(i / columns) * tileH, W, tileH));
        // The render is asked for at exactly the size of the inner rectangle. With another size
        // copyTo would allocate a new matrix for the temporary view, and the sheet would stay
        // white there.
        server::asMat(renderer.renderImage({prompts[i], W - 4, H - 4, seed}))
            .copyTo(tile(cv::Rect(2, 2, W - 4, H - 4)));
        const auto* chosen = renderer.photoFor(prompts[i], seed);
        auto lines = wrapped(std::to_string(i + 1) + ". " + prompts[i], 40);
        // Exactly three prompt lines: short prompts are padded with empty ones and further lines
        // are dropped, so the photo line added next is the fourth and the loop over textRows stays
        // in range.
        lines.resize(textRows - 1);
        if (!lines.back().empty()) lines.back() += lines.back().size() > 36 ? "..." : "";
        lines.push_back("photo: " + (chosen ? chosen->id : std::string("(drawn)")));
        // putText takes the baseline of the text: the rows sit at y = 207, 222, 237 and 252, below
        // the picture and inside the 260-pixel tile.
        for (int r = 0; r < textRows; ++r)
            cv::putText(tile, lines[std::size_t(r)], {4, H + 4 + rowHeight * (r + 1) - 4},
                        cv::FONT_HERSHEY_SIMPLEX, 0.36,
                        r == textRows - 1 ? cv::Scalar(140, 60, 0) : cv::Scalar::all(20), 1, cv::LINE_AA);
        std::cout << i + 1 << "\t" << (chosen ? chosen->id : "(drawn)") << "\t" << prompts[i] << "\n";
    }
    write(outFile, ImageCodec::encodeJpeg(server::toBitmap(out), 80));
    return 0;
}

} // namespace

// Sends photos and sheet to their functions and does render itself: the caption tables first, then
// the pictures and videos one by one, each adding its entry to the index that is written at the
// end.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "photos") return photos(args[1], args[2], args[3]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "sheet")
        return sheet(args[1], args[2], args.size() == 4 ? std::optional<fs::path>(args[3]) : std::nullopt);
    // A photos or sheet call with the wrong number of arguments also ends up here, since its first
    // word is not render. The empty test must come first, as args[0] is read right after it.
    if (args.empty() || args[0] != "render" || args.size() < 2 || args.size() > 3 ||
        (args.size() == 3 && args[2] != "sketch")) {
        std::cerr << "usage: lumo-content render OUTPUT_FOLDER [sketch]\n"
                     "       lumo-content photos MANIFEST ROOT OUTPUT_FOLDER\n"
                     "       lumo-content sheet PROMPTS_FILE OUT.jpg [PHOTOS_FOLDER]\n";
        return 2;
    }
    const fs::path out = args[1];
    // The examples' captions, as the app shows them.
    const fs::path strings = fs::absolute(out).parent_path() / "strings";
    // All three tables are read before the output folder is created, so a missing or malformed one
    // stops the run before anything is written.
    const json art = readStrings(strings / "art.json"), videoStrings = readStrings(strings / "video.json"),
               onboardingStrings = readStrings(strings / "onboarding.json");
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
    // Appends the entry, which makes it back() of the list. Callers rely on that to attach more
    // fields, so they must do it before the next add.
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
    // The frame count and rate are set before the poster is added, because afterwards back() would
    // be the poster's entry. An empty posterName means no poster is written or listed.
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

    auto portrait = [&](const std::string& name, const std::string& kind, const std::string& prompt, int w,
                        int h, int look, std::int64_t seed, int quality) {
        Renderer::PortraitRequest request{{content::drawnSitter(look)}, prompt, "", seed, 0, w, h};
        write(out / (name + ".jpg"), ImageCodec::encodeJpeg(renderer.renderPortrait(request), quality));
        add(name + ".jpg", kind, prompt, w, h);
        index["files"].back()["sitter"] = "drawn figure " + std::to_string(look);
    };
    // Backgrounds and sitters both repeat after six, in step: the seventh style has the first
    // background and the first figure again and differs by its phrase. The phrase is appended as
    // it stands, so it has to bring its own separator.
    for (std::size_t i = 0; i < cloud::artStyles.size(); ++i)
        portrait("style_" + std::to_string(i + 1), "style-thumbnail",
                 portraitBackgrounds[i % std::size(portraitBackgrounds)] +
                     std::string(cloud::artStyles[i].phrase),
                 256, 256, int(i), 11, 82);
    // Seeds run from 21 to 26, fixed for each picture. The prompt is the app's own caption string,
    // so changing that string changes the picture too.
    for (int i = 1; i <= 6; ++i)
        picture("discover_image_" + std::to_string(i), "art-example",
                text(art, "photo_discover_" + std::to_string(i)), 512, 512, 20 + i, 82);
    for (int i = 1; i <= 6; ++i)
        video("video_" + std::to_string(i), "video_Image_" + std::to_string(i), "video-example",
              text(videoStrings, "video_prompt_" + std::to_string(i)), 256, 4.0);
    video("generating", "", "waiting-animation",
          "0: glowing orb, rings, neon, in a synthwave style | 18: glowing orb, rings, stars, in a synthwave "
          "style",
          256, 3.0);
    // Onboarding pages show what their titles promise: headshots made from selfies, words made
    // into art, and something growing. A page shows its picture in a box of about this shape
    // (the top 72 % of a phone screen), so nothing the picture shows is cut off.
    const int pageW = 384, pageH = 600;
    portrait("onboarding_1", "onboarding",
             "professional headshot, city street, golden light, in a digital art style", pageW, pageH, 0, 5,
             80);
    // Belongs to the entry just added, so it must stay directly behind its portrait or picture
    // call.
    index["files"].back()["caption"] = text(onboardingStrings, "onboarding_title_1");
    picture("onboarding_2", "onboarding", "A field of sunflowers under a swirling sky, in a van gogh style",
            pageW, pageH, 5, 80);
    index["files"].back()["caption"] = text(onboardingStrings, "onboarding_title_2");
    picture("onboarding_4", "onboarding", "A young green leaf growing in spring rain, in a watercolor style",
            pageW, pageH, 5, 80);
    index["files"].back()["caption"] = text(onboardingStrings, "onboarding_title_help");

    // The placeholder is a neutral card, not a render: it stands for a picture still loading.
    auto placeholder = SketchRenderer().renderImage({"abstract rings, in a illustration style", 128, 128, 1});
    // Squeezes every byte into a pale, low-contrast band: 0 becomes 150 and 255 becomes 150 + 42 =
    // 192, so the sum can't overflow.
    for (auto& byte : placeholder.pixels)
        byte = std::uint8_t(150 + byte / 6);
    write(out / "placeholder.png", ImageCodec::encodePng(placeholder));
    add("placeholder.png", "placeholder", "abstract rings (lightened)", 128, 128);

    // A throw at any earlier step leaves the previous index.json in place, though files already
    // rendered have been overwritten.
    std::ofstream(out / "index.json") << index.dump(2) << "\n";
    return 0;
}
