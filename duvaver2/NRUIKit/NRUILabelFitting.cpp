/*
 * Chooses labels greedily: each group is tested against the rectangles kept so far and either
 * joins them whole or is taken back whole. Single labels run through the same loop as groups of
 * one.
 */
#include "duvaver2/NRUIKit/NRUILabelFitting.h"

std::vector<bool> NRUILabelsThatFit(std::span<const QRectF> rects, std::span<const size_t> priority,
                                    double gap) {
    std::vector<std::vector<size_t>> groups;
    groups.reserve(priority.size());
    for (const size_t index : priority)
        groups.push_back({index});
    return NRUILabelGroupsThatFit(rects, groups, gap);
}

std::vector<bool> NRUILabelGroupsThatFit(std::span<const QRectF> rects,
                                         std::span<const std::vector<size_t>> groups, double gap) {
    std::vector<bool> shown(rects.size(), false);
    std::vector<QRectF> kept;
    const double margin = gap / 2;
    // Half the gap on each side of both rectangles adds up to the gap: with gap 4, spans 0 to 10
    // and 13 to 20 widen to overlap, while one starting at 14 only touches and fits.
    const auto roomOf = [margin](const QRectF& rect) {
        return rect.adjusted(-margin, -margin, margin, margin);
    };
    for (const std::vector<size_t>& group : groups) {
        const size_t before = kept.size();
        bool fits = true;
        for (const size_t index : group) {
            if (index >= rects.size() || shown[index]) continue;
            const QRectF room = roomOf(rects[index]);
            for (const QRectF& other : kept)
                fits = fits && !room.intersects(roomOf(other));
            // Added even when it does not fit, so later labels of the group are tested against it;
            // the resize below removes it again.
            kept.push_back(rects[index]);
        }
        if (!fits && before > 0) {
            kept.resize(before);
            continue;
        }
        for (const size_t index : group)
            if (index < rects.size()) shown[index] = true;
    }
    return shown;
}
