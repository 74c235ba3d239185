// Shared by the playback tests: a virtual sound card with one output whose monitor the test
// records, sines and their measurement.
#pragma once

#include "platform/audio/VirtualBackend.h"
#include "testsupport/ToneMeasure.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/foundation/Types.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace playback_test {

// How long a test waits for the device's or the player's queue: far beyond what they need, so a
// busy machine or a sanitizer's slowness only makes a test slower, never failing.
constexpr std::chrono::seconds kPatience{60};

// Polls pred() until it holds or kPatience has passed; true when it held.
template <typename Pred> bool waitUntil(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A virtual card "speakers" (no inputs, `channels` outputs at `rate`) installed as the backend;
// record() captures what it plays through its monitor.
class VirtualCardTest : public ::testing::Test {
protected:
    void installCard(double rate, uint32_t channels = 2) {
        m_backend = std::make_shared<audio::VirtualBackend>();
        m_backend->setDevices({audio::VirtualBackend::simpleDevice("speakers", 0, channels, rate)});
        audio::setBackend(m_backend);
        m_channels = channels;
    }
    void TearDown() override {
        if (m_monitor) (void)m_monitor->stop();
        m_monitor.reset();
        audio::setBackend(nullptr);
    }
    vesk::devices::AudioDeviceID speakers() const {
        return vesk::devices::outputDeviceInfoForDeviceUID("speakers").deviceID;
    }
    // Starts capturing the monitor; `frames` per channel are kept without growing.
    void record(size_t frames) {
        const auto monitor =
            vesk::devices::inputDeviceInfoForDeviceUID(audio::VirtualBackend::monitorUID("speakers"))
                .deviceID;
        m_recorded.assign(m_channels, {});
        for (auto& channel : m_recorded)
            channel.reserve(frames);
        ASSERT_EQ(m_backend->makeInputStream(
                      monitor, m_channels,
                      [this](const float* const* channels, uint32_t count) {
                          std::lock_guard lock(m_recordLock);
                          for (uint32_t c = 0; c < m_channels; ++c)
                              for (uint32_t i = 0;
                                   i < count && m_recorded[c].size() < m_recorded[c].capacity(); ++i)
                                  m_recorded[c].push_back(channels[c][i]);
                      },
                      m_monitor),
                  audio::kNoErr);
        ASSERT_EQ(m_monitor->start(), audio::kNoErr);
    }
    std::vector<float> recorded(uint32_t channel) {
        std::lock_guard lock(m_recordLock);
        return m_recorded[channel];
    }

    std::shared_ptr<audio::VirtualBackend> m_backend;
    uint32_t m_channels = 0;
    std::unique_ptr<audio::Stream> m_monitor;
    std::mutex m_recordLock;
    std::vector<std::vector<float>> m_recorded;
};

inline std::vector<float> sine(double frequency, double rate, size_t frames, float amplitude = 0.5f,
                               size_t phase = 0) {
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency *
                                                             static_cast<double>(i + phase) / rate));
    return samples;
}

// The amplitude of a sine from its root mean square.
inline double measuredAmplitude(const std::vector<float>& samples) {
    return std::sqrt(2.0) * testsupport::rms(samples);
}

inline std::vector<float> slice(const std::vector<float>& samples, size_t from, size_t count) {
    from = std::min(from, samples.size());
    return {samples.begin() + static_cast<long>(from),
            samples.begin() + static_cast<long>(std::min(samples.size(), from + count))};
}

} // namespace playback_test
