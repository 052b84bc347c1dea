/*
 * Computes the rectangles of a list's headers and items, and finds them again by position or by
 * index. A single pass in layoutFlow moves a running offset along the scroll direction and appends
 * entries ordered by section and item, a header counting as item -1. Both range and entryOf are
 * binary searches that rely on this order, so entries must not be rearranged afterwards.
 */
#include "Shell/FlowLayout.h"

#include <algorithm>

namespace shell {

FlowLayoutResult layoutFlow(const FlowLayoutSpec& spec, const std::vector<FlowSection>& sections) {
    FlowLayoutResult result;
    // Work along the scroll direction ("main") and across it ("cross"), then map back.
    const bool h = spec.horizontal;
    const double crossSize = h ? spec.height : spec.width;
    const double mainInsetStart = h ? spec.insetLeft : spec.insetTop;
    const double mainInsetEnd = h ? spec.insetRight : spec.insetBottom;
    const double crossInsetStart = h ? spec.insetTop : spec.insetLeft;
    const double crossInsetEnd = h ? spec.insetBottom : spec.insetRight;
    // Insets larger than the list leave no room rather than a negative one.
    const double available = std::max(0.0, crossSize - crossInsetStart - crossInsetEnd);
    // Absorbs rounding, so items that fill the line exactly are not pushed to the next: in doubles
    // 0.1 + 0.2 is slightly more than 0.3.
    constexpr double slack = 1e-6;

    auto place = [&](int section, int item, double main, double cross, double mainExtent, double crossExtent,
                     double lineStart, double lineEnd) {
        FlowEntry entry;
        entry.section = section;
        entry.item = item;
        entry.x = h ? main : cross;
        entry.y = h ? cross : main;
        entry.width = h ? mainExtent : crossExtent;
        entry.height = h ? crossExtent : mainExtent;
        entry.lineStart = lineStart;
        entry.lineEnd = lineEnd;
        result.entries.push_back(entry);
    };

    double main = 0;
    std::size_t total = 0;
    for (const auto& section : sections)
        total += section.itemSizes.size() + (section.headerExtent > 0 ? 1 : 0);
    result.entries.reserve(total);

    for (int s = 0; s < static_cast<int>(sections.size()); ++s) {
        const auto& section = sections[static_cast<std::size_t>(s)];
        if (section.headerExtent > 0) {
            // A header spans the whole cross size, ignoring the insets.
            place(s, -1, main, 0, section.headerExtent, crossSize, main, main + section.headerExtent);
            main += section.headerExtent;
        }
        main += mainInsetStart;
        const auto& sizes = section.itemSizes;
        auto mainOf = [&](std::size_t i) { return h ? sizes[i].first : sizes[i].second; };
        auto crossOf = [&](std::size_t i) {
            // Table rows ignore the item's own cross size and take all the room between the
            // insets.
            return spec.table ? available : (h ? sizes[i].second : sizes[i].first);
        };
        // Negative until this section has had a full line of several items; spacing is not carried
        // over between sections.
        double fullLineSpacing = -1;
        std::size_t i = 0;
        while (i < sizes.size()) {
            // The first item is taken even when it is wider than the room, so each turn places at
            // least one and the loop ends.
            double used = crossOf(i);
            std::size_t j = i + 1;
            if (!spec.table)
                while (j < sizes.size() && used + spec.interitemSpacing + crossOf(j) <= available + slack) {
                    used += spec.interitemSpacing + crossOf(j);
                    ++j;
                }
            const std::size_t count = j - i;
            // "Full" means that items remain for another line, not that no room is left.
            const bool full = j < sizes.size();
            double spacing = spec.interitemSpacing;
            if (count > 1) {
                // A full line shares its spare room; the last line keeps the columns of the others.
                if (full) {
                    // With 340 of room, items of 100 and a spacing of 10, three items use 320; the
                    // spare 20 over two gaps makes each gap 20, placing them at 0, 120 and 240. A
                    // last line of two then also sits at 0 and 120.
                    spacing += (available - used) / static_cast<double>(count - 1);
                    fullLineSpacing = spacing;
                } else if (fullLineSpacing >= 0) {
                    spacing = fullLineSpacing;
                }
            }
            double lineExtent = 0;
            for (std::size_t k = i; k < j; ++k)
                lineExtent = std::max(lineExtent, mainOf(k));
            double cross = crossInsetStart;
            for (std::size_t k = i; k < j; ++k) {
                // Smaller items are centred in their line: 40 in a line of 60 starts 10 further
                // on. Each still carries the whole line's extent, which range searches.
                place(s, static_cast<int>(k), main + (lineExtent - mainOf(k)) / 2, cross, mainOf(k),
                      crossOf(k), main, main + lineExtent);
                cross += crossOf(k) + spacing;
            }
            main += lineExtent;
            if (j < sizes.size()) main += spec.lineSpacing;
            i = j;
        }
        // A section without items still takes up both insets.
        main += mainInsetEnd;
    }
    if (!h) main += spec.contentInsetBottom;
    result.contentWidth = h ? main : spec.width;
    result.contentHeight = h ? spec.height : main;
    return result;
}

std::pair<int, int> FlowLayoutResult::range(double start, double end) const {
    auto first = std::partition_point(entries.begin(), entries.end(),
                                      [&](const FlowEntry& entry) { return entry.lineEnd <= start; });
    auto last = std::partition_point(first, entries.end(),
                                     [&](const FlowEntry& entry) { return entry.lineStart < end; });
    return {static_cast<int>(first - entries.begin()), static_cast<int>(last - entries.begin())};
}

int FlowLayoutResult::entryOf(int section, int item) const {
    // Item -1 sorts before item 0, so asking for it finds the section's header.
    auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(section, item),
                               [](const FlowEntry& entry, const std::pair<int, int>& key) {
                                   return std::make_pair(entry.section, entry.item) < key;
                               });
    if (it == entries.end() || it->section != section || it->item != item) return -1;
    return static_cast<int>(it - entries.begin());
}

} // namespace shell
