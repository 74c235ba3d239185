// The stretch of the visible range that a frame lies in, bounded by the markers inside the
// visible range (both ends included; only marker locations count).
#pragma once

#include "vesk/foundation/Types.h"

#include <vector>

namespace morva {

vesk::Range visibleRangeBetweenMarkers(const vesk::Range& visible, std::vector<vesk::Marker> markers,
                                       vesk::Int64 frame);

} // namespace morva
