// Where the kit's flow layout puts items: the arithmetic behind every KList.

#include "Shell/FlowLayout.h"

#include <array>
#include <gtest/gtest.h>

namespace {

using shell::FlowLayoutSpec;
using shell::FlowSection;
using shell::layoutFlow;

struct Place {
    int section, item;
    double x, y, width, height;
};

struct Case {
    const char* what;
    FlowLayoutSpec spec;
    std::vector<FlowSection> sections;
    std::vector<Place> expected;
    double contentWidth, contentHeight;
};

FlowSection items(int count, double width, double height, double header = 0) {
    return {header, std::vector<std::pair<double, double>>(static_cast<std::size_t>(count), {width, height})};
}

TEST(FlowLayout, PlacesItemsAsTheKitLayoutDescribes) {
    // The selection grid: three 0.316-wide squares a row share the spare room; the last row keeps
    // the columns of the full ones.
    FlowLayoutSpec grid;
    grid.width = 300;
    grid.height = 600;
    grid.lineSpacing = 10;

    FlowLayoutSpec strip; // a horizontal strip with side insets and spacing, items as high as the strip
    strip.horizontal = true;
    strip.width = 390;
    strip.height = 150;
    strip.insetLeft = strip.insetRight = 16;
    strip.lineSpacing = 6;

    FlowLayoutSpec table; // rows as wide as the list; a header before its section's insets
    table.table = true;
    table.width = 390;
    table.height = 800;
    table.insetTop = 8;
    table.contentInsetBottom = 20;

    const std::array cases{
        Case{"grid",
             grid,
             {items(5, 94.8, 94.8)},
             {{0, 0, 0, 0, 94.8, 94.8},
              {0, 1, 102.6, 0, 94.8, 94.8},
              {0, 2, 205.2, 0, 94.8, 94.8},
              {0, 3, 0, 104.8, 94.8, 94.8},
              {0, 4, 102.6, 104.8, 94.8, 94.8}},
             300,
             199.6},
        Case{"strip",
             strip,
             {items(4, 100, 150)},
             {{0, 0, 16, 0, 100, 150}, {0, 1, 122, 0, 100, 150}, {0, 3, 334, 0, 100, 150}},
             16 + 4 * 100 + 3 * 6 + 16,
             150},
        Case{"table",
             table,
             {items(2, 0, 50), items(1, 0, 418, 30)},
             {{0, 0, 0, 8, 390, 50},
              {0, 1, 0, 58, 390, 50},
              {1, -1, 0, 108, 390, 30},
              {1, 0, 0, 146, 390, 418}},
             390,
             108 + 30 + 8 + 418 + 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = layoutFlow(c.spec, c.sections);
        EXPECT_NEAR(result.contentWidth, c.contentWidth, 1e-6);
        EXPECT_NEAR(result.contentHeight, c.contentHeight, 1e-6);
        for (const auto& place : c.expected) {
            int entry = result.entryOf(place.section, place.item);
            ASSERT_GE(entry, 0) << place.section << "." << place.item;
            const auto& got = result.entries[static_cast<std::size_t>(entry)];
            EXPECT_NEAR(got.x, place.x, 1e-6) << place.section << "." << place.item;
            EXPECT_NEAR(got.y, place.y, 1e-6) << place.section << "." << place.item;
            EXPECT_NEAR(got.width, place.width, 1e-6);
            EXPECT_NEAR(got.height, place.height, 1e-6);
        }
    }
}

TEST(FlowLayout, TheWindowHoldsTheLinesThatMeetTheVisibleArea) {
    FlowLayoutSpec strip;
    strip.horizontal = true;
    strip.width = 390;
    strip.height = 100;
    strip.lineSpacing = 10;
    auto result = layoutFlow(strip, {items(1000, 90, 100)});
    // Items 90 wide every 100 points: [185, 585) meets items 1 to 5, [195, 585) items 2 to 5.
    EXPECT_EQ(result.range(185, 585), std::make_pair(1, 6));
    EXPECT_EQ(result.range(195, 585), std::make_pair(2, 6));
    EXPECT_EQ(result.range(-500, 0), std::make_pair(0, 0));
    EXPECT_EQ(result.range(99980, 100500), std::make_pair(999, 1000));
    EXPECT_EQ(result.entryOf(0, 1000), -1);
}

} // namespace
