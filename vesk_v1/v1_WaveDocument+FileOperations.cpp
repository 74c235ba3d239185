// The older document's background file work on its file-operation queue: importing a sound file at
// a frame offset, exporting a range, and finding silent stretches. Arguments are checked on the
// caller's thread; each queued block holds the document until it has run.
#include "vesk/dsp/SilenceDetector.h"
#include "vesk_v1/v1_AudioFileReader.h"
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <algorithm>

namespace v1_vesk {

namespace {

constexpr Int64 kExportChunkFrames = 44096;

// The clip as the engine's silence detector reads it: every channel, whole or nothing.
class ClipSilenceSource final : public vesk::SilenceDetector::Source {
public:
    // Holds only a reference to the clip, so the clip must outlive this object;
    // detectSilence_async keeps both inside one queued block.
    explicit ClipSilenceSource(IAudioDataSource& clip) : m_clip(clip) {}
    AudioFormat audioFormat() override { return m_clip.audioFormat(); }
    Int64 lengthInFrames() override { return m_clip.lengthInFrames(); }
    // Resizes the chunk to one list per channel, fills each from the clip and returns the smallest
    // count any channel gave. If one channel yields 512 frames and the other 0, the result is 0,
    // so the detector is not told of frames that one channel lacks. A clip with no channels gives
    // an empty chunk and 0.
    Int64 readSamples(Int64 offset, Int64 length, SampleChunk& chunk) override {
        chunk.resize(static_cast<size_t>(std::clamp(m_clip.audioFormat().channelCount, 0, kChannelSlots)));
        Int64 read = 0;
        for (size_t c = 0; c < chunk.size(); ++c) {
            chunk[c].resize(static_cast<size_t>(length));
            const Int64 got =
                m_clip.readSamplesFromChannel(static_cast<Int32>(c), offset, length, chunk[c].data());
            read = c == 0 ? got : std::min(read, got);
        }
        return read;
    }

private:
    IAudioDataSource& m_clip;
};

} // namespace

void WaveDocument::stopIfNotIdle() {
    if (m_transport->transportState() != WaveDocumentTransport::State::Idle) m_transport->stop();
}

// False means the request was refused and no callback will run; true means only that the work was
// queued, and the outcome arrives through finish. An offset equal to the document's length is
// accepted and appends the file at the end. The queue is serial, so an import waits for file
// operations queued before it.
bool WaveDocument::importFileAtOffset_async(const std::string& path, Int64 offset,
                                            std::function<void(std::string)> begin,
                                            std::function<void(Int64, Int64)> progress,
                                            std::function<void(bool, std::string)> finish) {
    if (!m_audioClip || offset < 0 || offset > lengthInFrames()) {
        VESK_WARN("WaveDocument::importFileAtOffset: offset %lld lies outside the document of %lld frames",
                  static_cast<long long>(offset), static_cast<long long>(lengthInFrames()));
        return false;
    }
    // Playback or recording is stopped here, on the caller's thread, before the block that writes
    // to the clip is queued.
    stopIfNotIdle();
    m_fileOperationQueue->async([self = shared_from_this(), path, offset, begin = std::move(begin),
                                 progress = std::move(progress), finish = std::move(finish)] {
        self->performEventCallback(begin, path);
        const auto reader = AudioFileReader::AudioFileReaderForFile(path);
        const AudioFormat format = self->m_audioClip->audioFormat();
        // The reader must know the clip's format before it opens the file, because the chunks it
        // returns are written to the clip below with no further conversion.
        if (reader) reader->setOutputFormat(format);
        if (!reader || !reader->open(path)) {
            self->performEventCallback(finish, false, path);
            return;
        }
        // Ten seconds of audio at the clip's rate: at 44100 Hz each read asks for 441000 frames.
        const auto chunkFrames = static_cast<Int64>(format.sampleRate * 10.0);
        const Int64 total = reader->inputFileSizeInOutputFormatFrames();
        const Int32 channels = std::clamp(format.channelCount, 0, kChannelSlots);
        Int64 position = offset;
        bool written = true;
        for (;;) {
            const SampleChunk chunk = reader->readSampleChunkWithSize(chunkFrames);
            if (chunk.empty() || chunk.front().empty()) break;
            const auto frames = static_cast<Int64>(chunk.front().size());
            // The smaller of the two channel counts bounds the loop, so the index stays inside
            // both the clip's channels and the chunk's lists.
            for (Int32 c = 0; c < std::min<Int32>(channels, static_cast<Int32>(chunk.size())); ++c)
                written = self->m_audioClip->writeSamplesToChannel(c, chunk[static_cast<size_t>(c)].data(),
                                                                   position, frames) == frames &&
                          written;
            if (!written) break;
            position += frames;
            // Progress counts from the start of the file, not of the document: with an offset of
            // 1000 and a first chunk of 441000 frames, position is 442000 and the callback gets
            // 441000.
            self->performEventCallback(progress, position - offset, total);
        }
        reader->close();
        if (!written) {
            // A sample file that took only part of the audio: nothing of the import stays.
            self->restoreRevision(self->m_activeRevisionUID);
            self->performEventCallback(finish, false, path);
            return;
        }
        // Must come before saveRevision, which copies the clip's state as it stands at that moment
        // into the new revision.
        self->m_audioClip->optimizeBuffers();
        self->saveRevision("File Import");
        self->performEventCallback(finish, true, path);
    });
    return true;
}

// Checks the range, stops the transport, then queues a loop that reads the clip piece by piece and
// hands each piece to the writer. As with the import, false means that no callback will run. The
// format given here is the file's; the writer takes the clip's own format as its input.
bool WaveDocument::exportRangeToPath_async(const std::string& path, AudioFileType type, Int64 offset,
                                           Int64 length, const AudioFormat& format,
                                           const AudioFileWriterFlags& flags,
                                           std::function<void(std::string)> begin,
                                           std::function<void(Int64, Int64)> progress,
                                           std::function<void(bool, std::string)> finish) {
    if (offset < 0) {
        VESK_WARN("negative offset!");
        return false;
    }
    if (length < 0) {
        VESK_WARN("negative size!");
        return false;
    }
    // Subtracting instead of adding offset and length avoids overflow, since offset is already
    // known not to be negative. An offset past the end makes the right side negative: with 1000
    // frames and offset 1200, even length 0 is refused because 0 > -200. Length 0 at a valid
    // offset passes.
    if (!m_audioClip || length > lengthInFrames() - offset) {
        VESK_WARN("inOffsetInFrames + inSizeInFrames > lengthInFrames()");
        return false;
    }
    stopIfNotIdle();
    m_fileOperationQueue->async([self = shared_from_this(), path, type, offset, length, format, flags,
                                 begin = std::move(begin), progress = std::move(progress),
                                 finish = std::move(finish)] {
        self->performEventCallback(begin, path);
        const auto writer = AudioFileWriter::AudioFileWriterForFileType(type);
        writer->setInputFormat(self->m_audioClip->audioFormat());
        writer->setOutputFormat(format);
        if (!writer->open(path, flags)) {
            self->performEventCallback(finish, false, path);
            return;
        }
        const Int32 channels = std::clamp(self->m_audioClip->audioFormat().channelCount, 0, kChannelSlots);
        // A long range is cut into pieces of this size and a shorter last one: 100000 frames are
        // read as 44096, 44096 and 11808.
        const Int64 bufferFrames = std::min(length, kExportChunkFrames);
        SampleChunk chunk(static_cast<size_t>(channels));
        Int64 position = offset, written = 0, remaining = length;
        for (;;) {
            // Clip reads are whole or nothing: never ask for more than the range still holds.
            const Int64 n = std::min(remaining, bufferFrames);
            Int64 read = 0;
            for (Int32 c = 0; c < channels; ++c) {
                auto& list = chunk[static_cast<size_t>(c)];
                list.assign(static_cast<size_t>(n), 0.0f);
                read = self->m_audioClip->readSamplesFromChannel(c, position, n, list.data());
                // Shrinks the list to what was really read, so a failed read leaves it empty and
                // the check on the first channel below ends the loop.
                list.resize(static_cast<size_t>(read));
            }
            if (chunk.empty() || chunk.front().empty()) break;
            Int64 framesWritten = 0;
            if (!writer->writeSampleChunk(chunk, framesWritten)) {
                // Dropped without close: an existing file at the path stays as it was.
                self->performEventCallback(finish, false, path);
                return;
            }
            if (framesWritten == 0) break;
            // Progress follows the count the writer reports, while position and remaining move by
            // the frames read from the clip.
            self->performEventCallback(progress, written + framesWritten, length);
            written += framesWritten;
            position += read;
            remaining -= read;
            if (position > offset + length || remaining <= 0) break;
        }
        // The close has to precede the finish callback, whose result is taken from the writer's
        // state after closing.
        writer->close();
        // A file that could not be finished is not in place: the export failed.
        self->performEventCallback(finish, writer->closedWithFinishedFile(), path);
    });
    return true;
}

// The length is taken now, on the caller's thread, so an import still waiting in the queue does
// not lengthen this export. Without a clip the length is 0 and the range export refuses the call.
bool WaveDocument::exportToPath_async(const std::string& path, AudioFileType type, const AudioFormat& format,
                                      const AudioFileWriterFlags& flags,
                                      std::function<void(std::string)> begin,
                                      std::function<void(Int64, Int64)> progress,
                                      std::function<void(bool, std::string)> finish) {
    return exportRangeToPath_async(path, type, 0, lengthInFrames(), format, flags, std::move(begin),
                                   std::move(progress), std::move(finish));
}

// Returns true in every case, so a caller learns of trouble only from the result: a missing clip
// and a failed detection both deliver an empty list, the same as a document without silence.
// Unlike import and export, it leaves the transport running.
bool WaveDocument::detectSilence_async(double threshold, double minimumSeconds, std::function<void()> begin,
                                       std::function<void(float)> progress,
                                       std::function<void(std::vector<Range>)> finish) {
    m_fileOperationQueue->async([self = shared_from_this(), threshold, minimumSeconds,
                                 begin = std::move(begin), progress = std::move(progress),
                                 finish = std::move(finish)] {
        self->performEventCallback(begin);
        std::vector<Range> ranges;
        if (self->m_audioClip) {
            ClipSilenceSource source(*self->m_audioClip);
            auto found = vesk::SilenceDetector().detect(source, threshold, minimumSeconds, [&](float value) {
                // The posted block copies the callback and the value, because it runs later, when
                // the detector's call to this lambda may be long over.
                if (progress) dispatch::mainQueue()->async([progress, value] { progress(value); });
            });
            if (found)
                ranges = std::move(found.value());
            else
                VESK_WARN("WaveDocument::detectSilence: %s", found.error().description.c_str());
        }
        if (finish) dispatch::mainQueue()->async([finish, ranges = std::move(ranges)] { finish(ranges); });
    });
    return true;
}

} // namespace v1_vesk
