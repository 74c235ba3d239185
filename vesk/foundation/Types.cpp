/*
 * Out-of-line members of the value types: a format's label, and a range's bounds and channels.
 */
#include "vesk/foundation/Types.h"

#include "vesk/foundation/Log.h"

#include <algorithm>
#include <utility>

namespace vesk {

std::string AudioFormat::to_string() const {
    return std::to_string(static_cast<long long>(sampleRate)) + "khz/" + std::to_string(bytePerSample * 8) +
           "bit/" + std::to_string(channelCount) + "ch";
}

void Range::setBeginEnd(Int64 begin, Int64 end) {
    if (end < begin) {
        VESK_WARN("begin > end!!!");
        std::swap(begin, end);
    }
    // Ends given as (10, 4) are swapped first, so they store begin 4 and length 6, never a
    // negative length.
    m_begin = begin;
    m_length = end - begin;
}

std::vector<Int64> Range::validChannels(const AudioFormat& format) const {
    if (!m_validForAllChanels) return m_validChannels;
    // A negative channel count gives an empty list; cast unclamped, it would ask for a huge one.
    std::vector<Int64> channels(static_cast<size_t>(std::max<Int32>(format.channelCount, 0)));
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = static_cast<Int64>(i);
    return channels;
}

} // namespace vesk
