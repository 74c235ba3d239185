// The sound server's devices (PulseAudio, or PipeWire's pulse server) through libpulse: sinks are
// outputs, sources (monitors included) inputs. UID is the server's name for the device, name its
// description, manufacturer its vendor property (empty when it names none); one nominal rate range
// at the native rate.
// The server is never spawned. An absent or lost server is tried again at the next question,
// and every question gives up after the time limit. A server that let a question run out of time
// is remembered: until the next enumeration (devices()) every other question fails at once
// instead of waiting for it again.
#pragma once

#include "platform/audio/AudioHardware.h"
#include "platform/audio/DeviceIds.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace audio {

class PulseBackend final : public Backend {
public:
    explicit PulseBackend(std::chrono::milliseconds timeLimit = std::chrono::seconds(2));
    ~PulseBackend() override;

    Property<std::vector<DeviceRecord>> devices() override;
    Property<DeviceID> defaultDevice(Direction direction) override;
    Status makeOutputStream(DeviceID id, RenderCallback render, std::unique_ptr<Stream>& stream) override;
    Status makeInputStream(DeviceID id, uint32_t channelCount, CaptureCallback capture,
                           std::unique_ptr<Stream>& stream) override;
    bool mayWaitForAnswers() const override { return true; }
    std::unique_ptr<ServerWatch> watchServer(std::function<void()> changed) override;

    class Connection;

private:
    // Connects unless connected; the caller holds m_mutex.
    Status connect_nolock(std::chrono::steady_clock::time_point deadline);
    // The device list; the caller holds m_mutex.
    Property<std::vector<DeviceRecord>> askDevices_nolock(std::chrono::steady_clock::time_point deadline);
    // The present device in that direction with the id, or kNoDevice.
    Status findDevice(DeviceID id, Direction direction, DeviceRecord& found);

    const std::chrono::milliseconds m_timeLimit;
    DeviceIds m_ids;
    // Questions share one connection, used by one thread at a time; streams have their own.
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
    bool m_unanswered = false; // a question ran out of time; cleared by the next enumeration
};

} // namespace audio
