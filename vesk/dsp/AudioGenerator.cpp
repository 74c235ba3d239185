#include "vesk/dsp/AudioGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vesk::generators {

Optional<Int64> SilenceGenerator::generateAudio(Int64 frames, SampleChunk& chunk) {
    const auto count = static_cast<size_t>(std::max<Int64>(frames, 0));
    for (auto& list : chunk)
        list.assign(count, 0.0f);
    return Optional<Int64>(static_cast<Int64>(count));
}

Optional<Int64> SineGenerator::generateAudio(Int64 frames, SampleChunk& chunk) {
    const auto count = static_cast<size_t>(std::max<Int64>(frames, 0));
    // The step is the established one (its turn constant sits a hair below 2 pi, so tones keep the
    // pitch they always had). The phase of each block's first frame is taken in double and wrapped,
    // so precision does not wear off with the position and an hour-long tone is as clean as its
    // first second; the frames within a block follow by the angle sum from a table of the step's
    // multiples, a loop without calls that the compiler vectorises. Blocks start at whole multiples
    // of their size, so a tone made in slices is the same as one made at once.
    constexpr float kTurn = 6.283184f;
    constexpr size_t kBlock = 256;
    const double step = static_cast<double>(frequency * (kTurn / sampleRate));
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    if (!chunk.empty()) {
        std::array<double, kBlock> stepSines, stepCosines;
        for (size_t j = 0; j < kBlock; ++j) {
            stepSines[j] = std::sin(static_cast<double>(j) * step);
            stepCosines[j] = std::cos(static_cast<double>(j) * step);
        }
        const double gain = amplitude;
        auto& first = chunk.front();
        first.resize(count);
        for (size_t k = 0; k < count;) {
            const Int64 frame = position + static_cast<Int64>(k);
            const auto within =
                static_cast<size_t>(((frame % Int64(kBlock)) + Int64(kBlock)) % Int64(kBlock));
            const size_t n = std::min(kBlock - within, count - k);
            const double phase =
                std::fmod(static_cast<double>(frame - static_cast<Int64>(within)) * step, kTwoPi);
            const double sine = std::sin(phase), cosine = std::cos(phase);
            float* out = first.data() + k;
            for (size_t j = 0; j < n; ++j)
                out[j] = static_cast<float>(
                    (sine * stepCosines[within + j] + cosine * stepSines[within + j]) * gain);
            k += n;
        }
        for (size_t c = 1; c < chunk.size(); ++c)
            chunk[c] = first;
    }
    position += static_cast<Int64>(count);
    return Optional<Int64>(static_cast<Int64>(count));
}

} // namespace vesk::generators
