// Minimum, maximum and largest magnitude of a run of samples, for waveform and overview buckets.
// Stateless; any thread.
#pragma once

#include "vesk/foundation/Types.h"

#include <cstddef>

namespace vesk::stats {

// Both scan in eight lanes (sample i goes to lane i % 8, the tail to lane 0) and then fold the
// lanes in order, each step keeping the earlier value unless the new one is strictly beyond it:
// a NaN never wins unless it comes first. Where the processor has AVX2 the lanes are one vector
// register, with the very same comparisons, so every result is identical on every machine.
Peak minMax(const float* samples, size_t count);
float maxMagnitude(const float* samples, size_t count);

} // namespace vesk::stats
