/*
 * Narrows a visible range to the piece around a frame, cut at the nearest markers inside that
 * range. Markers are first filtered and put in ascending order, then the counts none, one, two and
 * more are handled apart; where no marker bounds a side, the visible range's own edge does.
 */
#include "morva/project/VisibleRangeBetweenMarkers.h"

#include <algorithm>
#include <optional>

namespace morva {

using vesk::Int64;
using vesk::Range;

Range visibleRangeBetweenMarkers(const Range& visible, std::vector<vesk::Marker> markers, Int64 frame) {
    const Int64 visibleEnd = visible.end();
    std::erase_if(markers, [&](const vesk::Marker& marker) {
        return marker.location < visible.begin() || marker.location > visibleEnd;
    });
    std::stable_sort(markers.begin(), markers.end(),
                     [](const vesk::Marker& a, const vesk::Marker& b) { return a.location < b.location; });
    // Turns two positions into a start and a length: 200 and 500 give Range(200, 300).
    const auto between = [](Int64 first, Int64 second) { return Range(first, second - first); };

    if (markers.empty()) return visible;
    if (markers.size() == 1) {
        const Int64 m = markers[0].location;
        return frame < m ? between(visible.begin(), m) : between(m, visibleEnd);
    }
    if (markers.size() == 2) {
        const Int64 m1 = markers[0].location;
        const Int64 m2 = markers[1].location;
        if (m2 <= frame) return between(m2, visibleEnd);
        if (m1 >= frame) return between(visible.begin(), m1);
        return between(m1, m2);
    }
    // The first marker found wins on equal distance: ascending order makes that the leftmost.
    std::optional<Int64> before;
    std::optional<Int64> after;
    for (const auto& marker : markers) {
        if (marker.location <= frame && (!before || frame - marker.location < frame - *before))
            before = marker.location;
        if (marker.location >= frame && (!after || marker.location - frame < *after - frame))
            after = marker.location;
    }
    if (before && after) return between(*before, *after);
    if (after) return between(visible.begin(), *after);
    // With markers left, each lies at, before or after the frame, so one of the two is set, and
    // here that is before.
    return between(*before, visibleEnd);
}

} // namespace morva
