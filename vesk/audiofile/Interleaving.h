// Between the engine's one-list-per-channel chunks and the interleaved frames files hold.
#pragma once

#include "vesk/foundation/Types.h"

#include <cstddef>
#include <vector>

namespace vesk {

// frames × channels interleaved samples into one list per channel.
inline SampleChunk deinterleave(const float* samples, size_t frames, size_t channels) {
    SampleChunk chunk(channels, std::vector<float>(frames));
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t c = 0; c < channels; ++c)
            chunk[c][frame] = samples[frame * channels + c];
    return chunk;
}

// Frame by frame, the samples of every list in list order; frames as many as the first list has.
inline std::vector<float> interleave(const SampleChunk& chunk) {
    const size_t channels = chunk.size();
    const size_t frames = channels ? chunk.front().size() : 0;
    std::vector<float> samples(frames * channels);
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t c = 0; c < channels; ++c)
            samples[frame * channels + c] = frame < chunk[c].size() ? chunk[c][frame] : 0.0f;
    return samples;
}

} // namespace vesk
