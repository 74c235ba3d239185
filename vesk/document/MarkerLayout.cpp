/*
 * Recomputes marker positions for an edit by working on half-open frame ranges. Removal and crop
 * build a new list through one shared helper, leaving their input untouched, whereas fitting to a
 * length changes the list in place. Markers of zero or negative length are treated as points by
 * removal and crop, and range ends saturate at the largest 64-bit value.
 */
#include "vesk/document/MarkerLayout.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vesk::markerlayout {
namespace {

constexpr Int64 kLargest = std::numeric_limits<Int64>::max();

// The end of [begin, begin + length), saturated rather than wrapping round for crafted values.
Int64 endOf(Int64 begin, Int64 length) {
    if (length <= 0) return begin;
    // Comparing with the remaining room avoids the overflow that begin + length could cause;
    // length is positive here, so the subtraction itself cannot overflow.
    return begin > kLargest - length ? kLargest : begin + length;
}

bool isRegion(const Marker& marker) {
    return marker.length > 0;
}

// The list in its order, each marker as `place` puts it; those it answers nothing for go.
template <typename Place> std::vector<Marker> rebuilt(const std::vector<Marker>& markers, Place place) {
    // Each marker is passed on as a copy, so fields that `place` leaves alone carry over.
    std::vector<Marker> result;
    result.reserve(markers.size());
    for (const Marker& marker : markers)
        if (std::optional<Marker> placed = place(marker)) result.push_back(std::move(*placed));
    return result;
}

} // namespace

std::vector<Marker> afterRemoval(const std::vector<Marker>& markers, Int64 begin, Int64 length) {
    const Int64 removedEnd = endOf(begin, length);
    // Measured from the saturated end, so markers shift by the frames the range really spans, not
    // by an oversized `length`.
    const Int64 removed = removedEnd - begin;
    return rebuilt(markers, [&](Marker marker) -> std::optional<Marker> {
        const Int64 start = marker.location;
        if (!isRegion(marker)) {
            if (start >= begin && start <= removedEnd) return std::nullopt;
            if (start > removedEnd) marker.location = start - removed;
            return marker;
        }
        const Int64 end = endOf(start, marker.length);
        // Ranges that do not meet give a negative difference, hence the floor of 0. Removing [100,
        // 150) from a region [120, 200) gives an overlap of 30, so it becomes location 100, length
        // 50.
        const Int64 overlap = std::max<Int64>(0, std::min(end, removedEnd) - std::max(start, begin));
        if (overlap == end - start) return std::nullopt; // all its audio is gone
        if (start >= removedEnd)
            marker.location = start - removed;
        else if (start > begin)
            marker.location = begin;
        // A region that starts before the range keeps its location and only shrinks: [50, 200)
        // less [100, 150) stays at 50 with length 100.
        marker.length = (end - start) - overlap;
        return marker;
    });
}

std::vector<Marker> afterCrop(const std::vector<Marker>& markers, Int64 begin, Int64 length) {
    const Int64 keptEnd = endOf(begin, length);
    return rebuilt(markers, [&](Marker marker) -> std::optional<Marker> {
        const Int64 start = marker.location;
        if (!isRegion(marker)) {
            if (start < begin || start > keptEnd) return std::nullopt;
            marker.location = start - begin;
            return marker;
        }
        // Intersects the region with the kept range, then shifts it to the new origin. Keeping
        // [100, 150) turns [120, 200) into location 20, length 30.
        const Int64 from = std::max(start, begin);
        const Int64 to = std::min(endOf(start, marker.length), keptEnd);
        if (to <= from) return std::nullopt; // none of its audio is kept
        marker.location = from - begin;
        marker.length = to - from;
        return marker;
    });
}

size_t fitToLength(std::vector<Marker>& markers, Int64 documentLength) {
    const Int64 length = std::max<Int64>(0, documentLength);
    size_t changed = 0;
    for (Marker& marker : markers) {
        const Int64 location = std::clamp<Int64>(marker.location, 0, length);
        // The old location gives the end, so a region at -10 of length 30 becomes 0 to 20. Using
        // the clamped location as lower bound keeps the length from going negative.
        const Int64 end = std::clamp<Int64>(endOf(marker.location, marker.length), location, length);
        if (location == marker.location && end - location == marker.length) continue;
        marker.location = location;
        marker.length = end - location;
        ++changed;
    }
    return changed;
}

bool fitsLength(const std::vector<Marker>& markers, Int64 documentLength) {
    // The location is checked before the subtraction, which then cannot overflow as a sum of
    // location and length could. An empty list fits.
    return std::all_of(markers.begin(), markers.end(), [&](const Marker& marker) {
        return marker.location >= 0 && marker.length >= 0 && marker.location <= documentLength &&
               marker.length <= documentLength - marker.location;
    });
}

} // namespace vesk::markerlayout
