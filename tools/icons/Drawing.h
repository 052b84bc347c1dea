#pragma once

#include <QImage>

#include <vector>

class QPainter;

namespace icons {

// Pixels per point: the pictures are drawn for the sharpest phone screens and scaled down elsewhere.
constexpr double pixelsPerPoint = 3.0;

// One picture of the asset catalogue: its name (the file is name + ".png"), its size in points and
// how it is drawn, in points, from the top left.
struct Picture {
    const char* name;
    double width;
    double height;
    void (*draw)(QPainter&);
};

// Every picture, in a stable order.
[[nodiscard]] const std::vector<Picture>& pictures();

// The picture drawn at pixelsPerPoint, on a transparent background (ARGB32, not premultiplied).
[[nodiscard]] QImage render(const Picture& picture);

// The application icon, square, `pixels` wide (the desktop's icon theme sizes: 16 … 512).
[[nodiscard]] QImage renderApplicationIcon(int pixels);

} // namespace icons
