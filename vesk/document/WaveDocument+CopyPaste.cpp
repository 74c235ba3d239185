// Copy, cut, paste and paste-mix. A copy records positions only; a paste within one document and
// one format shares the source's sample blocks, every other paste streams the audio chunk by
// chunk through the document's converter.
#include "vesk/document/SamplesNotStored.h"
#include "vesk/document/WaveDocument+Operations.h"
#include "vesk/document/WaveDocument.h"

#include "vesk/conversion/AudioFormatConverter.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <string>

namespace vesk {

namespace {

const char* const kCopyFromWritableMessage =
    "Copy can only be performed on readonly revisions because we copy offsets and length - and not data. "
    "Possible changes after the copy will result in corrupt copy information! If you want to perform a 'cut' "
    "operation make sure you are not copying from the editingSession!";
const char* const kReadOnlyTargetMessage = "Can not cut from a read only revision!";
const char* const kNoSourceMessage = "Source Document is nullptr!";
const char* const kConversionMessage = "Could not convert the pasted audio!";

// A NaN rate never compares equal, so it always counts as a different format.
bool sameFormat(const AudioFormat& a, const AudioFormat& b) {
    return a.bytePerSample == b.bytePerSample && a.channelCount == b.channelCount &&
           a.sampleRate == b.sampleRate;
}

// About 1 % of the copy, at least 512 frames, never more than what is left.
Int64 chunkFrames(Int64 total, Int64 remaining) {
    Int64 frames = total / 100;
    if (frames <= 511) frames = 512;
    return std::min(frames, remaining);
}

Int64 framesOf(const SampleChunk& chunk) {
    return chunk.empty() ? 0 : static_cast<Int64>(chunk[0].size());
}

pxo::Error shortWriteError(Int64 written, Int64 wanted,
                           std::source_location where = std::source_location::current()) {
    return pxo::Error(46, pxo::errorContext(where),
                      "Could not write the pasted audio: " + std::to_string(written) + " of " +
                          std::to_string(wanted) + " frames went in!");
}

// The clipboard audio, chunk by chunk, in the target's format. With a converter, the chunk that
// ends the copy (or meets the end of the source) also drains the converter, so the whole paste
// holds exactly the rate-scaled length; a chunk may come out empty while the converter fills.
class ClipboardReader {
public:
    ClipboardReader(const WaveDocumentCopyInfo& info, AudioFormatConverter* converter)
        : m_info(info), m_converter(converter) {}

