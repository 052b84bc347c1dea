#pragma once

// Inside the generation library only: the drawing steps of SketchRenderer, shared with the
// portrait and video paths.
#include "Server/generation/ParsedPrompt.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string_view>

namespace server::sketch {

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : int(next() % std::uint64_t(n)); }

  private:
    std::uint64_t state_;
};

struct Palette {
    cv::Scalar skyTop, skyBottom, ground, ink;
    cv::Scalar accents[4];
    double hue = 0; // degrees
};

// The scene the words describe, untreated. `skipFigures` leaves out people and animals (the
// portrait path puts the user there instead).
void paintScene(cv::Mat& canvas, const ParsedPrompt& prompt, std::uint64_t seed, bool skipFigures = false);
// The treatment's look, in place.
void applyStyle(cv::Mat& canvas, cloud::ArtTreatment treatment, std::uint64_t seed);
// The small "not AI" note at the bottom (the sketch renderer's own by default), in the right
// corner or, where screens may crop the sides of a picture to fill a tile, in the middle.
void drawCaption(cv::Mat& canvas, std::string_view text = {}, bool centred = false);

} // namespace server::sketch
