// Staircase signals: every sample's value says where it came from, so a lost, moved or swapped
// sample shows in the failure message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Sample `frame` of channel `channel`: frame + channel * 1e6.
inline float stair(int64_t frame, int64_t channel) {
    return static_cast<float>(frame) + static_cast<float>(channel) * 1e6f;
}

// first, first + 1, ... : one channel of `count` samples.
std::vector<float> staircase(float first, size_t count);

// `frames` frames of the staircase from frame `first` on each of `channels` channels.
std::vector<std::vector<float>> staircaseChunk(size_t channels, int64_t frames, int64_t first = 0);

} // namespace testsupport