    // Reads `frames` source frames from `read` on into `chunk`; false when the converter
    // refused them. `sourceFrames` is what the source gave.
    bool next(Int64 read, Int64 frames, bool endsCopy, SampleChunk& chunk, Int64& sourceFrames) {
        const Range range(m_info.m_sourceRange.m_begin + read, frames);
        if (!m_converter) {
            (void)m_info.m_sourceDocument->readSamples(m_info.m_sourceRevisionID, range, chunk);
            sourceFrames = framesOf(chunk);
            return true;
        }
        (void)m_info.m_sourceDocument->readSamples(m_info.m_sourceRevisionID, range, m_source);
        sourceFrames = framesOf(m_source);
        chunk.clear();
        if (sourceFrames > 0 && m_converter->convert(std::move(m_source), chunk) == 0) return false;
        if (endsCopy || sourceFrames < frames) (void)m_converter->flush(chunk);
        return true;
    }

private:
    const WaveDocumentCopyInfo& m_info;
    AudioFormatConverter* m_converter;
    SampleChunk m_source;
};

// Raises the paste's finish event with the error and hands the error back, posted when asked.
pxo::Error finishPasteWithError(WaveDocument& document, pxo::Error error, bool post) {
    document.dispatchEvent(WaveDocument::EventTypeOptDocRevID::DidFinishPaste,
                           pxo::optional<WaveDocumentRevisionID>(error));
    return post ? document.postError(std::move(error)) : error;
}

// Streams the copy's audio in the target's format and hands each chunk to `store` with its offset
// from the paste's start; `store` answers the frames that went in, or an error it has already
// finished the paste with. When `sourceMayEndEarly`, the end of the source ends the stream with the
// frames that exist; otherwise it is an error. Answers the frames stored. A store the disk refuses
// gives back all the paste wrote (`writes`) before it is told.
template <typename Store>
Result<Int64> streamClipboard(WaveDocument& document, const WaveDocumentCopyInfo& info,
                              AudioFormatConverter* converter, bool sourceMayEndEarly, RunWrites& writes,
                              Store&& store) {
    // A paste that stops before the copy's frames are used up fails: a short or refused write and
    // a refused conversion are errors, never a shorter success.
    const Int64 length = info.m_sourceRange.m_length;
    ClipboardReader reader(info, converter);
    SampleChunk chunk;
    Int64 read = 0, written = 0, stored = 0, remaining = length;
    while (remaining > 0) {
        const Int64 frames = chunkFrames(length, remaining);
        Int64 sourceFrames = 0;
        if (!reader.next(read, frames, remaining - frames <= 0, chunk, sourceFrames))
            return finishPasteWithError(document, PXO_ERROR(47, kConversionMessage), true);
        if (!sourceMayEndEarly && sourceFrames < frames)
            return finishPasteWithError(document, PXO_ERROR(64, "Could not read source data!"), true);
        const Int64 wanted = framesOf(chunk);
        Int64 went = 0;
        if (wanted > 0) {
            Result<Int64> result = store(chunk, written);
            if (!result) return result.error();
            went = result.value();
            if (went != wanted) {
                // All of it went back, so a next try needs room for the whole paste.
                writes.giveBack();
                return finishPasteWithError(document,
                                            samplesNotStored(shortWriteError(went, wanted), document.path(),
                                                             "the pasted audio",
                                                             length * static_cast<Int64>(chunk.size()) *
                                                                 static_cast<Int64>(sizeof(float))),
                                            true);
            }
            stored += went;
        }
        if (sourceFrames == 0) break; // the copy runs past the end of its source
        document.dispatchEvent(WaveDocument::EventTypeFloat32::DidUpdatePasteProgress,
                               static_cast<Float32>(read) / static_cast<Float32>(length));
        written += went;
        read += frames;
        remaining -= frames;
        if (sourceFrames < frames) break;
    }
    return stored;
}

} // namespace

AudioFormatConverter* WaveDocument::pasteConverterFor(const AudioFormat& source, const AudioFormat& target) {
    if (sameFormat(source, target)) return nullptr;
    if (!m_pasteConverter) m_pasteConverter = std::make_shared<AudioFormatConverter>();
    m_pasteConverter->reset();
    m_pasteConverter->setInputFormat(source);
    m_pasteConverter->setOutputFormat(target);
    return m_pasteConverter.get();
}

Result<WaveDocumentCopyInfo> WaveDocument::copy(WaveDocumentRevisionID revision, Range range) {
    if (!documentRevisionByID(revision).readonly) return postError(PXO_ERROR(56, kCopyFromWritableMessage));
    WaveDocumentCopyInfo info;
    info.init(shared_from_this(), revision, std::move(range));
    return info;
}

Result<WaveDocumentCopyInfo> WaveDocument::cut(WaveDocumentRevisionID source, WaveDocumentRevisionID target,
                                               Range range) {
    if (auto refused = refusalOfReadOnly(target, kReadOnlyTargetMessage)) return *refused;
    (void)operations::stopTransport(*this, *m_transport, target);
    auto copied = copy(source, range);
    auto deleted = deleteSamples(target, {range});
    if (deleted) return copied;
    if (deleted.has_error()) return deleted.error();
    return pxo::Error(45, __PRETTY_FUNCTION__, "deleteSamples() returned false in WaveDocument::cut()");
}

Result<Range> WaveDocument::paste(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info, Range range,
                                  PasteMode mode) {
    if (!info.m_sourceDocument) return postError(PXO_ERROR(55, kNoSourceMessage));
    if (auto refused = refusalOfReadOnly(revision, kReadOnlyTargetMessage)) return *refused;
    (void)operations::stopTransport(*this, *m_transport, revision);

    const WaveDocument& source = *info.m_sourceDocument;
    const AudioFormat sourceFormat = source.clipFormat(info.m_sourceRevisionID);
    const AudioFormat targetFormat = clipFormat(revision);
    AudioFormatConverter* const converter = pasteConverterFor(sourceFormat, targetFormat);
    dispatchEvent(EventTypeVoid::DidBeginPaste);

    const Int64 sourceBegin = info.m_sourceRange.m_begin;
    const Int64 length = info.m_sourceRange.m_length;
    const Int64 offset = range.m_begin;

    if (!converter && &source == this) {
        // Same document, same format: the target refers to the source's blocks.
        const auto sourceClip = audioClipRevisionIDByDocumentRevisionID(info.m_sourceRevisionID);
        const auto targetClip = audioClipRevisionIDByDocumentRevisionID(revision);
        if (mode == PasteModeOverwriteRange) {
            for (int channel = 0; channel < targetFormat.channelCount; ++channel)
                (void)m_audioClip->deleteSamplesFromChannel(targetClip, channel, range.m_begin,
                                                            range.m_length);
            (void)removeAudioFromMarkers_nonewrev(revision, range.m_begin, range.m_length);
        }
        const bool duplicated =
            mode == PasteModeOverwrite
                ? m_audioClip->duplicateDataAndOverwrite(sourceClip, sourceBegin, length, targetClip, offset)
                : m_audioClip->duplicateDataAndInsert(sourceClip, sourceBegin, length, targetClip, offset);
        if (!duplicated)
            return finishPasteWithError(
                *this, PXO_ERROR(44, "could not duplicate data and overwrite in ::paste_async()"), true);
        if (mode != PasteModeOverwrite)
            (void)moveMarkersAndSelectionsAfterOffsetToRightByLength_nonewrev(revision, offset, length);
        dispatchEvent(EventTypeOptDocRevID::DidFinishPaste, pxo::optional<WaveDocumentRevisionID>(revision));
        return Range(offset, length);
    }

    RunWrites writes(*m_audioClip, audioClipRevisionIDByDocumentRevisionID(revision));
    if (mode == PasteModeOverwriteRange) {
        auto deleted = deleteSamples(revision, {range});
        if (!deleted) return finishPasteWithError(*this, deleted.error(), true);
    }

    auto pasted =
        streamClipboard(*this, info, converter, true, writes, [&](const SampleChunk& chunk, Int64 at) {
            auto result = mode == PasteModeOverwrite ? writeSamples(revision, offset + at, chunk)
                                                     : insertSamples(revision, offset + at, chunk);
            return result ? result : Result<Int64>(finishPasteWithError(*this, result.error(), false));
        });
    if (!pasted) return pasted.error();
    dispatchEvent(EventTypeOptDocRevID::DidFinishPaste, pxo::optional<WaveDocumentRevisionID>(revision));
    return Range(offset, pasted.value());
}

Result<Range> WaveDocument::pasteOverwrite(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info,
                                           Int64 offset) {
    auto pasted = paste(revision, std::move(info), Range(offset, 0), PasteModeOverwrite);
    if (!pasted) return postError(pasted.error());
    return pasted;
}

Result<Range> WaveDocument::pasteInsert(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info,
                                        Int64 offset) {
    auto pasted = paste(revision, std::move(info), Range(offset, 0), PasteModeInsert);
    if (!pasted) return postError(pasted.error());
    return pasted;
}

Result<Range> WaveDocument::pasteOverwriteRange(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info,
                                                Range range) {
    auto pasted = paste(revision, std::move(info), std::move(range), PasteModeOverwriteRange);
    if (!pasted) return postError(pasted.error());
    return pasted;
}

Result<Range> WaveDocument::pasteMix(WaveDocumentRevisionID revision, WaveDocumentCopyInfo info, Int64 offset,
                                     Float32, Float32) {
    const WaveDocumentRevision record = documentRevisionByID(revision);
    if (record.readonly) return postError(PXO_ERROR(56, kReadOnlyTargetMessage));
    if (!info.m_sourceDocument) return postError(PXO_ERROR(55, kNoSourceMessage));
    if (record.previousRevisionUID.isNone())
        return postError(PXO_ERROR(48, "The revision has no previous revision to mix onto!"));
    (void)operations::stopTransport(*this, *m_transport, revision);

    // The audio under the mix comes from the previous revision, so a mix replaces what earlier
    // steps of the same session did there.
    const WaveDocumentRevisionID base = record.previousRevisionUID;
    const AudioFormat sourceFormat = info.m_sourceDocument->clipFormat(info.m_sourceRevisionID);
    const AudioFormat targetFormat = clipFormat(revision);
    AudioFormatConverter* const converter = pasteConverterFor(sourceFormat, targetFormat);
    dispatchEvent(EventTypeVoid::DidBeginPaste);

    SampleChunk mix;
    RunWrites writes(*m_audioClip, audioClipRevisionIDByDocumentRevisionID(revision));
    auto mixed =
        streamClipboard(*this, info, converter, false, writes, [&](const SampleChunk& clipboard, Int64 at) {
            const Int64 wanted = framesOf(clipboard);
            (void)readSamples(base, Range(offset + at, wanted), mix);
            if (mix.size() != clipboard.size())
                return Result<Int64>(finishPasteWithError(
                    *this, PXO_ERROR(64, "Mix and source data don't have the same number of channels!"),
                    true));
            // Past the previous revision's end the clipboard audio lies over silence.
            for (size_t c = 0; c < mix.size(); ++c)
                if (mix[c].size() < clipboard[c].size()) mix[c].resize(clipboard[c].size(), 0.0f);
            if (framesOf(mix) != wanted)
                return Result<Int64>(
                    finishPasteWithError(*this, PXO_ERROR(65, "Could not read source data!"), true));
            // Unit gain, no clipping: a sum beyond full scale is stored as it is.
            for (size_t c = 0; c < mix.size(); ++c)
                for (size_t j = 0; j < clipboard[c].size(); ++j)
                    mix[c][j] += clipboard[c][j];
            auto result = writeSamples(revision, offset + at, mix);
            return result ? result : Result<Int64>(finishPasteWithError(*this, result.error(), false));
        });
    if (!mixed) return mixed.error();
    dispatchEvent(EventTypeOptDocRevID::DidFinishPaste, pxo::optional<WaveDocumentRevisionID>(revision));
    return Range(offset, mixed.value());
}

Result<WaveDocumentCopyInfo> copyInfoWithOwnAudio(const WaveDocumentCopyInfo& info, const Path& bundle) {
    if (!info.m_sourceDocument) return PXO_ERROR(55, kNoSourceMessage);
    if (bundle.empty()) return PXO_ERROR(21, "There is no folder for the clipboard's audio!");
    const WaveDocument& source = *info.m_sourceDocument;
    const WaveDocumentRevisionID sourceRevision = info.m_sourceRevisionID;
    const AudioFormat format =
        source.audioClip()->audioFormat(source.audioClipRevisionIDByDocumentRevisionID(sourceRevision));

    // The bundle goes with the last holder of the record, once the document has let go of it.
    std::shared_ptr<WaveDocument> own(new WaveDocument(), [bundle](WaveDocument* document) {
        delete document;
        if (utils::fs::pathExists(bundle) && !utils::fs::deleteItemAtPath(bundle))
            VESK_WARN("could not delete the clipboard's bundle %s", bundle.c_str());
    });
    auto created = own->initNewAtPathWithFormat(bundle, format, source.playbackFormat(sourceRevision));
    if (!created) return created.error();
    auto session =
        own->beginEditingSession(created.value(), "Clipboard", true, "vesk::copyInfoWithOwnAudio()");
    if (!session) return session.error();

    constexpr Int64 kChunkFrames = 1 << 16;
    const Int64 length = info.m_sourceRange.m_length;
    SampleChunk chunk;
    Int64 copied = 0;
    while (copied < length) {
        const Int64 frames = std::min(kChunkFrames, length - copied);
        const Int64 read =
            source.readSamples(sourceRevision, Range(info.m_sourceRange.m_begin + copied, frames), chunk);
        if (read <= 0) break; // the range runs past the source's end: so does the copy's
        auto written = own->writeSamples(session.value(), copied, chunk);
        if (!written) return written.error();
        if (written.value() != read) return shortWriteError(written.value(), read);
        copied += read;
        if (read < frames) break;
    }
    auto finished = own->finishEditingSession(session.value(), "");
    if (!finished) return finished.error();

    // The same length and channels as the original record, so a paste of it does what a paste
    // from the source would have done.
    Range range = info.m_sourceRange;
    range.m_begin = 0;
    WaveDocumentCopyInfo detached;
    detached.init(std::move(own), finished.value(), std::move(range));
    return detached;
}

} // namespace vesk
