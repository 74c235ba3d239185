// A staircase played into the sound server's default output (its frame k as k / 2^20, so that a
// recording of the sink's monitor names the played frame in every sample), and which of its frames
// is heard at a moment. For the take benchmarks, on the private server's 48 kHz null sink.
#pragma once

#include "bench/Median.h"
#include "platform/audio/AudioHardware.h"
#include "vesk/devices/AudioDeviceCatalogue.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace bench {

class StaircaseOnTheServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kRate = 48000;
    static constexpr int64_t kStairs = int64_t(1) << 20;

    bool start() {
        const auto output = vesk::devices::hardwareDefaultDeviceID(audio::Direction::Output);
        return audio::currentBackend()->makeOutputStream(
                   output, [this](float* const* channels, uint32_t frames) { render(channels, frames); },
                   m_stream) == audio::kNoErr &&
               m_stream->start() == audio::kNoErr;
    }
    ~StaircaseOnTheServer() {
        if (m_stream) (void)m_stream->stop();
    }

    // Reads the output's count and latency for a while; each reading gives the frame heard at its
    // moment, and their median (a reading taken amid a render is off) fixes the line through them.
    void fit(std::chrono::milliseconds during) {
        std::vector<double> offsets;
        for (const auto until = Clock::now() + during; Clock::now() < until;) {
            const int64_t rendered = m_rendered.load(std::memory_order_acquire);
            const double at = m_renderedAt.load(std::memory_order_acquire);
            const double latency = m_stream->outputLatency();
            const double now = seconds(Clock::now());
            const double heard = double(rendered) - latency * kRate + (now - at) * kRate;
            offsets.push_back(heard - now * kRate);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_offset = median(offsets);
    }
    double heardAt(Clock::time_point t) const { return m_offset + seconds(t) * kRate; }

    // The played frame a recorded sample names, the staircase's wrap undone near `near`.
    static double playedFrame(float sample, double near) {
        const double step = std::round(double(sample) * double(kStairs));
        return step + double(kStairs) * std::round((near - step) / double(kStairs));
    }
    // Whether `next` follows `sample` on the staircase, its wrap included.
    static bool follows(float sample, float next) {
        const auto step = [](float value) { return int64_t(std::llround(double(value) * double(kStairs))); };
        return (step(sample) + 1) % kStairs == step(next);
    }

private:
    static double seconds(Clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    }

    void render(float* const* channels, uint32_t frames) {
        int64_t frame = m_rendered.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < frames; ++i, ++frame)
            channels[0][i] = channels[1][i] = float(frame % kStairs) / float(kStairs);
        m_renderedAt.store(seconds(Clock::now()), std::memory_order_release);
        m_rendered.store(frame, std::memory_order_release);
    }

    std::unique_ptr<audio::Stream> m_stream;
    std::atomic<int64_t> m_rendered{0};
    std::atomic<double> m_renderedAt{0};
    double m_offset = 0;
};

} // namespace bench
