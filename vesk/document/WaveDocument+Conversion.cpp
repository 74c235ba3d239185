// Changing a revision's channel count and sample rate in place on its clip revision.
#include "vesk/document/MarkerLayout.h"
#include "vesk/document/SamplesNotStored.h"
#include "vesk/document/WaveDocument+Operations.h"
#include "vesk/document/WaveDocument.h"

#include "vesk/dsp/AudioProcess.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/storage/ScratchFile.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using operations::kReadOnlyRevisionMessage;

namespace {

constexpr Int64 kConversionSlice = 4096;

AudioFormat withChannels(AudioFormat format, Int32 channels) {
    format.channelCount = channels;
    return format;
}

// Progress of the channel conversions: reported before each slice, never above 1.
class SliceProgress {
public:
    explicit SliceProgress(double step) : m_step(step) {}
    Float32 next() {
        const Float32 reported = std::min(m_value, 1.0f);
        m_value = static_cast<Float32>(m_value + m_step);
        return reported;
    }

private:
    double m_step;
    Float32 m_value = 0;
};

double stepPerSlice(Int64 length, double share) {
    return length > 0 ? static_cast<double>(kConversionSlice) / static_cast<double>(length) * share : 0.0;
}

bool storedAll(const Optional<Int64>& written, size_t expected) {
    return written && written.value() == static_cast<Int64>(expected);
}

// Tidies the block lists and drops the devices built for the old format.
status finishChannelConversion(WaveDocument& document, AudioClip& clip, WaveDocumentRevisionID revision,
                               AudioClipRevisionID clipRevision, const std::optional<pxo::Error>& failure) {
    clip.optimizeBuffers(clipRevision);
    document.destroyPlaybackDeviceAndPlayer();
    document.destroyRecordingDeviceAndRecorder();
    return operations::finishRun(document, revision, failure);
}

} // namespace

status WaveDocument::convertToMono(WaveDocumentRevisionID revision, bool mixdown) {
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const AudioFormat format = m_audioClip->audioFormat(clipRevision);
    if (format.channelCount != 2)
        return postError(PXO_ERROR(57, "channelcount != 2! We don't support this yet!"));
    if (m_transport->state() != TransportState::Idle) (void)m_transport->stop();

    auto finish = [&](std::optional<pxo::Error> failure) {
        return finishChannelConversion(*this, *m_audioClip, revision, clipRevision, failure);
    };

    if (!mixdown) {
        // The left channel becomes the mono audio as it is.
        dispatchEvent(EventTypeString::DidBeginApplyingEffect, std::string("Convert To Mono"));
        m_audioClip->setAudioFormat(clipRevision, withChannels(format, 1));
        return finish({});
    }

    dispatchEvent(EventTypeString::DidBeginApplyingEffect, std::string("Convert To Mono [Mixdown]"));
    const Int64 length = m_audioClip->lengthOfChannelInSamples(clipRevision, 0);
    m_audioClip->optimizeBuffers(clipRevision);
    // What the rest of the run still has to write, for the words of a full disk.
    auto notStored = [&](Int64 offset, Int64 channels) {
        return (length - offset) * channels * static_cast<Int64>(sizeof(float));
    };
    RunWrites writes(*m_audioClip, clipRevision);
    auto scratchFailed = [&](Int64 offset) {
        return samplesNotStoredInScratch(PXO_ERROR(48, "Could not store the converted samples!"),
                                         "the converted audio", notStored(offset, 2));
    };
    // All of it went back, so a next try needs room for the whole channel.
    auto storeFailed = [&] {
        writes.giveBack();
        return samplesNotStored(PXO_ERROR(48, "Could not store the converted samples!"), path(),
                                "the converted audio", notStored(0, 1));
    };

    // Both channels go to scratch files first, so channel 0 is never read while it is rewritten.
    ScratchFile left;
    ScratchFile right;
    if (!left.isOpen() || !right.isOpen()) return finish(scratchFailed(0));
    SliceProgress progress(stepPerSlice(length, 0.5));
    std::vector<float> a;
    std::vector<float> b;
    for (Int64 offset = 0;;) {
        if (m_audioClip->readSamplesFromChannel(clipRevision, 0, offset, kConversionSlice, a) == 0) break;
        if (left.writeToHeadPosition(a) != static_cast<Int64>(a.size())) return finish(scratchFailed(offset));
        const Int64 read = m_audioClip->readSamplesFromChannel(clipRevision, 1, offset, kConversionSlice, b);
        if (read == 0) break;
        if (right.writeToHeadPosition(b) != static_cast<Int64>(b.size()))
            return finish(scratchFailed(offset));
        dispatchEvent(EventTypeFloat32::DidUpdateEffectProgress, progress.next());
        offset += read;
    }

    m_audioClip->setAudioFormat(clipRevision, withChannels(format, 1));

    (void)left.seek(0);
    (void)right.seek(0);
    for (Int64 offset = 0;;) {
        if (left.readFromHeadPosition(a, kConversionSlice) == 0) break;
        const Int64 read = right.readFromHeadPosition(b, kConversionSlice);
        if (read == 0) break;
        // A plain sum: no halving and no clipping.
        std::vector<float> mixed(std::min(a.size(), b.size()));
        for (size_t i = 0; i < mixed.size(); ++i)
            mixed[i] = a[i] + b[i];
        if (!storedAll(m_audioClip->writeSamplesToChannel(clipRevision, 0, offset, mixed), mixed.size()))
            return finish(storeFailed());
        dispatchEvent(EventTypeFloat32::DidUpdateEffectProgress, progress.next());
        offset += read;
    }
    return finish({});
}

