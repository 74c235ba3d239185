#include "vesk/devices/AudioRecorder.h"

#include "vesk/devices/RecordingDevice.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/StorageRefusal.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace vesk {

namespace {
constexpr Int32 kClipWriteError = 55;
}

// Copies still queued hold the recorder weakly and find it gone, so none of them runs after
// this; the device is detached first so it announces into no queue of ours.
AudioRecorder::~AudioRecorder() {
    m_valid.store(false);
    if (m_device) {
        if (m_recording.load()) (void)m_device->stop();
        m_device->OnNewDataReady(nullptr);
        m_device->OnStreamLost(nullptr);
    }
    m_recording.store(false);
    m_copying.store(false);
    forgetTakenOverAudio();
}

bool AudioRecorder::initWithDeviceAndAudioSource(std::shared_ptr<RecordingDevice> device,
                                                 std::shared_ptr<AudioClip> clip,
                                                 AudioClipRevisionID revision, pxo::Error& error) {
    if (!device) {
        error = PXO_ERROR(kNoDeviceError, "Input Device Does not exist!");
        return false;
    }
    const AudioFormat wanted = device->deviceDescription().format;
    const AudioFormat target = clip ? clip->audioFormat(revision) : AudioFormat{};
    if (wanted.bytePerSample != target.bytePerSample) {
        error = PXO_ERROR(kBitFormatError, "device and target buffer has to be set to the same bit format!");
        return false;
    }
    if (static_cast<Int64>(wanted.sampleRate) != static_cast<Int64>(target.sampleRate)) {
        error =
            PXO_ERROR(kSampleRateError, "device and target buffer has to be set to the same sample rate!");
        return false;
    }
    if (wanted.channelCount != target.channelCount) {
        error = PXO_ERROR(kChannelCountError,
                          "device and target buffer has to have the same number of channels active!");
        return false;
    }
    m_device = std::move(device);
    m_clip = std::move(clip);
    m_revision = revision;
    m_queue = dispatch::makeSerialQueue("org.morva.vesk.audio_recorder_dispatch");
    // Holds the recorder weakly and never locks it here: the device queue must not become the
    // recorder's last owner, whose teardown waits for that queue.
    m_device->OnNewDataReady([queue = m_queue, weak = weak_from_this()](Int32) {
        queue->async([weak] {
            if (auto self = weak.lock()) self->copyAvailableFrames();
        });
    });
    // A lost stream ends the run like a failed write: what was captured before it is copied first.
    m_device->OnStreamLost([queue = m_queue, weak = weak_from_this()](const pxo::Error& error) {
        queue->async([weak, error] {
            if (auto self = weak.lock()) {
                self->copyAvailableFrames();
                self->reportFailure(error);
            }
        });
    });
    return true;
}

bool AudioRecorder::startRecording(pxo::Error& error) {
    if (!m_valid.load() || !m_device) {
        error = PXO_ERROR(kStartNotValidError, "Audio Recorder is not valid");
        return false;
    }
    if (m_recording.load()) {
        error = PXO_ERROR(kAlreadyRecordingError, "Already recording");
        return false;
    }
    {
        std::lock_guard lock(m_callbackLock);
        m_untoldFailure.reset(); // an earlier run's
    }
    m_copying.store(true);
    // Shares the revision's blocks and copies no sample.
    forgetTakenOverAudio();
    m_takenOver = m_clip->allocateNewRevision(m_revision);
    if (!m_device->start()) {
        m_copying.store(false);
        forgetTakenOverAudio();
        error = m_device->lastError();
        return false;
    }
    m_recording.store(true);
    return true;
}

bool AudioRecorder::stopRecording(pxo::Error& error, std::chrono::steady_clock::time_point keptUntil) {
    if (!m_valid.load()) {
        error = PXO_ERROR(kStopNotValidError, "Audio Recorder is not valid");
        return false;
    }
    stop(keptUntil);
    return true;
}

void AudioRecorder::pauseRecording() {
    stop(std::chrono::steady_clock::now());
}

// The device converts and announces everything it captured; the copy run here after the queued
// ones takes whatever they left.
void AudioRecorder::stop(std::chrono::steady_clock::time_point keptUntil) {
    if (!m_recording.load() || !m_device) return;
    (void)m_device->stop(keptUntil);
    m_queue->sync([this] {
        copyAvailableFrames();
        takeBackFramesPastTheEnd();
    });
    m_copying.store(false);
    m_recording.store(false);
    forgetTakenOverAudio();
}

// Recorder queue. Frames the take added past the revision's old end go; over older samples they
// took those samples' place, which come back from the revision as the take found it.
void AudioRecorder::takeBackFramesPastTheEnd() {
    const Int64 end = m_position.load();
    const Int64 surplus = std::min(m_device->framesPastTheEnd(), end);
    if (surplus <= 0 || !m_copying.load() || !m_takenOver) return;
    const Int64 at = end - surplus;
    const Int64 original = m_clip->lengthInFrames(*m_takenOver);
    if (end > original && m_clip->lengthInFrames(m_revision) == end) {
        const Int64 from = std::max(at, original);
        if (m_clip->deleteSamples(m_revision, from, end - from) != end - from) return;
    }
    if (at < original &&
        !m_clip->duplicateDataAndOverwrite(*m_takenOver, at, std::min(end, original) - at, m_revision, at))
        return;
    m_position.store(at);
}

