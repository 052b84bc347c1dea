/*
 * Renders pictures, portraits and video from a small photo library and judges them by their
 * colours rather than by stored reference images. The fixture writes three photographs, each with
 * one strong colour, and an index into a temporary folder, then loads them as a library; a test
 * gives a prompt to a renderer over that library and reads from the dominant channel which
 * photograph was used. Equal requests are compared for exact equality, different ones by a minimum
 * mean difference. The last tests leave the fixture and check a broken index and the photographs
 * that ship with the source.
 */
#include "Server/generation/PhotoRenderer.h"
#include "Cloud/ArtStyle.h"
#include "Server/generation/GenerationError.h"
#include "Server/generation/ParsedPrompt.h"
#include "Server/generation/PhotoLibrary.h"
#include "TestPictures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace server;
using server::testing::matOf;
using server::testing::meanDifference;

namespace {

// One mean per channel over the whole picture, in blue, green, red order, which the channel
// indexes in the tests rely on.
cv::Scalar meanColour(const Bitmap& b) {
    return cv::mean(matOf(b));
}

// A library of three plain-coloured "photographs" with a little texture, each tagged.
class TinyLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Tests within one process reuse the name, which works because TearDown removes the folder
        // after each.
        folder = std::filesystem::temp_directory_path() / ("lumo-photos-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        nlohmann::json index = {{"photos", nlohmann::json::array()}};
        struct Entry {
            const char* id;
            cv::Scalar bgr;
            std::vector<std::string> tags;
        };
        const Entry entries[] = {{"red", {30, 30, 220}, {"cat", "kitten", "animal"}},
                                 {"blue", {220, 90, 30}, {"sea", "ocean", "lighthouse"}},
                                 {"green", {40, 200, 40}, {"forest", "tree"}}};
        for (const auto& e : entries) {
            cv::Mat m(300, 400, CV_8UC3, e.bgr);
            // The noise replaces the plain fill: the entry's colour is its mean and 12 its
            // standard deviation, so the photograph keeps its dominant channel while neighbouring
            // pixels differ.
            cv::randn(m, e.bgr, cv::Scalar::all(12));
            // A block at half brightness, 220 becoming 110, gives the picture a shape without
            // changing which channel leads.
            cv::rectangle(m, {120, 80}, {260, 200}, e.bgr * 0.5, cv::FILLED);
            std::ofstream(folder / (std::string(e.id) + ".jpg"), std::ios::binary)
                << server::testing::encoded(m, ".jpg");
            index["photos"].push_back({{"id", e.id}, {"file", std::string(e.id) + ".jpg"}, {"tags", e.tags}});
        }
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before load reads it. The pictures above are written the same way.
        std::ofstream(folder / "index.json") << index.dump();
        std::string error;
        library = std::make_shared<PhotoLibrary>(PhotoLibrary::load(folder, &error));
        // A fatal failure here keeps the test body from running with an incomplete library;
        // TearDown still removes the folder.
        ASSERT_EQ(library->photos().size(), 3u) << error;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::shared_ptr<PhotoLibrary> library;
};

} // namespace

TEST_F(TinyLibrary, APromptPicksThePhotographItsWordsName) {
    PhotoRenderer renderer(library);
    struct Case {
        const char* prompt;
        int channel; // the one that must dominate: 0 blue, 1 green, 2 red
    };
    const Case cases[] = {{"Cute samurai cat", 2},
                          {"A lighthouse by the sea at sunset", 0},
                          {"Kittens playing, in a vintage style", 2}, // plural and a style phrase
                          {"a path through the forest, in a watercolor style", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        // Several seeds show that the match comes from the words and not from a lucky draw.
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            cv::Scalar m = meanColour(renderer.renderImage({c.prompt, 256, 192, seed}));
            // The expected channel must lead both others by more than 20. The red photograph
            // starts from about 30, 30, 220, which leaves ample room for the changes a style
            // makes.
            for (int other = 0; other < 3; ++other)
                if (other != c.channel) EXPECT_GT(m[c.channel], m[other] + 20) << "seed " << seed;
        }
    }
}

