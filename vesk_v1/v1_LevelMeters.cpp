/*
 * Reduces a block of samples to one level and one peak per channel, which measure() overwrites and
 * level() and peak() load from separate atomics, so a reader may get the two from different
 * blocks.
 */
#include "vesk_v1/v1_LevelMeters.h"

#include <algorithm>
#include <cmath>

namespace v1_vesk {

void LevelMeters::reset() {
    for (auto& level : m_levels)
        level.store(0.0f);
    for (auto& peak : m_peaks)
        peak.store(0.0f);
}

void LevelMeters::measure(Int32 channel, const float* samples, Int64 frames) {
    if (channel < 0 || channel >= kMaxChannels || frames <= 0) return;
    float sum = 0.0f;
    float peak = 0.0f;
    for (Int64 i = 0; i < frames; ++i) {
        sum += samples[i] * samples[i];
        // A NaN sample compares false here and leaves the peak alone, but it spoils the sum, so
        // the level becomes 0.
        peak = std::max(peak, std::fabs(samples[i]));
    }
    // Twice the root mean square: four samples of 0.5 sum to 1.0, divided by 4 x 0.25, giving 1.0.
    const float level = std::sqrt(sum / (static_cast<float>(frames) * 0.25f));
    // Relaxed: lone values for display; nothing else is published with them.
    m_levels[static_cast<size_t>(channel)].store(std::isnan(level) ? 0.0f : level, std::memory_order_relaxed);
    m_peaks[static_cast<size_t>(channel)].store(std::isnan(peak) ? 0.0f : peak, std::memory_order_relaxed);
}

float LevelMeters::level(Int32 channel) const {
    if (channel < 0 || channel >= kMaxChannels) return 0.0f;
    return m_levels[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
}

float LevelMeters::peak(Int32 channel) const {
    if (channel < 0 || channel >= kMaxChannels) return 0.0f;
    return m_peaks[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
}

} // namespace v1_vesk
