#pragma once
// The selection being dragged in the waveform view, as frames; the view owns it. Main thread.

#include "vesk/foundation/Types.h"

#include <vector>

struct ZBWaveViewSelectionData {
    vesk::Int64 selectionStart = 0;
    // Where the pointer is now; may lie before selectionStart.
    vesk::Int64 selectionEnd = 0;
    bool selectingOverAllChannels = false;
    // The covered channels when selectingOverAllChannels is off.
    std::vector<vesk::Int64> validForChannels;

    // The dragged span from its smaller end, on all channels or on the listed ones.
    vesk::Selection to_selection() const;
};
