/*
 * Renders still images, portraits and a video at modest sizes and judges them by their dimensions,
 * by exact equality and by average pixel difference. Equality of two renders of one request shows
 * that the result depends on the request alone, and a lower bound on meanDifference shows that a
 * changed prompt, style or index really changes the picture. The video goes through a file in the
 * temporary folder, which is read back first as raw bytes and then through OpenCV's decoder.
 */
#include "Server/generation/SketchRenderer.h"
#include "Cloud/ArtStyle.h"
#include "Server/generation/GenerationError.h"
#include "TestPictures.h"

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <fstream>

using namespace server;
using server::testing::matOf;
using server::testing::meanDifference;

TEST(SketchRenderer, RendersTheAppsThreeSizesExactly) {
    SketchRenderer renderer;
    const std::pair<int, int> sizes[] = {{512, 512}, {768, 1024}, {1024, 768}};
    for (auto [w, h] : sizes) {
        Bitmap b =
            renderer.renderImage({"Milkyway in a glass bottle, 4K, unreal engine, octane render", w, h, 1});
        EXPECT_EQ(b.width, w);
        EXPECT_EQ(b.height, h);
        // Three bytes per pixel with no padding between rows. The cast makes the whole product a
        // size_t.
        EXPECT_EQ(b.pixels.size(), std::size_t(w) * h * 3);
    }
}

TEST(SketchRenderer, SamePromptAndSeedGiveTheSamePicture) {
    SketchRenderer renderer;
    Renderer::ImageRequest request{"Goddess of moon, intricately detailed, 8K, in a vintage style", 256, 256,
                                   7};
    EXPECT_EQ(renderer.renderImage(request), renderer.renderImage(request));
    Renderer::ImageRequest other = request;
    other.prompt = "Cute samurai cat, in a vintage style";
    EXPECT_GT(meanDifference(renderer.renderImage(request), renderer.renderImage(other)), 8.0);
}

TEST(SketchRenderer, EveryStylePhraseGivesAVisiblyDifferentPicture) {
    SketchRenderer renderer;
    const std::string subject = "A portrait of a cowboy in 2070, sunset over the mountains";
    // The unstyled picture takes index 0, so picture i belongs to artStyles[i - 1].
    std::vector<Bitmap> pictures{renderer.renderImage({subject, 192, 192, 3})};
    for (const auto& phrase : cloud::artStyles)
        pictures.push_back(renderer.renderImage({subject + std::string(phrase.phrase), 192, 192, 3}));
    // Compares each pair once. Because j starts at i + 1 it is at least 1, which keeps artStyles[j
    // - 1] in range.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(meanDifference(pictures[i], pictures[j]), 6.0)
                << (i ? cloud::artStyles[i - 1].name : "no style") << " looks like "
                << cloud::artStyles[j - 1].name;
}

TEST(SketchRenderer, RefusesSizesOutsideItsRange) {
    SketchRenderer renderer;
    // One side is 512 in both requests, so the refusal must come from the other side.
    EXPECT_THROW((void)renderer.renderImage({"a cat", 8, 512, 0}), GenerationError);
    EXPECT_THROW((void)renderer.renderImage({"a cat", 512, 5000, 0}), GenerationError);
}

TEST(SketchRenderer, PortraitsAreDeterministicBySeedAndVaryByIndex) {
    SketchRenderer renderer;
    std::vector<Bitmap> faces{server::testing::bitmapOf(server::testing::testPattern(96, 96))};
    Renderer::PortraitRequest request{
        faces, "portrait of a person as an astronaut, in a digital art style", "blurry", 4242, 0, 192, 256};
    Bitmap first = renderer.renderPortrait(request);
    EXPECT_EQ(first.width, 192);
    EXPECT_EQ(first.height, 256);
    EXPECT_EQ(first, renderer.renderPortrait(request));
    // The seed stays 4242, so the index alone has to bring the change.
    request.index = 1;
    EXPECT_GT(meanDifference(first, renderer.renderPortrait(request)), 3.0);
    // An empty face list is refused even though the rest of the request just worked.
    request.faces.clear();
    EXPECT_THROW((void)renderer.renderPortrait(request), GenerationError);
}

TEST(SketchRenderer, VideoMovesThroughItsKeyFramesAsAPlayableMp4) {
    SketchRenderer renderer;
    // The process id keeps test runs that happen at the same time from writing to one file.
    auto path =
        std::filesystem::temp_directory_path() / ("lumo-gen-video-" + std::to_string(::getpid()) + ".mp4");
    // At 10 frames a second, 2.0 seconds add 20 frames to the last key frame at 20, which makes
    // the 40 expected below.
    Renderer::VideoRequest request{
        "0: a beautiful apple | 10: a beautiful banana | 20: a beautiful coconut", 128, 96, 10, 2.0, path};
    auto result = renderer.renderVideo(request);
    EXPECT_EQ(result.frames, 40); // last key frame + two seconds
    EXPECT_EQ(result.poster.width, 128);

    std::ifstream in(path, std::ios::binary);
    // An MP4 file opens with a box: four bytes of length, then the type. Filling the string
    // beforehand keeps substr valid even if the file is shorter.
    std::string head(12, '\0');
    in.read(head.data(), 12);
    EXPECT_EQ(head.substr(4, 4), "ftyp");

    cv::VideoCapture capture(path.string(), cv::CAP_FFMPEG);
    ASSERT_TRUE(capture.isOpened());
    EXPECT_EQ(int(capture.get(cv::CAP_PROP_FRAME_WIDTH)), 128);
    std::vector<cv::Mat> frames;
    // The same Mat is read into on each pass, so without clone the stored frames could share one
    // buffer.
    for (cv::Mat f; capture.read(f);)
        frames.push_back(f.clone());
    EXPECT_EQ(int(frames.size()), 40);
    // The scenes change: the first and the last frame differ clearly.
    ASSERT_GE(frames.size(), 2u);
    cv::Mat diff;
    cv::absdiff(frames.front(), frames.back(), diff);
    cv::Scalar m = cv::mean(diff);
    EXPECT_GT((m[0] + m[1] + m[2]) / 3, 10.0);
    std::filesystem::remove(path);

    // Key frames that run backwards, 50 before 10, are refused.
    request.animationPrompts = "50: a | 10: b";
    EXPECT_THROW(renderer.renderVideo(request), GenerationError);
}
