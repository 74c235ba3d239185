// Fresh marker ids for markers joining a list, each issued in constant time, so merging a long list
// of markers into another stays linear. Owned by the one edit that merges; one thread.
#pragma once

#include "vesk/foundation/Types.h"

#include <unordered_set>
#include <vector>

namespace vesk {

class MarkerIDIssuer {
public:
    // Starts from the ids the list already holds.
    explicit MarkerIDIssuer(const std::vector<Marker>& markers);

    bool isTaken(Int64 id) const { return m_taken.contains(id); }
    // Records an id kept by a marker joining the list.
    void take(Int64 id);
    // The highest id plus one, never below 1; once the top id is taken, the smallest free one.
    // Recorded as taken.
    Int64 issue();

private:
    std::unordered_set<Int64> m_taken;
    Int64 m_highest = 0;
    Int64 m_smallestFreeCandidate = 1;
};

} // namespace vesk
