/*
 * Builds signals whose values rise by one a frame.
 */
#include "testsupport/Staircase.h"

namespace testsupport {

std::vector<float> staircase(float first, size_t count) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = first + static_cast<float>(i);
    return samples;
}

std::vector<std::vector<float>> staircaseChunk(size_t channels, int64_t frames, int64_t first) {
    std::vector<std::vector<float>> chunk(channels);
    for (size_t c = 0; c < channels; ++c) {
        // A negative count cast to size_t would be huge; here it reserves nothing and the loop
        // adds nothing.
        chunk[c].reserve(static_cast<size_t>(frames > 0 ? frames : 0));
        // With first 5 and two frames, channel 1 gets 1000005 and 1000006.
        for (int64_t i = 0; i < frames; ++i)
            chunk[c].push_back(stair(first + i, static_cast<int64_t>(c)));
    }
    return chunk;
}

} // namespace testsupport
