// Effect chains, whole-range processes and generators run over a revision's audio.
#include "vesk/document/SamplesNotStored.h"
#include "vesk/document/WaveDocument+Operations.h"
#include "vesk/document/WaveDocument.h"

#include "vesk/dsp/AudioEffect.h"
#include "vesk/dsp/AudioGenerator.h"
#include "vesk/dsp/AudioProcess.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <optional>

namespace vesk {

using operations::kReadOnlyRevisionMessage;

namespace {

bool isNeutral(const WaveDocument::EffectCurve& curve) {
    return curve.start == 1.0f && curve.end == 1.0f;
}

// A chunk of about a hundredth of the range, at least 512 frames, never longer than the range
// nor than what the effects accept.
Int64 effectChunkSize(Int64 rangeLength, Int64 effectMaximum) {
    Int64 size = std::min(std::max<Int64>(rangeLength / 100, 512), rangeLength);
    if (effectMaximum > 0) size = std::min(size, effectMaximum);
    return size;
}

Int64 framesIn(const SampleChunk& chunk) {
    return chunk.empty() ? 0 : static_cast<Int64>(chunk.front().size());
}

bool wroteAll(const Optional<Int64>& written, Int64 expected) {
    return written && written.value() == expected;
}

// The frames by which a chain's output lags its input; a plug-in saying more than a minute is
// taken to say nothing.
Int64 chainLatency(const std::vector<std::shared_ptr<AudioEffect>>& effects, Float32 sampleRate) {
    const auto limit = static_cast<Int64>(60.0 * static_cast<double>(sampleRate));
    Int64 latency = 0;
    for (const auto& effect : effects)
        if (const Int64 frames = effect->latencyInFrames(); frames > 0 && frames <= limit) latency += frames;
    return latency;
}

} // namespace

status WaveDocument::applyEffectsOnRange(WaveDocumentRevisionID revision,
                                         std::vector<std::shared_ptr<AudioEffect>> effects, Range range,
                                         EffectCurve curve) {
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    if (effects.empty() || range.length() == 0) return true;
    if (!isNeutral(curve)) return postError(PXO_ERROR(58, "Effect curves not implemented yet!"));

    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const AudioFormat format = m_audioClip->audioFormat(clipRevision);
    // Channels the revision does not have are ignored, as processes ignore them.
    const std::vector<int> channels = clipChannelsOfRange(range, format);
    if (channels.empty()) return true;

    const auto stopped = operations::stopTransport(*this, *m_transport, revision);

    const Int64 effectMaximum = effects.front()->maxSampleChunkSize();
    for (const auto& effect : effects)
        if (effect->maxSampleChunkSize() != effectMaximum)
            return postError(PXO_ERROR(22, "All Effects in Chain must have the same sample chunk size!"));
    const Int64 chunkSize = effectChunkSize(range.length(), effectMaximum);

    dispatchEvent(EventTypeString::DidBeginApplyingEffect,
                  effects.size() == 1 ? effects.front()->descriptiveName() : std::string("Effects ..."));
    for (const auto& effect : effects)
        effect->reset();

    RunWrites writes(*m_audioClip, clipRevision);
    std::optional<pxo::Error> failure;
    bool processedAny = false;
    // The chain's output lags its input by its latency: that many frames of output are dropped
    // and, once the range is read, silence is fed until the last frame of the range is out, so
    // the processed audio lands where it came from.
    std::optional<Int64> lagging;   // output frames still to drop; known after the first chunk
    Int64 position = range.begin(); // the next frame read
    Int64 inputEnd = range.end();
    Int64 written = range.begin(); // the next frame written
    SampleChunk chunk;             // reused: each read refills every channel list
    while (written < inputEnd) {
        Int64 frames = 0;
        if (position < inputEnd) {
            frames = m_audioClip->readSamples(clipRevision, position,
                                              std::min(chunkSize, inputEnd - position), chunk);
            if (frames == 0) {
                inputEnd = position; // the revision ends here
                continue;
            }
        } else {
            frames = std::min(chunkSize, inputEnd - written + lagging.value_or(0));
            for (auto& samples : chunk)
                samples.assign(static_cast<size_t>(frames), 0.0f);
        }

        const bool processed = std::all_of(effects.begin(), effects.end(),
                                           [&](const auto& effect) { return effect->process(chunk); });
        if (!processed) {
            failure = PXO_ERROR(44, "Effect failed for unknown reasons");
            break;
        }
        if (!lagging) lagging = chainLatency(effects, format.sampleRate);
        position += frames;
        const Int64 dropped = std::min(*lagging, frames);
        *lagging -= dropped;
        const Int64 kept = std::min(frames - dropped, inputEnd - written);
        if (dropped > 0 || kept < frames)
            for (auto& samples : chunk) {
                samples.erase(samples.begin(), samples.begin() + dropped);
                samples.resize(static_cast<size_t>(kept));
            }
        bool stored = true;
        if (kept > 0 && range.m_validForAllChanels) {
            stored = wroteAll(m_audioClip->writeSamples(clipRevision, written, chunk), kept);
        } else if (kept > 0) {
            for (const int channel : channels) {
                const auto& samples = chunk[static_cast<size_t>(channel)];
                stored = stored &&
                         wroteAll(m_audioClip->writeSamplesToChannel(clipRevision, channel, written, samples),
                                  static_cast<Int64>(samples.size()));
            }
        }
        if (!stored) {
            // All of it went back, so a next try needs room for the whole range.
            writes.giveBack();
            failure = samplesNotStored(
                PXO_ERROR(46, "Could not store the processed samples!"), path(), "the processed audio",
                (inputEnd - range.begin()) * static_cast<Int64>(channels.size() * sizeof(float)));
            break;
        }
        processedAny = true;
        dispatchEvent(EventTypeFloat32::DidUpdateEffectProgress,
                      static_cast<Float32>(static_cast<double>(written - range.begin()) /
                                           static_cast<double>(range.length())));
        written += kept;
    }
    if (!failure && !processedAny) failure = PXO_ERROR(44, "Effect failed for unknown reasons");

    m_audioClip->optimizeBuffers(clipRevision);
    destroyPlaybackDeviceAndPlayer();
    // A failure is returned as well, so the caller discards the half-processed revision.
    if (!failure) operations::resumeTransportAtSameTime(*this, *m_transport, revision, stopped);
    return operations::finishRun(*this, revision, failure);
}

status WaveDocument::applyProcessOnRange(WaveDocumentRevisionID revision,
                                         std::shared_ptr<AudioProcess> process, Range range,
                                         EffectCurve curve) {
    if (!process) return postError(PXO_ERROR(55, "process == nullptr!"));
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    if (range.length() == 0) return postError(PXO_ERROR(57, "inSizeInFrames == 0!"));
    if (!isNeutral(curve)) return postError(PXO_ERROR(58, "Effect curves not implemented yet!"));

    const auto stopped = operations::stopTransport(*this, *m_transport, revision);

    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const Int64 lengthBefore = m_audioClip->lengthInFrames(clipRevision);
    const std::string name = process->descriptiveName();
    // The callbacks stay on the process after the run, so they hold the document weakly.
    const std::weak_ptr<WaveDocument> weakDocument = weak_from_this();
    auto failure = std::make_shared<std::optional<pxo::Error>>();

    process->OnProcessDidBegin([weakDocument, name] {
        if (auto document = weakDocument.lock())
            document->dispatchEvent(EventTypeString::DidBeginApplyingEffect, name);
    });
    process->OnProcessDidChangeProgress([weakDocument](double progress) {
        if (auto document = weakDocument.lock())
            document->dispatchEvent(EventTypeFloat32::DidUpdateEffectProgress,
                                    static_cast<Float32>(progress));
    });
    // The process calls back from its own run, so it is there when the callback runs, and so are
    // the run's writes, which a refused store gives back.
    const AudioProcess* run = process.get();
    auto writes = std::make_shared<RunWrites>(*m_audioClip, clipRevision);
    process->OnProcessDidFinish([weakDocument, run, revision, clipRevision, range, lengthBefore, failure,
                                 weakWrites = std::weak_ptr<RunWrites>(writes)](bool success) {
        auto document = weakDocument.lock();
        if (!document) return;
        // Before the lengths are compared, so that the markers stay where they were too.
        if (auto refused = weakWrites.lock();
            refused && !success && run->storeRefusal() != AudioProcess::StoreRefusal::None)
            refused->giveBack();
        document->m_audioClip->optimizeBuffers(clipRevision);
        const Int64 lengthAfter = document->m_audioClip->lengthInFrames(clipRevision);
        if (lengthAfter < lengthBefore)
            (void)document->moveMarkersAndSelectionsAfterOffsetToLeftByLength_nonewrev(
                revision, range.begin(), lengthBefore - lengthAfter);
        else if (lengthAfter > lengthBefore)
            (void)document->moveMarkersAndSelectionsAfterOffsetToRightByLength_nonewrev(
                revision, range.begin(), lengthAfter - lengthBefore);
        // A shorter result may leave a region reaching past the end.
        if (lengthAfter < lengthBefore) (void)document->fitMarkersToLength_nonewrev(revision);
        if (!success) {
            const AudioFormat format = document->m_audioClip->audioFormat(clipRevision);
            const auto bytes = range.length() *
                               static_cast<Int64>(clipChannelsOfRange(range, format).size() * sizeof(float));
            *failure = processNotStored(*run, document->path(), "the processed audio", bytes,
                                        PXO_ERROR(45, "Process failed for unknown reasons"));
        }
        (void)operations::finishRun(*document, revision, *failure);
    });

    process->processAudioClipRange(m_audioClip, clipRevision, range);
    writes.reset();

    destroyPlaybackDeviceAndPlayer();
    operations::resumeTransportAtSameTime(*this, *m_transport, revision, stopped);
    if (*failure) return **failure;
    return true;
}

status WaveDocument::applyGeneratorAtOffsetForLength(WaveDocumentRevisionID revision,
                                                     std::shared_ptr<AudioGenerator> generator, Int64 offset,
                                                     Int64 length, GeneratorWriteMode mode) {
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyRevisionMessage)) return *refused;
    if (length <= 0)
        return postError(PXO_ERROR(44, "numOfSamples is 0 in applyGeneratorAtOffsetForLength()"));

    const auto stopped = operations::stopTransport(*this, *m_transport, revision);
    const Int64 chunkSize = std::min(length, std::max<Int64>(length / 100, 512));

    dispatchEvent(EventTypeString::DidBeginApplyingEffect, generator->descriptiveName());
    generator->reset();

    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    // A generator that fails keeps what went in, as a failing effect does.
    RunWrites writes(*m_audioClip, clipRevision);
    auto fail = [this, revision](pxo::Error error) -> status {
        return operations::finishRun(*this, revision, error);
    };

    const auto channelCount =
        static_cast<size_t>(std::max<Int32>(m_audioClip->audioFormat(clipRevision).channelCount, 0));
    Int64 position = offset;
    Int64 remaining = length;
    SampleChunk chunk(channelCount); // its lists keep their room from chunk to chunk
    // Everything went back, so a next try needs room for the whole run.
    const auto generatedNotStored = [&] {
        writes.giveBack();
        if (mode == GeneratorWriteModeInsert && position > offset)
            (void)moveMarkersAndSelectionsAfterOffsetToLeftByLength_nonewrev(revision, offset,
                                                                             position - offset);
        return samplesNotStored(PXO_ERROR(46, "Could not store the generated samples!"), path(),
                                "the generated audio",
                                length * static_cast<Int64>(channelCount * sizeof(float)));
    };
    do {
        for (auto& list : chunk)
            list.clear();
        auto generated = generator->generateAudio(std::min(chunkSize, remaining), chunk);
        if (!generated) return fail(generated.error());
        const Int64 frames = framesIn(chunk);
        // A generator that makes nothing would never finish the run.
        if (generated.value() <= 0 || generated.value() != frames)
            return fail(PXO_ERROR(46, "The generator did not fill its chunk!"));
        if (mode == GeneratorWriteModeInsert) {
            if (m_audioClip->insertSamples(clipRevision, position, chunk) != frames)
                return fail(generatedNotStored());
            // Markers at or after the insertion point stay on the audio they marked.
            (void)moveMarkersAndSelectionsAfterOffsetToRightByLength_nonewrev(revision, position, frames);
        } else if (mode == GeneratorWriteModeOverwrite) {
            if (!wroteAll(m_audioClip->writeSamples(clipRevision, position, chunk), frames))
                return fail(generatedNotStored());
        } else {
            return fail(PXO_ERROR(666, "Unsupported Generator Mode!"));
        }
        remaining -= generated.value();
        dispatchEvent(
            EventTypeFloat32::DidUpdateEffectProgress,
            static_cast<Float32>(static_cast<double>(length - remaining) / static_cast<double>(length)));
        position += generated.value();
    } while (remaining > 0);

    m_audioClip->optimizeBuffers(clipRevision);
    destroyPlaybackDeviceAndPlayer();
    operations::resumeTransportAtSameTime(*this, *m_transport, revision, stopped);
    return operations::finishRun(*this, revision, {});
}

} // namespace vesk
