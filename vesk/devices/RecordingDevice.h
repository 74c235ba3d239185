// The input half of the transport: captures one hardware input device and hands its sound on as
// float channels at the rate and channel count asked for. The capture thread copies each period
// into raw rings (one per channel) and wakes the convert queue through the real-time hand-off;
// the convert queue resamples whole 512-frame blocks into converted rings of 15 s, keeps a peak
// per channel of the latest block, and announces each batch on the device queue. stop() also
// converts and flushes what is left, so nothing captured is lost. A stream the sound server
// loses is reported on the device queue after everything captured before it is announced.
//
// Always held by a shared pointer. Threads: the owner (initialisation, start, stop, callback),
// the capture thread (no lock, no allocation), the convert queue (writer of the converted rings,
// peaks and errors), the device queue (announcements) and one reader of the converted rings.
//
// A device may stand by ahead of a recording (startStandby): its stream waits on the input's
// server, corked, so the input is not in use and nothing is delivered, and start() then uncorks it
// without waiting for the server. A take keeps the input's frames from the stream's first; stop()
// keeps what reached the input up to the moment it is given (the press of Stop).
#pragma once

#include "vesk/conversion/AudioFormatConverter.h"
#include "vesk/devices/RealtimeHandoff.h"
#include "vesk/foundation/Devices.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"
#include "vesk/support/RingBuffer.h"

#include "platform/audio/AudioHardware.h"
#include "platform/dispatch/Dispatch.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

struct RecordingDeviceDescription {
    devices::AudioDeviceID deviceID = 0; // 0: the system's default input
    AudioFormat format;                  // rate and channels handed on

    static RecordingDeviceDescription recordingDevice(AudioFormat format, devices::AudioDeviceID deviceID);
    bool operator==(const RecordingDeviceDescription&) const = default;
};

class RecordingDevice {
public:
    // Sees the audio on its way: each captured period on the capture thread (no lock, no
    // allocation), each converted block on the convert queue once it is in the converted rings.
    class CaptureTap {
    public:
        virtual ~CaptureTap() = default;
        virtual void captured(const float* const* channels, Int32 channelCount, uint32_t frames) = 0;
        virtual void converted(const SampleChunk& block) = 0;
    };

    // Receives the number of new frames per channel in the converted rings.
    using NewDataCallback = std::function<void(Int32)>;
    using LossCallback = std::function<void(const pxo::Error&)>;

    static constexpr Int32 kNotValidError = 23;
    static constexpr Int32 kBadFormatError = 45;
    static constexpr Int32 kStreamLostError = 86;
    static constexpr Int64 kBlockFrames = 512;
    static constexpr double kRingSeconds = 15.0;
    // The longest stop() waits for the input to deliver what reached it before the stop.
    static constexpr std::chrono::milliseconds kTailWait{250};

    // The raw and converted rings answer refused writes by `ringWrites`.
    explicit RecordingDevice(const ring::WritePolicy& ringWrites = ring::kEngineWrites);
    ~RecordingDevice();
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    // Opens nothing yet: makes the stream, converter, rings and queues. May be called again (the
    // default device after a failure): the first attempt is torn down and the rings made afresh.
    bool initWithRecordingDeviceDescription(const RecordingDeviceDescription& description);
    // Starts the input; a running device is left as it is. On a device standing by it waits for
    // nothing, and a stream the server then refuses is reported as lost.
    bool start();
    // Makes the input's stream on its server, corked (see above); may wait for the server.
    bool startStandby();
    // Keeps what reached the input up to `keptUntil` (no later than now), waiting at most
    // kTailWait for it to arrive, and returns once the capture thread has left for good and every
    // kept frame is converted, flushed out of the resampler, written to the converted rings and
    // announced.
    bool stop(std::chrono::steady_clock::time_point keptUntil = std::chrono::steady_clock::now());
    bool isRunning() const;
    // Frames the last stop found converted and announced past what it keeps (a press of Stop
    // taken in late): the reader takes them back.
    Int64 framesPastTheEnd() const { return m_framesPastTheEnd; }
    // Its server reached, not lost, and not started.
    bool isStandingBy() const;

