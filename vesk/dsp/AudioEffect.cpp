/*
 * Rewrites the chunk's samples where they lie and never resizes a list, so a chunk keeps its shape
 * even when a channel swap is refused.
 */
#include "vesk/dsp/AudioEffect.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace vesk::effects {

bool Gain::process(SampleChunk& chunk) {
    const float gain = m_gain.load(std::memory_order_relaxed);
    for (auto& list : chunk)
        for (float& sample : list)
            sample *= gain;
    return true;
}

void Gain::setGain(float gain) {
    // The argument order matters: std::max gives its first value when the comparison fails, so a
    // NaN gain is stored as 0, just as -0.5 is.
    m_gain.store(std::max(0.0f, gain), std::memory_order_relaxed);
}

bool Mute::process(SampleChunk& chunk) {
    for (auto& list : chunk)
        std::fill(list.begin(), list.end(), 0.0f);
    return true;
}

bool SwapChannels::process(SampleChunk& chunk) {
    if (chunk.size() == 1) return true;
    if (chunk.size() != 2 || chunk[0].size() != chunk[1].size()) return false;
    // Element-wise, so the lists keep their own storage (no allocation on the render thread).
    std::swap_ranges(chunk[0].begin(), chunk[0].end(), chunk[1].begin());
    return true;
}

bool InvertSamples::process(SampleChunk& chunk) {
    for (auto& list : chunk)
        for (float& sample : list)
            sample = std::bit_cast<float>(std::bit_cast<uint32_t>(sample) ^ 0x80000000u);
    return true;
}

} // namespace vesk::effects
