// Between the engine's one-list-per-channel chunks and the interleaved frames files hold. Both
// directions fill buffers the caller keeps, so whole-file loops reuse their memory.
#pragma once

#include "vesk/foundation/Types.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

// frames × channels interleaved samples into `chunk`'s lists from their frame `at` on; the chunk
// holds `channels` lists of at least at + frames samples.
inline void deinterleaveAt(const float* samples, size_t frames, size_t channels, SampleChunk& chunk,
                           size_t at) {
    if (channels == 2) { // the common case, in one pass over the frames
        float* left = chunk[0].data() + at;
        float* right = chunk[1].data() + at;
        size_t frame = 0;
#if defined(__SSE2__)
        for (; frame + 4 <= frames; frame += 4) { // two frames per register: L0 R0 L1 R1
            const __m128 first = _mm_loadu_ps(samples + 2 * frame);
            const __m128 second = _mm_loadu_ps(samples + 2 * frame + 4);
            _mm_storeu_ps(left + frame, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(right + frame, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
        }
#endif
        for (; frame < frames; ++frame) {
            left[frame] = samples[2 * frame];
            right[frame] = samples[2 * frame + 1];
        }
        return;
    }
    for (size_t c = 0; c < channels; ++c) {
        float* list = chunk[c].data() + at;
        const float* from = samples + c;
        for (size_t frame = 0; frame < frames; ++frame)
            list[frame] = from[frame * channels];
    }
}

// frames × channels interleaved samples into `chunk`, which ends with one list of `frames`
// samples per channel.
inline void deinterleaveInto(const float* samples, size_t frames, size_t channels, SampleChunk& chunk) {
    chunk.resize(channels);
    for (auto& list : chunk)
        list.resize(frames);
    deinterleaveAt(samples, frames, channels, chunk, 0);
}

// Frame by frame, `frames` frames from frame `from` on of every list into `samples` (resized to
// fit), in list order or, given `order`, sample c of a frame from list order[c]; a list that ends
// sooner is padded with silence.
inline void interleaveInto(const SampleChunk& chunk, size_t from, size_t frames, std::vector<float>& samples,
                           std::span<const size_t> order = {}) {
    const size_t channels = chunk.size();
    samples.resize(frames * channels);
    for (size_t c = 0; c < channels; ++c) {
        const std::vector<float>& source = order.size() == channels ? chunk[order[c]] : chunk[c];
        const size_t held = std::min(frames, source.size() > from ? source.size() - from : 0);
        const float* list = source.data() + (held ? from : 0);
        float* to = samples.data() + c;
        for (size_t frame = 0; frame < held; ++frame)
            to[frame * channels] = list[frame];
        for (size_t frame = held; frame < frames; ++frame)
            to[frame * channels] = 0.0f;
    }
}

// The whole chunk: frames as many as the first list has.
inline void interleaveInto(const SampleChunk& chunk, std::vector<float>& samples,
                           std::span<const size_t> order = {}) {
    interleaveInto(chunk, 0, chunk.empty() ? 0 : chunk.front().size(), samples, order);
}

} // namespace vesk
