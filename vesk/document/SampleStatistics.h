// Minimum, maximum and largest magnitude of a run of samples, for waveform and overview buckets.
// Stateless; any thread.
#pragma once

#include "vesk/foundation/Types.h"

#include <cmath>
#include <cstddef>

namespace vesk::stats {

// Eight independent lanes keep the loops free of a serial dependency, so the compiler turns them
// into vector minimum and maximum without reordering a single comparison chain.
inline constexpr size_t kLanes = 8;

inline Peak minMax(const float* samples, size_t count) {
    if (count == 0) return {};
    float lo[kLanes], hi[kLanes];
    for (size_t lane = 0; lane < kLanes; ++lane)
        lo[lane] = hi[lane] = samples[0];
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const float s = samples[i + lane];
            lo[lane] = s < lo[lane] ? s : lo[lane];
            hi[lane] = s > hi[lane] ? s : hi[lane];
        }
    for (; i < count; ++i) {
        lo[0] = samples[i] < lo[0] ? samples[i] : lo[0];
        hi[0] = samples[i] > hi[0] ? samples[i] : hi[0];
    }
    Peak peak{lo[0], hi[0]};
    for (size_t lane = 1; lane < kLanes; ++lane) {
        peak.min = lo[lane] < peak.min ? lo[lane] : peak.min;
        peak.max = hi[lane] > peak.max ? hi[lane] : peak.max;
    }
    return peak;
}

inline float maxMagnitude(const float* samples, size_t count) {
    float top[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const float s = std::fabs(samples[i + lane]);
            top[lane] = s > top[lane] ? s : top[lane];
        }
    for (; i < count; ++i) {
        const float s = std::fabs(samples[i]);
        top[0] = s > top[0] ? s : top[0];
    }
    float result = top[0];
    for (size_t lane = 1; lane < kLanes; ++lane)
        result = top[lane] > result ? top[lane] : result;
    return result;
}

} // namespace vesk::stats
