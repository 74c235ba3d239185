// Export: a range of a revision written to a sound file of a chosen kind and format. The writer
// writes aside and renames its file over the target only once it is finished and synced, so an
// existing target is replaced by a whole file or not at all.
#include "vesk/document/DocumentFormatLimits.h"
#include "vesk/document/WaveDocument.h"

#include "platform/foundation/File.h"
#include "vesk/conversion/ChannelMixdown.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/StorageRefusal.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <cerrno>

namespace vesk {

namespace {

// MP3 frames hold 1152 samples, so its chunks are a whole number of them.
Int64 exportChunkFrames(AudioFileType type) {
    return type == AudioFileTypeMP3 ? 44096 : 88192;
}

// The range within the revision's length: a begin outside it becomes 0, a length running past the
// end is cut there, and a negative length exports nothing.
Range clampedRange(Range range, Int64 length) {
    if (range.m_begin < 0 || range.m_begin >= length) range.m_begin = 0;
    range.m_length = std::clamp<Int64>(range.m_length, 0, length - range.m_begin);
    return range;
}

} // namespace

status WaveDocument::exportRangeToPath(WaveDocumentRevisionID revision, const Path& path, AudioFileType type,
                                       Range requested, AudioFormat format,
                                       const AudioFileWriterFlags& flags) {
    if (auto refused = exportFormatProblem(format, 25)) return postError(*refused);
    // A file that holds fewer channels than asked for (Save over an MP3 of a six-channel
    // document) gets them mixed down rather than refused by its writer.
    format.channelCount = std::min(format.channelCount, AudioFileWriter::maximumChannelCount(type, flags));
    const Range range = clampedRange(requested, lengthInFrames(revision));
    if (m_transport->state() != TransportState::Idle) (void)m_transport->stop();

    auto writer = AudioFileWriter::AudioFileWriterForFileType(type, flags, format);
    if (!writer) return postError(PXO_ERROR(23, "Could not create AudioFileWriter"));
    const AudioClipRevisionID clipRevision = audioClipRevisionIDByDocumentRevisionID(revision);
    const AudioFormat clipFormat = m_audioClip->audioFormat(clipRevision);
    // More than two channels into fewer are mixed here: the writers' own conversion would keep
    // the first ones, and the MP3 encoder takes no more than two.
    const bool mixingDown = clipFormat.channelCount > 2 && format.channelCount < clipFormat.channelCount;
    AudioFormat writerInput = clipFormat;
    if (mixingDown) writerInput.channelCount = format.channelCount;
    writer->setInputFormat(writerInput);
    writer->setOutputFormat(format);

    // Its context is the operation's signature alone.
    const char* const signature = __PRETTY_FUNCTION__;
    auto notOpened = [signature, &path](int reason) {
        pxo::Error error(24, signature, "Could not open output path for writing");
        return reason ? refusedByStorage(std::move(error), path, reason) : error;
    };
    // A folder that cannot take the file is refused before any writer makes one.
    std::string target, reason;
    if (!foundation::replacementTarget(path.string(), flags.targetLinks, target, &reason)) {
        const int refusal = errno;
        VESK_WARN("Can not export to '%s': %s", path.c_str(), reason.c_str());
        return postError(notOpened(refusal));
    }
    if (auto opened = writer->open(path, flags); !opened.value_or(false))
        return postError(writer->refusalReason() ? notOpened(writer->refusalReason())
                         : opened.has_error()    ? opened.error()
                                                 : notOpened(0));

    dispatchEvent(EventTypePath::DidBeginExport, path);
    // What the disk refused is told as the disk's, with the file's own name.
    auto fail = [this, &writer, &path](pxo::Error error) -> status {
        if (const int reason = writer->refusalReason())
            error = refusedByStorage(std::move(error), path, reason);
        dispatchEvent(EventTypeStatus::DidFinishExport, status(error));
        return postError(error);
    };

    const Int64 chunkFrames = std::min(exportChunkFrames(type), range.m_length);
    Int64 position = range.m_begin;
    Int64 remaining = range.m_length;
    Int64 total = 0;
    // Both refilled in place: their lists keep their room from chunk to chunk.
    SampleChunk chunk;
    SampleChunk mixed;
    while (remaining > 0) {
        const Int64 read =
            m_audioClip->readSamples(clipRevision, position, std::min(chunkFrames, remaining), chunk);
        if (read <= 0 || chunk.empty() || chunk.front().empty()) break;
        if (mixingDown) mixDownChannels(chunk, format.channelCount, mixed);
        Int64 written = 0;
        if (auto wrote = writer->writeSampleChunk(mixingDown ? mixed : chunk, written); !wrote)
            return fail(wrote.error());
        if (written == 0) break;
        total += written;
        dispatchEvent(EventTypeFloat32::DidUpdateExportProgress,
                      static_cast<Float32>(total) / static_cast<Float32>(range.m_length));
        position += read;
        remaining -= read;
    }
    writer->close();
    if (!writer->closedWithFinishedFile())
        return fail(PXO_ERROR(26, "Could not finish writing the exported file"));
    dispatchEvent(EventTypeStatus::DidFinishExport, status(true));
    return true;
}

status WaveDocument::exportToPath(WaveDocumentRevisionID revision, const Path& path, AudioFileType type,
                                  AudioFormat format, const AudioFileWriterFlags& flags) {
    // A refused format must not become the revision's playback width.
    if (auto refused = exportFormatProblem(format, 25)) return postError(*refused);
    {
        std::lock_guard lock(m_lock);
        m_revisions.at(revision).state.playbackFormat.bytePerSample = format.bytePerSample;
    }
    return exportRangeToPath(revision, path, type, Range(0, lengthInFrames(revision)), format, flags);
}

} // namespace vesk
