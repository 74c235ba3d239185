// Moves what a recording device captures into one revision of a clip: each announcement queues a
// copy on the recorder's queue, which writes the same number of frames into every channel at the
// recording position, advances it and reports it on the main queue. stopRecording() returns once
// every captured frame is in the clip; what it wrote after the press of Stop (a stop taken in late)
// is the revision's audio again. A failed clip write (a full disk) ends the copying; the
// error is kept and reported on the main queue, and what was written stays. A lost input stream
// is reported the same way, once what it captured is in the clip.
//
// Made with std::make_shared (queued copies hold it weakly). Threads: the owner (the main thread
// for a document), the device queue (announcements), the recorder queue (copies).
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

class AudioClip;
class RecordingDevice;

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    using PositionCallback = std::function<void(Int64)>;
    using FailureCallback = std::function<void(const pxo::Error&)>;

    static constexpr Int32 kNoDeviceError = 21;
    static constexpr Int32 kBitFormatError = 22;
    static constexpr Int32 kSampleRateError = 23;
    static constexpr Int32 kChannelCountError = 24;
    static constexpr Int32 kStartNotValidError = 33;
    static constexpr Int32 kStopNotValidError = 34;
    static constexpr Int32 kAlreadyRecordingError = 44;

    AudioRecorder() = default;
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    bool initWithDeviceAndAudioSource(std::shared_ptr<RecordingDevice> device,
                                      std::shared_ptr<AudioClip> clip, AudioClipRevisionID revision,
                                      pxo::Error& error);
    bool startRecording(pxo::Error& error);
    // Stops the device, keeping what reached the input up to `keptUntil` (the press of Stop), and
    // copies everything it still holds before returning.
    bool stopRecording(pxo::Error& error,
                       std::chrono::steady_clock::time_point keptUntil = std::chrono::steady_clock::now());
    // Stops like stopRecording, without the validity check or a result.
    void pauseRecording();
    bool isRecording() const { return m_recording.load(); }

    // Beyond the revision's end it is clamped to the end (a gap is never recorded).
    void setRecordingPositionInFrames(Int64 position);
    Int64 recordingPosition() const { return m_position.load(); }

    // Both run on the main queue while recording.
    void OnRecordingPositionDidChange(PositionCallback callback);
    void OnRecordingDidFail(FailureCallback callback);
    // The failed clip write, or a default error (code 0) while none failed.
    pxo::Error writeError() const;

    // The device's peak while recording, else 0.
    float peakForChannel(Int32 channel) const;

private:
    // Recorder queue: takes what every channel's converted ring holds.
    void copyAvailableFrames();
    // Recorder queue: what the device converted past the end of the take leaves the clip.
    void takeBackFramesPastTheEnd();
    // The revision as the take found it, kept from the start to the end of a run.
    void forgetTakenOverAudio();
    void stop(std::chrono::steady_clock::time_point keptUntil);
    void performBlockCallbackOnMainThread(Int64 position);
    void reportFailure(const pxo::Error& error);
    void tellOnMainQueue(const FailureCallback& callback, const pxo::Error& error);

    std::shared_ptr<RecordingDevice> m_device;
    std::shared_ptr<AudioClip> m_clip;
    AudioClipRevisionID m_revision{0};
    std::shared_ptr<dispatch::Queue> m_queue;
    std::atomic<bool> m_valid{true};
    std::atomic<bool> m_recording{false};
    // Cleared once the final copy of a run is done: later copies write nothing.
    std::atomic<bool> m_copying{false};
    std::atomic<Int64> m_position{0};
    std::optional<AudioClipRevisionID> m_takenOver; // see forgetTakenOverAudio()

    std::mutex m_callbackLock; // the callbacks
    PositionCallback m_positionChanged;
    FailureCallback m_failed;
    std::optional<pxo::Error> m_untoldFailure; // a failure before any listener

    mutable std::mutex m_errorLock;
    pxo::Error m_writeError;

    std::vector<float> m_scratch; // recorder queue only; grows to the largest copy
};

} // namespace vesk
