/*
 * Walks the silences once, in input order, and writes what the mode makes of each; inverting
 * carries the end of one silence over to the next, so it needs them sorted.
 */
#include "morva/panels/SilenceRangeTransform.h"

std::vector<vesk::Range> transformedSilences(const std::vector<vesk::Range>& silences, int32_t mode) {
    std::vector<vesk::Range> ranges;
    ranges.reserve(silences.size());
    vesk::Int64 previousEnd = 0;
    for (const vesk::Range& silence : silences) {
        const vesk::Int64 begin = silence.begin(), length = silence.length();
        switch (mode) {
        case kSilenceModeInvert:
            // Nothing before a silence at the very start, nothing after the last one.
            if (begin != 0) ranges.emplace_back(previousEnd, begin - previousEnd);
            previousEnd = begin + length;
            break;
        case kSilenceModeDrop:
            // A zero-length range marks the middle, with the half rounded down: begin 100 and
            // length 5 give 102.
            ranges.emplace_back(begin + length / 2, 0);
            break;
        default:
            ranges.emplace_back(begin, length);
            break;
        }
    }
    return ranges;
}