    // Before start(); the tap must outlive the device's capture (nullptr removes it).
    void setCaptureTap(CaptureTap* tap);

    // Ignored unless initialised. A call returns once any running callback has finished.
    void OnNewDataReady(NewDataCallback callback);
    // Told on the device queue that the running stream was lost; stop() still ends the run and
    // keeps every frame captured before the loss.
    void OnStreamLost(LossCallback callback);

    pxo::Error lastError() const;
    const RecordingDeviceDescription& deviceDescription() const { return m_description; }
    // The device's native rate, 0 before initialisation.
    double streamRate() const { return m_streamRate; }

    // The single reader's side.
    Int32 channelCount() const { return static_cast<Int32>(m_convertedRings.size()); }
    RingBuffer<float>& convertedRing(Int32 channel) {
        return *m_convertedRings[static_cast<size_t>(channel)];
    }
    // The largest absolute sample of the channel's latest converted block (NaN ignored).
    float peakForChannel(Int32 channel) const;

    Int64 rawRingCapacity() const;
    Int64 convertedRingCapacity() const;
    // Frames per channel the conversion reads at most per block: the rate ratio, at least 1,
    // times a block.
    Int64 conversionInputFrames() const { return m_conversionInputFrames; }

private:
    struct Notice {
        bool endOfStream = false;
        Int32 lost = 0; // non-zero: the stream was lost with this status
    };

    void capture(const float* const* channels, uint32_t frames);
    void handleNotice(const Notice& notice);
    bool startStream();
    void convertAvailable(bool endOfStream);
    // Convert queue: reads and forgets raw frames up to the raw index `until`.
    void skipRawFrames(Int64 until);
    Int64 rawFramesAvailable() const;
    void publish();
    void announce(Int64 frames);
    void announceLoss(Int32 status);
    void tearDown();
    void recordError(pxo::Error error);

    const ring::WritePolicy m_ringWrites;
    RecordingDeviceDescription m_description;
    std::atomic<bool> m_initialised{false};
    std::atomic<CaptureTap*> m_captureTap{nullptr};
    double m_streamRate = 0;

    std::unique_ptr<audio::Stream> m_stream;
    std::vector<std::unique_ptr<RingBuffer<float>>> m_rawRings;
    std::vector<std::unique_ptr<RingBuffer<float>>> m_convertedRings;
    std::array<std::atomic<float>, audio::kMaxStreamChannels> m_peaks{};

    // The raw frames kept, by their index from the stream's first: up to m_keepUntil. Set by the
    // owner, read by the convert queue.
    static constexpr Int64 kNotYet = std::numeric_limits<Int64>::max();
    std::atomic<Int64> m_keepUntil{kNotYet};
    std::atomic<bool> m_standingBy{false}; // the owner's
    // Frames the capture thread has written to the raw rings since the stream started, and
    // whether the stream was lost; the owner's stop() waits on them for the tail of a take.
    std::atomic<Int64> m_captured{0};
    std::atomic<bool> m_lost{false};
    std::mutex m_capturedLock;
    std::condition_variable m_capturedChanged;

    Int64 m_framesPastTheEnd = 0; // the owner's
    // Convert queue only.
    Int64 m_rawRead = 0;      // the raw index of the next frame in the raw rings
    Int64 m_rawConverted = 0; // raw frames converted since the stream started
    AudioFormatConverter m_converter;
    Int64 m_conversionInputFrames = 0;
    SampleChunk m_input;
    SampleChunk m_output;
    std::unique_ptr<RealtimeHandoff<Notice>> m_convertQueue;

    std::shared_ptr<dispatch::Queue> m_deviceQueue;
    std::mutex m_callbackLock; // the callback; held while the device queue runs it
    NewDataCallback m_newData;
    LossCallback m_streamLost;

    // Written by the owner and the convert queue, never by the capture thread.
    mutable std::mutex m_errorLock;
    pxo::Error m_lastError;
};

} // namespace vesk