TEST_F(TinyLibrary, SameRequestSamePictureAndEveryStyleLooksDifferent) {
    PhotoRenderer renderer(library);
    const std::string subject = "Cute samurai cat";
    Renderer::ImageRequest request{subject + ", in a cyberpunk style", 200, 150, 9};
    EXPECT_EQ(renderer.renderImage(request), renderer.renderImage(request));
    // Only the seed changes, and the picture is compared with a newly built request that still has
    // seed 9.
    request.seed = 10;
    EXPECT_NE(renderer.renderImage(request),
              renderer.renderImage({subject + ", in a cyberpunk style", 200, 150, 9}));

    // The unstyled picture comes first, so pictures[i] belongs to artStyles[i - 1] for i of 1 and
    // up. The failure message below depends on this order.
    std::vector<Bitmap> pictures{renderer.renderImage({subject, 200, 150, 3})};
    for (const auto& phrase : cloud::artStyles)
        pictures.push_back(renderer.renderImage({subject + std::string(phrase.phrase), 200, 150, 3}));
    // Each pair is compared once. Since j starts at i + 1 it is at least 1, so artStyles[j - 1] is
    // in range; i can be 0, which is why only i needs the "no style" case.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(meanDifference(pictures[i], pictures[j]), 4.0)
                << (i ? cloud::artStyles[i - 1].name : "no style") << " looks like "
                << cloud::artStyles[j - 1].name;
}

TEST_F(TinyLibrary, RendersTheAppsSizesWithTheNotAiCaption) {
    PhotoRenderer renderer(library);
    for (auto [w, h] : {std::pair{512, 512}, std::pair{768, 1024}, std::pair{1024, 768}}) {
        Bitmap b = renderer.renderImage({"a cat, in a anime style", w, h, 1});
        ASSERT_EQ(b.width, w);
        ASSERT_EQ(b.height, h);
        // The caption: light letters on a darkened box in the middle of the bottom edge, where a
        // tile that crops the sides still shows it.
        cv::Mat corner = matOf(b)(cv::Rect(w / 2 - w / 10, h - h / 20, w / 5, h / 20 - 2)), gray;
        // For 512 x 512 the strip starts at column 205, row 487 and measures 102 x 23 pixels,
        // leaving out the last two rows.
        cv::cvtColor(corner, gray, cv::COLOR_BGR2GRAY);
        double low, high;
        cv::minMaxLoc(gray, &low, &high);
        // The brightest pixel is enough: the red photograph's own colour is a grey of about 87
        // before styling, so a value above 200 points to the letters.
        EXPECT_GT(high, 200) << w << "x" << h;
    }
    // One side is outside the accepted range each time, too small and then too large, while the
    // other is a 512 that was accepted above.
    EXPECT_THROW((void)renderer.renderImage({"a cat", 8, 512, 0}), GenerationError);
    EXPECT_THROW((void)renderer.renderImage({"a cat", 512, 5000, 0}), GenerationError);
}

TEST_F(TinyLibrary, APortraitShowsTheUsersOwnFaceInFrontOfAMatchingBackground) {
    PhotoRenderer renderer(library);
    // A bright yellow "face" no photograph has.
    cv::Mat face(96, 96, CV_8UC3, cv::Scalar(20, 230, 240));
    std::vector<Bitmap> faces{server::testing::bitmapOf(face)};
    Renderer::PortraitRequest request{faces, "portrait by the sea", "blurry", 77, 0, 240, 320};
    Bitmap first = renderer.renderPortrait(request);
    EXPECT_EQ(first, renderer.renderPortrait(request));
    // at takes the row before the column: row 106 of 320, a third of the way down, and column 120,
    // the middle of 240.
    cv::Vec3b centre = matOf(first).at<cv::Vec3b>(320 / 3, 120);
    // High green and red with low blue mean yellow. The limits are loose around the face's 20,
    // 230, 240 to allow for blending and grading, yet the sea's blue of 220 could not pass.
    EXPECT_GT(centre[1], 150);
    EXPECT_GT(centre[2], 150);
    EXPECT_LT(centre[0], 110);
    // The corners show the sea (blue), not the face.
    cv::Vec3b corner = matOf(first).at<cv::Vec3b>(8, 8);
    EXPECT_GT(corner[0], corner[2]);
    // The seed, faces and prompt stay the same, so the index alone has to vary the portrait.
    request.index = 1;
    EXPECT_GT(meanDifference(first, renderer.renderPortrait(request)), 2.0);
    // With no face to show, the request is refused rather than answered with a bare background.
    request.faces.clear();
    EXPECT_THROW((void)renderer.renderPortrait(request), GenerationError);
}

