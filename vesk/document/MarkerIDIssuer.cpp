#include "vesk/document/MarkerIDIssuer.h"

#include <algorithm>
#include <limits>

namespace vesk {

MarkerIDIssuer::MarkerIDIssuer(const std::vector<Marker>& markers) {
    m_taken.reserve(markers.size());
    for (const auto& marker : markers)
        take(marker.ID);
}

void MarkerIDIssuer::take(Int64 id) {
    m_taken.insert(id);
    m_highest = std::max(m_highest, id);
}

Int64 MarkerIDIssuer::issue() {
    Int64 id = 0;
    if (m_highest < std::numeric_limits<Int64>::max()) {
        id = m_highest + 1;
    } else {
        // Ids are only ever added, so the search never has to look below where it last stopped.
        while (isTaken(m_smallestFreeCandidate))
            ++m_smallestFreeCandidate;
        id = m_smallestFreeCandidate;
    }
    take(id);
    return id;
}

} // namespace vesk
