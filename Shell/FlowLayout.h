#pragma once

#include <utility>
#include <vector>

namespace shell {

// Where a list's items and section headers sit, laid out the way the kit's flow layout describes:
// lines of items along the scroll direction, insets around each section, a header before a
// section's insets, the spare room of a full line shared between its items. Pure arithmetic, so
// the list model can ask it again whenever the data or the list's size changes.
struct FlowLayoutSpec {
    bool horizontal = false;
    bool table = false; // one row per line, as wide as the list
    double insetTop = 0, insetLeft = 0, insetBottom = 0, insetRight = 0;
    double lineSpacing = 0;      // between lines (rows, or columns when horizontal)
    double interitemSpacing = 0; // between the items of a line
    double contentInsetBottom = 0;
    double width = 0, height = 0; // the list's own size
};

struct FlowSection {
    double headerExtent = 0;                          // 0: no header
    std::vector<std::pair<double, double>> itemSizes; // width, height
};

struct FlowEntry {
    int section = 0;
    int item = 0; // -1: the section's header
    double x = 0, y = 0, width = 0, height = 0;
    // The extent of the entry's line along the scroll direction (lines never overlap).
    double lineStart = 0, lineEnd = 0;
};

struct FlowLayoutResult {
    std::vector<FlowEntry> entries; // in order: header, then items, section by section
    double contentWidth = 0, contentHeight = 0;

    // The entries [first, last) whose lines meet [start, end) along the scroll direction.
    [[nodiscard]] std::pair<int, int> range(double start, double end) const;
    // The entry of an item; -1 when there is none.
    [[nodiscard]] int entryOf(int section, int item) const;
};

[[nodiscard]] FlowLayoutResult layoutFlow(const FlowLayoutSpec& spec,
                                          const std::vector<FlowSection>& sections);

} // namespace shell