TEST_F(TinyLibrary, VideosPanAcrossPhotographsOfTheirKeyFrames) {
    PhotoRenderer renderer(library);
    auto path = folder / "v.mp4";
    auto result = renderer.renderVideo({"0: a cat | 10: the sea", 128, 96, 10, 2.0, path});
    EXPECT_EQ(result.frames, 30);
    // Naming the backend keeps OpenCV from picking another one that happens to be installed.
    cv::VideoCapture capture(path.string(), cv::CAP_FFMPEG);
    ASSERT_TRUE(capture.isOpened());
    cv::Mat first, last, f;
    capture.read(first);
    // The first frame is read apart, so last stays empty if the file holds only one. The clone
    // keeps a copy of its own, because the read that ends the loop leaves no usable picture in f.
    while (capture.read(f))
        last = f.clone();
    ASSERT_FALSE(last.empty());
    EXPECT_GT(cv::mean(first)[2], cv::mean(first)[0]); // the cat's red
    EXPECT_GT(cv::mean(last)[0], cv::mean(last)[2]);   // the sea's blue
}

TEST_F(TinyLibrary, ColourAndTimeWordsSteerTheGradeOfTheChosenPhotograph) {
    PhotoRenderer renderer(library);
    // Size and seed are fixed here, so differences between the means come from the words of the
    // prompt.
    auto mean = [&](const std::string& prompt) {
        return meanColour(renderer.renderImage({prompt, 200, 150, 4}));
    };
    cv::Scalar plain = mean("a path through the forest");
    cv::Scalar night = mean("a path through the forest at night");
    cv::Scalar purple = mean("a purple path through the forest");
    // The sum over the channels stands for brightness. If the plain picture had the photograph's
    // base colour, 40 + 200 + 40 = 280, the night one would have to stay below 224.
    EXPECT_LT(night[0] + night[1] + night[2], (plain[0] + plain[1] + plain[2]) * 0.8) << "night is darker";
    // Red is measured against green within the same picture, so the test looks at the tint and not
    // at brightness. From a base gap of 40 - 200 = -160, purple would have to bring it above -140.
    EXPECT_GT(purple[2] - purple[1], plain[2] - plain[1] + 20) << "purple adds red over green";
    EXPECT_GT(purple[0] - purple[1], plain[0] - plain[1] + 20) << "purple adds blue over green";
    // The photograph is still the forest, and the same words give the same picture.
    EXPECT_GT(purple[1], 60);
    EXPECT_EQ(renderer.renderImage({"a path through the forest at dawn", 200, 150, 4}),
              renderer.renderImage({"a path through the forest at dawn", 200, 150, 4}));
}

TEST_F(TinyLibrary, WhenNothingMatchesANeutralPhotographRatherThanAWrongSubject) {
    // Without neutral photographs, any one of them; with one, always that one.
    EXPECT_TRUE(library->choose({"robot"}, 1));
    std::ifstream in(folder / "index.json");
    auto index = nlohmann::json::parse(in);
    index["photos"][2]["neutral"] = true; // the green one
    std::ofstream(folder / "index.json") << index.dump();
    auto withNeutral = PhotoLibrary::load(folder);
    // With a single neutral photograph the seed has nothing to choose between, so each must lead
    // to the same one.
    for (std::uint64_t seed = 0; seed < 6; ++seed) {
        const auto* photo = withNeutral.choose(ParsedPrompt::parse("a robot made of circuits").terms, seed);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->id, "green");
    }
    // A match still goes before the neutral photograph; "Kittens" gets there because parsing turns
    // it into "cat".
    EXPECT_EQ(withNeutral.choose(ParsedPrompt::parse("Kittens").terms, 3)->id, "red");
}

