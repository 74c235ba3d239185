// The same frames of a range on other channels.
#pragma once

#include "vesk/foundation/Types.h"

#include <algorithm>

namespace morva {

inline vesk::Range onChannel(vesk::Range range, vesk::Int64 channel) {
    range.m_validForAllChanels = false;
    range.m_validChannels = {channel};
    return range;
}

inline vesk::Range onAllChannels(vesk::Range range) {
    range.m_validForAllChanels = true;
    range.m_validChannels.clear();
    return range;
}

// True also for a channel list that names every channel of the document.
inline bool coversAllChannels(const vesk::Range& range, vesk::Int64 channelCount) {
    if (range.m_validForAllChanels) return true;
    for (vesk::Int64 channel = 0; channel < channelCount; ++channel)
        if (std::find(range.m_validChannels.begin(), range.m_validChannels.end(), channel) ==
            range.m_validChannels.end())
            return false;
    return true;
}

} // namespace morva
