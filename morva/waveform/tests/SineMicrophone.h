#pragma once
// A virtual stereo microphone at 44.1 kHz that captures a 441 Hz sine of amplitude 0.5 (a period
// of 100 frames), for the recording tests and benchmarks of the waveform.
#include "platform/audio/VirtualBackend.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace wavetest {

inline constexpr float kSineAmplitude = 0.5f;

inline float sineAt(uint64_t frame) {
    return kSineAmplitude *
           static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(frame % 100) / 100.0));
}

inline audio::VirtualBackend::Device sineMicrophone() {
    auto mic = audio::VirtualBackend::simpleDevice("mic", 2, 0, 44100);
    mic.inputSignal = [](float* const* data, uint32_t channels, uint32_t frames, uint64_t position) {
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                data[c][i] = sineAt(position + i);
    };
    return mic;
}

} // namespace wavetest
