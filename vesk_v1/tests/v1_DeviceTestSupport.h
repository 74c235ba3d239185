// Shared by the older playback and recording tests: an in-memory source with a known signal and a
// gate that holds reads, and stepping the virtual card until the queues have answered.
#pragma once

#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/tests/PlaybackTestSupport.h"
#include "vesk_v1/v1_AudioClip.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace v1_test {

using v1_vesk::Int32;
using v1_vesk::Int64;

// Frame i of channel c: distinct, exact in a float and never 0.
inline float signal(Int64 frame, Int32 channel) {
    return static_cast<float>(frame + 1) / 65536.0f + (channel == 0 ? 0.0f : 0.5f);
}

// The known signal at 48 kHz stereo; reads are all or nothing like the clip's. While held, a read
// waits (saying so) until released.
class MemorySource final : public v1_vesk::IAudioDataSource {
public:
    explicit MemorySource(Int64 frames, v1_vesk::AudioFormat format = {48000, 2, 4})
        : m_frames(frames), m_format(format) {}

    Int64 readSamplesFromChannel(Int32 channel, Int64 s, Int64 n, float* destination) override {
        ++reads;
        while (hold.load()) {
            waiting = true;
            std::this_thread::yield();
        }
        if (s < 0 || n <= 0 || n > m_frames - s || channel >= m_format.channelCount) return 0;
        for (Int64 i = 0; i < n; ++i)
            destination[i] = signal(s + i, channel);
        return n;
    }
    Int64 lengthInFrames() override { return m_frames; }
    Int64 lengthOfChannelInSamples(Int32) override { return m_frames; }
    v1_vesk::AudioFormat audioFormat() override { return m_format; }

    std::atomic<int> reads{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> waiting{false};

private:
    Int64 m_frames;
    v1_vesk::AudioFormat m_format;
};

// The first frame of `samples` that is not silence, or its size.
inline size_t firstSound(const std::vector<float>& samples) {
    size_t i = 0;
    while (i < samples.size() && samples[i] == 0.0f)
        ++i;
    return i;
}

template <typename Pred> bool waitFor(Pred pred, dispatch::Duration timeout = dispatch::kStateWaitLimit) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

// Steps the card a period at a time, giving the device and player queues and the main queue a
// moment after each: `periods` periods, or until pred holds (at most 10 s).
inline void stepPeriods(audio::VirtualBackend& card, int periods) {
    for (int i = 0; i < periods; ++i) {
        card.step(audio::kMaxPeriodFrames);
        dispatch::pumpMainQueueUntil([] { return false; }, std::chrono::milliseconds(2));
    }
}
template <typename Pred> bool stepUntil(audio::VirtualBackend& card, Pred pred) {
    const auto until = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    while (!pred() && std::chrono::steady_clock::now() < until)
        stepPeriods(card, 1);
    return pred();
}

} // namespace v1_test
