// Moves what an older recording device converts into an older audio sink (the document's clip) at
// the recording position: each announcement queues a copy on the recorder's queue, which writes
// every channel's new frames at the position, advances it and reports it on the main queue.
// Stopping or pausing returns once everything captured is in the sink.
//
// Made with std::make_shared by the older document, which owns it. Threads: the owner (start,
// stop, position), the capture queue (announcements), the recorder queue (copies, the one reader
// of the device's output rings), the main queue (the report, only while recording). Queued copies
// and reports hold the recorder weakly.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dispatch {
class Queue;
}

namespace v1_vesk {

class IAudioDataSink;
class RecordingDevice;

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    AudioRecorder() = default;
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // The device's format must equal the sink's in width, whole rate and channel count.
    bool initWithDeviceAndAudioSource(std::shared_ptr<RecordingDevice> device,
                                      std::shared_ptr<IAudioDataSink> sink);
    // Past the sink's end it is clamped to the end with a warning: a recording leaves no gap.
    void setRecordingPositionInFrames(Int64 position);
    Int64 recordingPositionInFrames() const { return m_position.load(); }
    std::shared_ptr<IAudioDataSink> sink() const { return m_sink; }

    void startRecording();
    void pauseRecording();
    void stopRecording();
    bool isRecording() const { return m_recording.load(); }

    // Run on the main queue while recording.
    void OnRecordingPositionDidChange(std::function<void()> callback);

    // The device's values while recording, else 0.
    float levelForChannel(Int32 channel) const;
    float peakForChannel(Int32 channel) const;

private:
    void copyDataIntoTargetBuffer(Int64 frames);
    void performBlockCallbackOnMainThread();

    std::shared_ptr<RecordingDevice> m_device;
    std::shared_ptr<IAudioDataSink> m_sink;
    std::shared_ptr<dispatch::Queue> m_queue;
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_recording{false};
    std::atomic<Int64> m_position{0};

    std::mutex m_callbackLock;
    std::function<void()> m_onPositionChanged;

    std::vector<float> m_scratch; // recorder queue only; grows to the largest copy
};

} // namespace v1_vesk
