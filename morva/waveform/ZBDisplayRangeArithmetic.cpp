/*
 * Works out a new visible range by zooming, shifting or centring, and keeps no state. magnifyRange
 * holds the begin still and may end past the document; moveDisplayRange, which the centring also
 * goes through, brings such a range back.
 */
#include "morva/waveform/ZBDisplayRangeArithmetic.h"

#include <algorithm>
#include <cmath>

namespace zbdisplay {

namespace {
constexpr vesk::Int64 kShortestVisibleLength = 6;
}

vesk::Range magnifyRange(const vesk::Range& range, float factor, vesk::Int64 documentLength) {
    const double zoomed = (1.0 - static_cast<double>(factor)) * static_cast<double>(range.length());
    // Rounding follows the zoom's direction: 10 frames at factor 0.25 give 7.5 and become 7, at
    // -0.25 they give 12.5 and become 13.
    auto length = static_cast<vesk::Int64>(factor > 0.0f ? std::floor(zoomed) : std::ceil(zoomed));
    length = std::max(length, kShortestVisibleLength);
    if (length < documentLength) return vesk::Range(range.begin(), length);
    return vesk::Range(0, documentLength);
}

vesk::Range moveDisplayRange(const vesk::Range& range, double shift, vesk::Int64 documentLength) {
    double start = static_cast<double>(range.begin()) + shift;
    double end = static_cast<double>(range.end()) + shift;
    const auto documentEnd = static_cast<double>(documentLength);
    // The end is corrected before the start, so the start wins: 0 to 1200 in 1000 frames becomes
    // -200 to 1000 here, then 0 to 1200 below.
    if (end > documentEnd) {
        start -= end - documentEnd;
        end = documentEnd;
    }
    if (start < 0.0) {
        end -= start;
        start = 0.0;
    }
    return vesk::Range(static_cast<vesk::Int64>(start), static_cast<vesk::Int64>(end - start));
}

vesk::Range moveDisplayRangeToCenter(const vesk::Range& range, double centre, vesk::Int64 documentLength) {
    const double middle = static_cast<double>(range.begin()) + static_cast<double>(range.length()) * 0.5;
    return moveDisplayRange(range, centre - middle, documentLength);
}

float magnification(vesk::Int64 representedLength, vesk::Int64 documentLength) {
    // This also catches an empty document before the division.
    if (representedLength >= documentLength) return 1.0f;
    return std::min(1.0f, static_cast<float>(representedLength) / static_cast<float>(documentLength));
}

} // namespace zbdisplay
