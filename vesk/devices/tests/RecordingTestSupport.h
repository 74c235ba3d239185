// Shared by the recording tests: a virtual sound card with inputs that capture a known signal,
// stepped by the test.
#pragma once

#include "platform/audio/VirtualBackend.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/RecordingDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace recording_test {

// Frame i of channel c of the known signal: distinct per channel and frame, inside [-1, 1].
inline float signalValue(uint64_t i, uint32_t c) {
    return (static_cast<float>(i % 2000) / 1000.0f - 1.0f) * (c == 0 ? 1.0f : -0.5f);
}

inline audio::VirtualBackend::Device microphone(std::string uid, double rate, uint32_t channels = 2) {
    auto device = audio::VirtualBackend::simpleDevice(std::move(uid), channels, 0, rate);
    device.inputSignal = [](float* const* data, uint32_t count, uint32_t frames, uint64_t position) {
        for (uint32_t c = 0; c < count; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                data[c][i] = signalValue(position + i, c);
    };
    return device;
}

class VirtualInputTest : public ::testing::Test {
protected:
    void installMicrophone(double rate, uint32_t channels = 2) {
        m_backend = std::make_shared<audio::VirtualBackend>();
        m_backend->setDevices({microphone("mic", rate, channels)});
        audio::setBackend(m_backend);
    }
    void TearDown() override { audio::setBackend(nullptr); }
    static vesk::devices::AudioDeviceID mic() {
        return vesk::devices::inputDeviceInfoForDeviceUID("mic").deviceID;
    }

    static std::shared_ptr<vesk::RecordingDevice> deviceFor(vesk::AudioFormat format,
                                                            vesk::devices::AudioDeviceID id) {
        auto device = std::make_shared<vesk::RecordingDevice>();
        EXPECT_TRUE(device->initWithRecordingDeviceDescription(
            vesk::RecordingDeviceDescription::recordingDevice(format, id)))
            << device->lastError().description;
        return device;
    }

    // Everything the converted ring of the channel holds.
    static std::vector<float> drain(vesk::RecordingDevice& device, int32_t channel) {
        auto& ring = device.convertedRing(channel);
        std::vector<float> out(static_cast<size_t>(ring.availableElements()));
        ring.readData(out.data(), static_cast<vesk::Int64>(out.size()));
        return out;
    }

    std::shared_ptr<audio::VirtualBackend> m_backend;
};

} // namespace recording_test
