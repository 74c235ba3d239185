#pragma once
// The peak-level pyramid the waveform view draws long ranges from: levels of increasing detail,
// each one list of peaks per channel over the whole document. Made once by the controller and then
// never changed, so the controller, the peak cache and the view share one immutable object and any
// thread may read it.

#include "vesk/foundation/Types.h"

#include <memory>
#include <vector>

// One level: per channel, the peaks over the whole document.
using ZBPeakLevel = std::vector<std::vector<vesk::Peak>>;
// Levels in the order the controller gives them.
using ZBPeakPyramid = std::vector<ZBPeakLevel>;
using ZBSharedPeakPyramid = std::shared_ptr<const ZBPeakPyramid>;
