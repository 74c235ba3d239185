// The older devices' meters: level and peak per channel of the latest block. One audio-side
// thread measures, any thread reads without a lock.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <array>
#include <atomic>

namespace v1_vesk {

class LevelMeters {
public:
    static constexpr Int32 kMaxChannels = 32;

    void reset();
    // Level = sqrt(sum of x^2 / (frames x 0.25)), peak = max |x|; each 0 when it is NaN.
    void measure(Int32 channel, const float* samples, Int64 frames);
    // 0 for a channel outside the meters.
    float level(Int32 channel) const;
    float peak(Int32 channel) const;

private:
    std::array<std::atomic<float>, kMaxChannels> m_levels{};
    std::array<std::atomic<float>, kMaxChannels> m_peaks{};
};

} // namespace v1_vesk
