/*
 * Copies newly captured frames from a recording device's output rings into a sink, on a serial
 * queue of its own. The device's announcement only queues a copy, which takes an equal number of
 * frames from each ring, writes them at the recording position, moves the position on and queues a
 * report for the main queue. Initialization must succeed before recording can start. Pausing stops
 * the device first, then runs one last copy behind those already queued, and only then clears the
 * recording flag.
 */
#include "vesk_v1/v1_AudioRecorder.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk_v1/v1_AudioClip.h"
#include "vesk_v1/v1_RecordingDevice.h"
#include "vesk_v1/v1_Utils.h"

#include <algorithm>
#include <limits>

namespace v1_vesk {

// Detaches from the device first, so no announcement reaches a queue of ours; copies and reports
// already queued find the recorder gone.
AudioRecorder::~AudioRecorder() {
    m_alive.store(false);
    utils::log::log("AudioRecorder::~AudioRecorder()\n");
    if (!m_device) return;
    m_device->OnNewDataReady(nullptr);
    // No last copy follows this stop, unlike in pauseRecording, so frames the device still holds
    // do not reach the sink. An owner that wants them must pause or stop before letting go of the
    // recorder.
    if (m_recording.exchange(false)) m_device->stop();
}

bool AudioRecorder::initWithDeviceAndAudioSource(std::shared_ptr<RecordingDevice> device,
                                                 std::shared_ptr<IAudioDataSink> sink) {
    if (!device || !sink) {
        VESK_WARN("device and target buffer have to be set!");
        return false;
    }
    // Checked before any member is set, so a refused call leaves the recorder as it was; one
    // without a device ignores startRecording.
    if (!utils::audio::deviceFormatMatches(device->deviceDescription().format, sink->audioFormat(),
                                           "device and target buffer has to be set to the same bit format!"))
        return false;
    m_device = std::move(device);
    m_sink = std::move(sink);
    m_queue = dispatch::makeSerialQueue("org.morva.vesk.audio_recorder_dispatch");
    // The announcement queues a copy and never locks the recorder itself: the capture queue must
    // not become the recorder's last owner, whose teardown waits for that queue.
    m_device->OnNewDataReady([queue = m_queue, weak = weak_from_this()](int frames) {
        queue->async([weak, frames] {
            // The lock gives nothing unless a shared_ptr owns the recorder, and then every copy is
            // skipped. While it holds, the recorder cannot be destroyed in the middle of a copy.
            if (auto self = weak.lock()) self->copyDataIntoTargetBuffer(frames);
        });
    });
    return true;
}

void AudioRecorder::setRecordingPositionInFrames(Int64 position) {
    if (!m_alive.load() || !m_sink) return;
    const Int64 length = m_sink->lengthInFrames();
    // With 1000 frames in the sink, a position of 1500 becomes 1000, and the next copy appends
    // there.
    if (position > length) {
        VESK_WARN("recording position out of bounds! this would create a gap! setting to clip length");
        position = length;
    }
    m_position.store(position);
}

void AudioRecorder::startRecording() {
    if (!m_alive.load() || !m_device || m_recording.load()) return;
    m_device->start();
    // Copies do not test this flag, so frames announced before it is set still reach the sink;
    // just their position report is dropped.
    m_recording.store(true);
}

// The device converts and announces everything it captured before its stop returns; the copy run
// here after the queued ones takes whatever they left, so the sink holds it all on return.
void AudioRecorder::pauseRecording() {
    if (!m_recording.load() || !m_device) return;
    m_device->stop();
    // The largest Int64 asks for everything, since the copy cuts its count down to what the rings
    // hold.
    m_queue->sync([this] { copyDataIntoTargetBuffer(std::numeric_limits<Int64>::max()); });
    // Cleared after the last copy. Reports that the main queue has not run by now find the flag
    // false and are dropped.
    m_recording.store(false);
}

void AudioRecorder::stopRecording() {
    if (m_alive.load()) pauseRecording();
}

// Recorder queue.
void AudioRecorder::copyDataIntoTargetBuffer(Int64 frames) {
    if (!m_alive.load()) return;
    const Int32 channels = m_device->channelCount();
    const Int32 sinkChannels = m_sink->audioFormat().channelCount;
    if (sinkChannels < channels) V1_MISUSE("mixdown not supported yet!");
    if (sinkChannels > channels) V1_MISUSE("replication not supported yet!");
    if (channels == 0) return;
    Int64 available = std::numeric_limits<Int64>::max();
    // The emptiest ring sets the count, so that the channels stay in step: with 512 and 480 frames
    // available and 500 asked for, 480 are taken from each.
    for (Int32 c = 0; c < channels; ++c)
        available = std::min(available, m_device->outputRing(c).availableElements());
    frames = std::min(frames, available);
    // Normal when an earlier copy already took the frames this one was queued for.
    if (frames <= 0) return;
    if (static_cast<Int64>(m_scratch.size()) < frames) m_scratch.resize(static_cast<size_t>(frames));

    Int64 total = 0;
    Int64 position = m_position.load();
    for (Int32 c = 0; c < channels && m_alive.load(); ++c) {
        const Int64 read = m_device->outputRing(c).readData(m_scratch.data(), frames);
        if (read <= 0) continue;
        position = std::min(position, m_sink->lengthOfChannelInSamples(c));
        if (m_sink->writeSamplesToChannel(c, m_scratch.data(), position, read) != read)
            VESK_WARN("couldn't write %lld recorded samples to channel %d", static_cast<long long>(read), c);
        total += read;
    }
    // The total counts all channels, so it is divided back into frames: two channels of 480
    // samples give 960, and the position moves on by 480.
    m_position.store(position + total / channels);
    performBlockCallbackOnMainThread();
}

void AudioRecorder::performBlockCallbackOnMainThread() {
    if (!m_alive.load()) return;
    std::function<void()> callback;
    {
        std::lock_guard lock(m_callbackLock);
        // Copied under the lock and called without it, so the callback may itself set a new one. A
        // report already queued still runs the callback it was made with.
        callback = m_onPositionChanged;
    }
    if (!callback) return;
    dispatch::mainQueue()->async([weak = weak_from_this(), callback = std::move(callback)] {
        auto self = weak.lock();
        if (self && self->m_recording.load()) callback();
    });
}

void AudioRecorder::OnRecordingPositionDidChange(std::function<void()> callback) {
    if (!m_alive.load()) return;
    std::lock_guard lock(m_callbackLock);
    m_onPositionChanged = std::move(callback);
}

float AudioRecorder::levelForChannel(Int32 channel) const {
    return m_device && m_recording.load() && m_alive.load() ? m_device->levelForChannel(channel) : 0.0f;
}

float AudioRecorder::peakForChannel(Int32 channel) const {
    return m_device && m_recording.load() && m_alive.load() ? m_device->peakForChannel(channel) : 0.0f;
}

} // namespace v1_vesk
