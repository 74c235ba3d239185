// An in-process sound card for tests: a device table the test sets (with failing reads, opens
// and starts, and streams lost while running), a clock the test steps or lets run at real time,
// a monitor input per output device that captures what the device plays, and an output latency
// between a frame rendered and its reaching the monitor. An input places a moment between two
// steps after the first step's frames, so a press taken between steps cuts a take there.
//
// Ownership and threads: the test owns the backend (usually installed with audio::setBackend);
// streams keep its state alive. Configure the table and defaults while no stream runs. step()
// runs the callbacks on the calling thread; free-running runs them on the backend's own thread.
// Callbacks run under the backend's lock, so a stream's stop() returns once they have left.
#pragma once

#include "platform/audio/AudioHardware.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio {

class VirtualBackend final : public Backend {
public:
    // What an input captures: fills `frames` frames of `channelCount` channels; `position` is the
    // device's clock in frames at the first of them.
    using Signal = std::function<void(float* const* channels, uint32_t channelCount, uint32_t frames,
                                      uint64_t position)>;

    struct Device {
        DeviceRecord record; // its id is given by the backend
        double nativeRate = 48000;
        Status openStatus = kNoErr;  // making a stream on the device fails with it
        Status startStatus = kNoErr; // starting a stream on the device fails with it
        Signal inputSignal;          // silence when empty
    };

    // A device with `inputs` and `outputs` channels (0: none in that direction) at one rate.
    static Device simpleDevice(std::string uid, uint32_t inputs, uint32_t outputs, double rate = 48000);
    // The UID of the monitor input of an output device.
    static std::string monitorUID(const std::string& outputUID);

    VirtualBackend();
    ~VirtualBackend() override;

    // Every device with output streams also lists its monitor input, after the table's devices.
    void setDevices(std::vector<Device> devices);
    // Makes the device list itself fail.
    void setDeviceListFailure(Status status, Property<std::vector<DeviceRecord>>::Step step);
    // The default in a direction: the device with that UID, else the first in that direction.
    void setDefaultDevice(Direction direction, std::string uid);
    void setDefaultDeviceFailure(Direction direction, Status status);
    // Frames per period, 1 to kMaxPeriodFrames (default kMaxPeriodFrames).
    void setPeriodFrames(uint32_t frames);
    // Frames an output stream holds between rendering a frame and playing it (default 0); taken
    // by streams when they start.
    void setOutputLatencyFrames(uint32_t frames);
    // Every running stream on the device with that UID or on its monitor is lost: its loss
    // callback runs on this thread with `status` and it renders or captures nothing more.
    void loseRunningStreams(const std::string& uid, Status status);
    // Every question, stream making and stream start first waits this long, as a slow server
    // would; a backend with a delay may wait for answers (default none).
    void setAnswerDelay(std::chrono::milliseconds delay);

    // Every device's clock advances `frames` frames in periods; each period renders the device's
    // running outputs, then feeds its inputs and its monitor the mix of what they rendered.
    void step(uint64_t frames);
    // Runs the clocks at real time on a thread of the backend until stopFreeRunning().
    void startFreeRunning();
    void stopFreeRunning();

    Property<std::vector<DeviceRecord>> devices() override;
    Property<DeviceID> defaultDevice(Direction direction) override;
    Status makeOutputStream(DeviceID id, RenderCallback render, std::unique_ptr<Stream>& stream) override;
    Status makeInputStream(DeviceID id, uint32_t channelCount, CaptureCallback capture,
                           std::unique_ptr<Stream>& stream) override;
    bool mayWaitForAnswers() const override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace audio
