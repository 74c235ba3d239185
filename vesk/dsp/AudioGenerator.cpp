#include "vesk/dsp/AudioGenerator.h"

#include <algorithm>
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
    // pitch they always had); the phase is taken in double and wrapped per frame, so precision does
    // not wear off with the position and an hour-long tone is as clean as its first second.
    constexpr float kTurn = 6.283184f;
    const double step = static_cast<double>(frequency * (kTurn / sampleRate));
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    if (!chunk.empty()) {
        auto& first = chunk.front();
        first.resize(count);
        for (size_t k = 0; k < count; ++k) {
            const double phase =
                std::fmod(static_cast<double>(position + static_cast<Int64>(k)) * step, kTwoPi);
            first[k] = static_cast<float>(std::sin(phase) * amplitude);
        }
        for (size_t c = 1; c < chunk.size(); ++c)
            chunk[c] = first;
    }
    position += static_cast<Int64>(count);
    return Optional<Int64>(static_cast<Int64>(count));
}

} // namespace vesk::generators