TEST(PhotoLibrary, RefusesAnIndexThatReachesOutsideItsFolderAndFallsBackToDrawnScenes) {
    auto folder = std::filesystem::temp_directory_path() / ("lumo-photos-bad-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "index.json")
        << R"({"photos":[{"id":"x","file":"../../etc/passwd","tags":["cat"]}]})";
    std::string error;
    auto library = std::make_shared<PhotoLibrary>(PhotoLibrary::load(folder, &error));
    // The refusal is reported through an empty library and the error text, not by an exception; a
    // missing folder is handled alike below.
    EXPECT_TRUE(library->empty());
    EXPECT_NE(error.find("path"), std::string::npos) << error;
    EXPECT_TRUE(PhotoLibrary::load(folder / "missing", &error).empty());
    std::filesystem::remove_all(folder);

    // The renderer gets the empty library, and its folder is already gone, so the picture can only
    // be drawn. It has to be as repeatable as one made from a photograph.
    PhotoRenderer renderer(library);
    Bitmap drawn = renderer.renderImage({"a cat, in a synthwave style", 128, 96, 1});
    EXPECT_EQ(drawn.width, 128);
    EXPECT_EQ(drawn, renderer.renderImage({"a cat, in a synthwave style", 128, 96, 1}));
}

TEST(PhotoLibrary, TheBuiltInPhotographsAreThereWithTagsAndLicences) {
    auto folder = std::filesystem::path(LUMO_SOURCE_DIR) / "Resources" / "photos";
    std::string error;
    auto library = PhotoLibrary::load(folder, &error);
    ASSERT_GE(library.photos().size(), 10u) << error;
    for (const auto& photo : library.photos()) {
        // Tags are split over two lists, and a photograph needs an entry in at least one of them
        // to be found by a prompt.
        EXPECT_FALSE(photo.subjects.empty() && photo.scene.empty()) << photo.id;
        EXPECT_FALSE(photo.time.empty()) << photo.id;
        auto picture = library.picture(photo);
        ASSERT_TRUE(picture) << photo.id;
        EXPECT_GE(std::max(picture->width, picture->height), 400) << photo.id;
    }
    // Prompts that match nothing need at least one neutral photograph to fall back on.
    EXPECT_TRUE(std::any_of(library.photos().begin(), library.photos().end(),
                            [](const PhotoLibrary::Photo& p) { return p.neutral; }));
    std::ifstream in(folder / "index.json");
    auto index = nlohmann::json::parse(in);
    for (const auto& entry : index["photos"]) {
        // The default of "" makes a missing key fail in the same way as an empty one.
        EXPECT_FALSE(entry.value("licence", "").empty()) << entry["id"];
        EXPECT_FALSE(entry.value("source", "").empty()) << entry["id"];
    }
    // Every package a photograph comes from has its copyright file beside the pictures.
    for (const auto& entry : index["photos"]) {
        std::string source = entry.value("source", "");
        // The package is the part before the first colon: "name:path" gives "name". Without a
        // colon find returns npos and the whole source is taken.
        std::string package = source.substr(0, source.find(':'));
        EXPECT_TRUE(std::filesystem::exists(folder / "LICENSES" / (package + ".copyright"))) << package;
    }
    for (const char* text : {"LGPL-3", "GPL-2", "CC0-1.0"})
        EXPECT_TRUE(std::filesystem::exists(folder / "LICENSES" / text)) << text;
}

// The shipped library, judged by what a picture of an everyday prompt starts from: the subject
// when the library has it, else the scene, else a neutral photograph, never a wrong subject.
TEST(PhotoLibrary, EverydayPromptsStartFromAPhotographOfWhatTheyName) {
    auto folder = std::filesystem::path(LUMO_SOURCE_DIR) / "Resources" / "photos";
    std::string error;
    auto library = std::make_shared<PhotoLibrary>(PhotoLibrary::load(folder, &error));
    ASSERT_FALSE(library->empty()) << error;
    PhotoRenderer renderer(library);
    struct Case {
        const char* prompt;
        const char* shows; // a subject or scene term every chosen photograph must carry
    };
    // The second column holds the library's own terms, not the prompt's words: "puppies" must
    // arrive at "dog" and "Ocean" at "sea".
    const Case cases[] = {
        {"Cute samurai cat", "cat"},
        {"Two puppies playing", "dog"},
        {"Ocean waves rolling under a purple sunset, cinematic, slow motion", "sea"},
        {"a red fox sitting in fresh snow at dawn", "snow"},
        {"A cozy cabin in a snowy pine forest at night", "snow"},
        {"Astronaut in galaxy, planet, starry sky", "astronaut"},
        {"The Andromeda galaxy, deep space", "galaxy"},
        {"A bouquet of roses, in a watercolor style", "flower"},
        {"A bowl of fresh fruit on a table", "fruit"},
        {"Snow-capped mountains at sunrise", "mountain"},
        {"A quiet village street after rain", "street"},
        {"A lighthouse on a cliff in a storm", "storm"},
    };
    for (const auto& c : cases) {
        // Several photographs may fit a prompt and the seed decides between them, so each of these
        // draws has to fit.
        for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
            // photoFor gives the choice without rendering, so the tags can be checked directly
            // instead of through colours.
            const auto* photo = renderer.photoFor(c.prompt, seed);
            ASSERT_TRUE(photo) << c.prompt;
            auto shows = [&](const std::vector<std::string>& list) {
                return std::find(list.begin(), list.end(), c.shows) != list.end();
            };
            EXPECT_TRUE(shows(photo->subjects) || shows(photo->scene))
                << c.prompt << " (seed " << seed << ") starts from " << photo->id;
        }
    }
    // Words the library knows nothing of: a neutral photograph.
    for (const char* prompt : {"Angry face made of electronic components", "a robot with a sword, 8k"}) {
        const auto* photo = renderer.photoFor(prompt, 5);
        ASSERT_TRUE(photo);
        EXPECT_TRUE(photo->neutral) << prompt << " starts from " << photo->id;
    }
}