void AudioRecorder::forgetTakenOverAudio() {
    if (m_takenOver) m_clip->discardRevision(*std::exchange(m_takenOver, std::nullopt));
}

void AudioRecorder::setRecordingPositionInFrames(Int64 position) {
    if (!m_valid.load() || !m_clip) return;
    const Int64 length = m_clip->lengthInFrames(m_revision);
    if (position > length) {
        VESK_WARN("recording position out of bounds! this would create a gap! setting to clip length");
        position = length;
    }
    m_position.store(position);
}

void AudioRecorder::OnRecordingPositionDidChange(PositionCallback callback) {
    if (!m_valid.load()) return;
    std::lock_guard lock(m_callbackLock);
    m_positionChanged = std::move(callback);
}

void AudioRecorder::OnRecordingDidFail(FailureCallback callback) {
    if (!m_valid.load()) return;
    std::optional<pxo::Error> untold;
    {
        std::lock_guard lock(m_callbackLock);
        m_failed = std::move(callback);
        if (m_failed) untold = std::exchange(m_untoldFailure, std::nullopt);
        callback = m_failed;
    }
    if (untold) tellOnMainQueue(callback, *untold);
}

pxo::Error AudioRecorder::writeError() const {
    std::lock_guard lock(m_errorLock);
    return m_writeError;
}

float AudioRecorder::peakForChannel(Int32 channel) const {
    if (!m_valid.load() || !m_device || !m_recording.load()) return 0.0f;
    return m_device->peakForChannel(channel);
}

// Recorder queue. The same count from every channel keeps the channels aligned; a channel's
// surplus waits in its ring for the next copy.
void AudioRecorder::copyAvailableFrames() {
    if (!m_valid.load() || !m_copying.load() || !m_device) return;
    const Int32 channels = m_device->channelCount();
    if (channels == 0) return;
    Int64 frames = m_device->convertedRing(0).availableElements();
    for (Int32 c = 1; c < channels; ++c)
        frames = std::min(frames, m_device->convertedRing(c).availableElements());
    if (frames <= 0) return;
    m_scratch.resize(static_cast<size_t>(frames));

    for (Int32 c = 0; c < channels && m_valid.load(); ++c) {
        const Int64 read = m_device->convertedRing(c).readData(m_scratch.data(), frames);
        m_scratch.resize(static_cast<size_t>(read));
        Int64 at = m_position.load();
        const Int64 length = m_clip->lengthOfChannelInSamples(m_revision, c);
        if (at > length) {
            at = length;
            m_position.store(length);
        }
        const auto written = m_clip->writeSamplesToChannel(m_revision, c, at, m_scratch);
        // The clip answers a full disk with no value or a short count.
        if (written.value_or(0) != read) {
            const int reason = errno;
            pxo::Error error = written.error_or(kClipWriteError, "", "the recording could not be written");
            // Samples the clip could not store are the disk's to tell, named by the document's
            // folder, which holds the clip.
            if (!error.causedOutsideProgram())
                error = refusedByStorage(
                    std::move(error),
                    Path(std::filesystem::path(m_clip->path().string()).parent_path().string()),
                    isStorageReason(reason) ? reason : EIO);
            error.happened =
                "Recording stopped. " + error.happened + " What was recorded until then is kept.";
            VESK_WARN("recording stopped: %s", error.description.c_str());
            {
                std::lock_guard lock(m_errorLock);
                m_writeError = error;
            }
            m_copying.store(false);
            reportFailure(error);
            return;
        }
    }
    performBlockCallbackOnMainThread(m_position.fetch_add(frames) + frames);
}

void AudioRecorder::performBlockCallbackOnMainThread(Int64 position) {
    if (!m_valid.load() || !m_recording.load()) return;
    PositionCallback callback;
    {
        std::lock_guard lock(m_callbackLock);
        callback = m_positionChanged;
    }
    if (!callback) return;
    dispatch::mainQueue()->async([self = shared_from_this(), callback, position] {
        if (self->m_recording.load()) callback(position);
    });
}

void AudioRecorder::reportFailure(const pxo::Error& error) {
    FailureCallback callback;
    {
        std::lock_guard lock(m_callbackLock);
        callback = m_failed;
        // A take started on a worker is heard only once the main queue takes it in: a failure
        // before then waits for that listener, never silent.
        if (!callback) {
            m_untoldFailure = error;
            return;
        }
    }
    tellOnMainQueue(callback, error);
}

void AudioRecorder::tellOnMainQueue(const FailureCallback& callback, const pxo::Error& error) {
    dispatch::mainQueue()->async([self = shared_from_this(), callback, error] {
        if (self->m_recording.load()) callback(error);
    });
}

} // namespace vesk
