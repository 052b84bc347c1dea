// Side by side: every style on a few prompts, the older sketch renderer above the photo renderer,
// for looking at (not a measurement). Usage: generation_style_sheet OUT.png ["prompt" ...]
// or, for pack portraits from a square face picture: generation_style_sheet OUT.png --portrait FACE
#include "Cloud/ArtStyle.h"
#include "Server/generation/BitmapMat.h"
#include "Server/generation/ImageCodec.h"
#include "Server/generation/PhotoRenderer.h"
#include "Server/generation/SketchRenderer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

using namespace server;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: generation_style_sheet OUT.png [\"prompt\" ...]\n");
        return 2;
    }
    // With only OUT.png given the range is empty, and the default prompts are filled in below.
    std::vector<std::string> prompts(argv + 2, argv + argc);
    std::vector<Bitmap> faces;
    // From here on a non-empty `faces` is what selects portrait mode. "--portrait" without a file
    // after it stays an ordinary prompt.
    if (prompts.size() == 2 && prompts[0] == "--portrait") {
        cv::Mat face = cv::imread(prompts[1]);
        if (face.empty()) return 1;
        faces.push_back(toBitmap(face));
        // Replaces the flag and the file name, which would otherwise be drawn as prompts.
        prompts = {"portrait as a knight under a starry night sky",
                   "professional headshot, city skyline behind"};
    }
    if (prompts.empty())
        prompts = {"A lighthouse by the sea at sunset, mountains and stars", "Cute samurai cat"};
    SketchRenderer sketch;
    PhotoRenderer photo;
    const int W = faces.empty() ? 320 : 240, H = faces.empty() ? 240 : 320, label = 22;
    std::vector<cv::Mat> rows;
    for (const auto& prompt : prompts) {
        // Two rows for each prompt, sketch above photo, so two prompts make four rows.
        for (Renderer* renderer : {static_cast<Renderer*>(&sketch), static_cast<Renderer*>(&photo)}) {
            std::vector<cv::Mat> tiles;
            // Column 0 has no style, so column s shows artStyles[s - 1].
            for (std::size_t s = 0; s <= cloud::artStyles.size(); ++s) {
                std::string full = prompt + (s ? std::string(cloud::artStyles[s - 1].phrase) : "");
                Bitmap picture = faces.empty() ? renderer->renderImage({full, W, H, 7})
                                               : renderer->renderPortrait({faces, full, "", 7, 0, W, H});
                // A fresh tile on every pass: the vector shares a Mat's pixels rather than copying
                // them, so a reused one would show the last picture everywhere.
                cv::Mat tile(H + label, W, CV_8UC3, cv::Scalar(255, 255, 255));
                // Copies into a view of the tile's top part, so the picture has to be exactly W ×
                // H with three 8-bit channels; the 22 rows below stay white for the name.
                asMat(picture).copyTo(tile(cv::Rect(0, 0, W, H)));
                std::string name = (s ? std::string(cloud::artStyles[s - 1].name) : std::string("no style")) +
                                   " / " + (renderer == &sketch ? "old" : "new");
                cv::putText(tile, name, {4, H + 16}, cv::FONT_HERSHEY_SIMPLEX, 0.45, {0, 0, 0}, 1,
                            cv::LINE_AA);
                tiles.push_back(tile);
            }
            cv::Mat row;
            cv::hconcat(tiles, row);
            rows.push_back(row);
        }
    }
    cv::Mat sheet;
    // Stacking needs rows of equal width, which holds because each has the same number of tiles,
    // all W wide.
    cv::vconcat(rows, sheet);
    return cv::imwrite(argv[1], sheet) ? 0 : 1;
}