status WaveDocument::convertToStereo(WaveDocumentRevisionID revision) {
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const AudioFormat format = m_audioClip->audioFormat(clipRevision);
    if (format.channelCount != 1)
        return postError(PXO_ERROR(53, "channelcount != 1! We don't support this yet!"));
    if (m_transport->state() != TransportState::Idle) (void)m_transport->stop();

    dispatchEvent(EventTypeString::DidBeginApplyingEffect, std::string("Convert To Stereo"));
    const Int64 length = m_audioClip->lengthOfChannelInSamples(clipRevision, 0);
    m_audioClip->optimizeBuffers(clipRevision);
    m_audioClip->setAudioFormat(clipRevision, withChannels(format, 2));
    // Slot 1 may still hold a longer channel from before a mono conversion; only the copy stays.
    const Int64 stale = m_audioClip->lengthOfChannelInSamples(clipRevision, 1) - length;
    if (stale > 0) (void)m_audioClip->deleteSamplesFromChannel(clipRevision, 1, length, stale);

    RunWrites writes(*m_audioClip, clipRevision);
    std::optional<pxo::Error> failure;
    SliceProgress progress(stepPerSlice(length, 1.0));
    std::vector<float> samples;
    for (Int64 offset = 0;;) {
        const Int64 read =
            m_audioClip->readSamplesFromChannel(clipRevision, 0, offset, kConversionSlice, samples);
        if (read == 0) break;
        if (!storedAll(m_audioClip->writeSamplesToChannel(clipRevision, 1, offset, samples),
                       samples.size())) {
            // All of it went back, so a next try needs room for the whole channel.
            writes.giveBack();
            failure = samplesNotStored(PXO_ERROR(48, "Could not store the converted samples!"), path(),
                                       "the converted audio", length * static_cast<Int64>(sizeof(float)));
            break;
        }
        dispatchEvent(EventTypeFloat32::DidUpdateEffectProgress, progress.next());
        offset += read;
    }

    return finishChannelConversion(*this, *m_audioClip, revision, clipRevision, failure);
}

status WaveDocument::changeSampleRate(WaveDocumentRevisionID revision, Int64 rate, bool resample) {
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    if (rate <= 0) return postError(PXO_ERROR(57, "The sample rate must be greater than 0!"));

    auto process = std::make_shared<processes::Resample>();
    process->init(static_cast<Float32>(rate), resample);

    const Int64 cursor = cursorPositionInFrames(revision);
    const double seconds = convertFromFramesToSeconds(revision, cursor);
    auto stopped = operations::stopTransport(*this, *m_transport, revision);
    stopped.seconds = seconds;

    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    std::vector<Marker> markers = documentStateByID(revision).markers;
    if (resample) {
        // A single-precision quotient, widened afterwards.
        const float ratio = static_cast<Float32>(rate) / m_audioClip->audioFormat(clipRevision).sampleRate;
        for (auto& marker : markers) {
            marker.location = static_cast<Int64>(std::trunc(static_cast<double>(marker.location) * ratio));
            marker.length = static_cast<Int64>(std::trunc(static_cast<double>(marker.length) * ratio));
        }
    }

    std::optional<pxo::Error> failure;
    // The process calls back from within its run, while the run's writes are there to give back.
    RunWrites writes(*m_audioClip, clipRevision);
    process->OnProcessDidBegin([this] {
        dispatchEvent(EventTypeString::DidBeginApplyingEffect, std::string("Change Sample Rate"));
    });
    process->OnProcessDidChangeProgress([this](double progress) {
        dispatchEvent(EventTypeFloat32::DidUpdateEffectProgress, static_cast<Float32>(progress));
    });
    process->OnProcessDidFinish([&, this](bool success) {
        if (!success && process->storeRefusal() != AudioProcess::StoreRefusal::None) writes.giveBack();
        m_audioClip->optimizeBuffers(clipRevision);
        if (!success) {
            // About what the resampled channels take, at the new rate.
            const AudioFormat format = m_audioClip->audioFormat(clipRevision);
            const double scale = resample ? static_cast<double>(rate) / format.sampleRate : 1.0;
            const auto bytes =
                static_cast<Int64>(static_cast<double>(m_audioClip->lengthInFrames(clipRevision)) * scale *
                                   format.channelCount * sizeof(float));
            failure = processNotStored(*process, path(), "the resampled audio", bytes,
                                       PXO_ERROR(47, "Sample Rate Change failed because of uknown reasons"));
            (void)operations::finishRun(*this, revision, failure);
            return;
        }
        // Truncated positions may still reach a frame past the resampled audio.
        markerlayout::fitToLength(markers, m_audioClip->lengthInFrames(clipRevision));
        (void)replaceMarkers(revision, markers);
        // The same time in seconds at the new rate; set directly, without clamping or an event.
        m_cursor = convertFromSecondsToFrames(revision, seconds);
        (void)operations::finishRun(*this, revision, {});
    });

    process->processAudioClipRange(m_audioClip, clipRevision,
                                   Range(0, m_audioClip->lengthInFrames(clipRevision)));

    destroyPlaybackDeviceAndPlayer();
    operations::resumeTransportAtSameTime(*this, *m_transport, revision, stopped);
    // Returned as well, so the caller discards the session.
    if (failure) return *failure;
    return true;
}

} // namespace vesk
