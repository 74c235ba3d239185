// The older engine's input device: the engine's recording device (capture rings, conversion to
// the description's rate on its conversion queue, output rings of 15 s, announcements on the
// capture queue) with the older generation's level meters and analyzer probes. Stopping converts
// and announces everything captured, even fewer than 512 frames, with the converter's tail.
//
// Held by a shared pointer, made by the older document for one recording. Threads: the owner
// (initialisation, start, stop, probe chain), the capture thread (no lock, no allocation), the
// conversion queue (levels and peaks), the capture queue (OnNewDataReady) and the recorder's
// queue, the one reader of the output rings.
#pragma once

#include "vesk/devices/RecordingDevice.h"
#include "vesk_v1/v1_AnalyzerProbe.h"
#include "vesk_v1/v1_LevelMeters.h"
#include "vesk_v1/v1_RingBuffer.h"

#include <functional>

namespace v1_vesk {

// deviceID 0 is the system's default input; format is what the recording is converted to.
using RecordingDeviceDescription = vesk::RecordingDeviceDescription;

class RecordingDevice : private vesk::RecordingDevice::CaptureTap {
public:
    // Receives the frames per channel newly in the output rings.
    using NewDataCallback = std::function<void(int)>;
    using ProbeChain = AnalyzerProbeChain::Probes;

    RecordingDevice();
    ~RecordingDevice() override;
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    // False with the warning "couldn't create input audio unit!" when there is no input device
    // or no stream can be made on it.
    bool initWithRecordingDeviceDescription(const RecordingDeviceDescription& description);
    void start();
    // Returns once everything captured is converted and announced; the rings keep their frames.
    void stop();

    // Stored only once initialised; run on the capture queue.
    void OnNewDataReady(NewDataCallback callback);
    // A copy of the list, published atomically.
    void setProbeChain(const ProbeChain& chain);

    float levelForChannel(Int32 channel) const;
    float peakForChannel(Int32 channel) const;

    const RecordingDeviceDescription& deviceDescription() const { return m_device.deviceDescription(); }
    Int32 channelCount() const { return m_device.channelCount(); }
    // The recorder's side: channel's converted audio in the description's format.
    vesk::RingBuffer<float>& outputRing(Int32 channel) { return m_device.convertedRing(channel); }
    Int64 outputRingCapacity() const { return m_device.convertedRingCapacity(); }
    Int64 captureRingCapacity() const { return m_device.rawRingCapacity(); }
    // Floats per channel the converter reads at most per 512-frame pass.
    Int64 converterInputFrames() const { return m_device.conversionInputFrames(); }

private:
    void captured(const float* const* channels, Int32 channelCount, uint32_t frames) override;
    void converted(const SampleChunk& block) override;

    vesk::RecordingDevice m_device;
    AnalyzerProbeChain m_probes;
    LevelMeters m_meters;
};

} // namespace v1_vesk
