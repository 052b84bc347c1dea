/*
 * Plain value types for places, sizes and grid positions, compared member by member, plus corner
 * flags.
 */
#pragma once

namespace kit {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
};

// Corners of a view, combinable as a set.
enum Corner : unsigned {
    TopLeft = 1,
    TopRight = 2,
    BottomLeft = 4,
    BottomRight = 8,
    // 1 + 2 + 4 + 8, every corner bit set.
    AllCorners = 15,
};

struct IndexPath {
    int section = 0;
    int item = 0;
    bool operator==(const IndexPath&) const = default;
    // Section decides first, then item: {0, 9} sorts before {1, 0}.
    auto operator<=>(const IndexPath&) const = default;
};

} // namespace kit
