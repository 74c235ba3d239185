/*
 * Converts float chunks to the output format and encodes them as FLAC or Ogg into a pending file,
 * which takes the target's place only if every step succeeded. Opening checks the name and format,
 * creates the pending file and ties the library to its descriptor through callbacks. Each chunk is
 * then converted, interleaved and written, and closing adds the converter's tail before the
 * commit. The callbacks note the first failed write in m_io.error, which the chunk writes and the
 * commit both consult. A writer destroyed without close discards its pending file.
 */
#include "vesk/audiofile/SNDAudioFileWriter.h"

#include "vesk/audiofile/AudioFileType.h"
#include "vesk/audiofile/ChannelOrder.h"
#include "vesk/audiofile/Interleaving.h"
#include "vesk/foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk {

int fileTypeForFileName(const Path& path) {
    switch (AudioFileTypeByFilename(path)) {
    case AudioFileTypeFLAC:
        return 0;
    case AudioFileTypeOGG:
        return 1;
    default:
        return 2;
    }
}

namespace {

// The sample width matters for FLAC only: 3 bytes give 24-bit PCM, and 2 or an unlisted width
// gives 16-bit. Whether the library accepts the combination is left to formatCheck in open.
int libraryFormat(int fileType, Int32 bytesPerSample, bool opus) {
    if (fileType == 1) return SF_FORMAT_OGG | (opus ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS);
    switch (bytesPerSample) {
    case 1:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_S8;
    case 3:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case 4:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_32;
    default:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    }
}

// The library's file access, over the pending file's descriptor.
template <typename IO> SF_VIRTUAL_IO virtualIO() {
    // The callbacks capture nothing, so they convert to the plain function pointers the library
    // takes; their state arrives through user. IO is a template parameter because the writer's
    // PendingFileIO is private and cannot be named here.
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t {
        struct stat status {};
        return ::fstat(static_cast<IO*>(user)->fd, &status) == 0 ? status.st_size : -1;
    };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        return ::lseek(static_cast<IO*>(user)->fd, offset, whence);
    };
    io.read = [](void* bytes, sf_count_t count, void* user) -> sf_count_t {
        const ssize_t got = ::read(static_cast<IO*>(user)->fd, bytes, static_cast<size_t>(count));
        return got < 0 ? 0 : got;
    };
    io.write = [](const void* bytes, sf_count_t count, void* user) -> sf_count_t {
        IO& file = *static_cast<IO*>(user);
        sf_count_t done = 0;
        // A short write continues where it stopped: if 1000 of 4096 bytes go out, the next call
        // starts at offset 1000 with 3096 left.
        while (done < count) {
            const ssize_t put =
                ::write(file.fd, static_cast<const char*>(bytes) + done, static_cast<size_t>(count - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // Only the first failure is kept, as later ones may merely follow from it. A write
                // that returns 0 sets no errno, so it is recorded as a full disk.
                if (!file.error) file.error = put < 0 ? errno : ENOSPC;
                break;
            }
            done += put;
        }
        return done;
    };
    io.tell = [](void* user) -> sf_count_t { return ::lseek(static_cast<IO*>(user)->fd, 0, SEEK_CUR); };
    return io;
}

void writeMetadata(SNDFileHandle& handle, const WaveDocumentMetadata& metadata) {
    const std::pair<int, std::string> fields[] = {
        {SF_STR_TITLE, metadata.title},
        {SF_STR_ARTIST, metadata.artist},
        {SF_STR_ALBUM, metadata.album},
        {SF_STR_COPYRIGHT, metadata.copyright},
        {SF_STR_COMMENT, metadata.comments},
        {SF_STR_TRACKNUMBER, trackNumberText(metadata.trackNumber, metadata.trackNumberMax)},
        {SF_STR_DATE, metadata.year},
        {SF_STR_GENRE, metadata.genre},
    };
    // Empty texts are skipped, and a field the library refuses costs a warning, not the export.
    for (const auto& [field, text] : fields)
        if (!text.empty() && handle.setString(field, text.c_str()) != 0)
            VESK_WARN("metadata field %d not written: %s", field, handle.strError());
}

} // namespace

int opus::storableSampleRate(double rate) {
    // The list must stay ascending, since the first rate that is high enough wins: 11025 gives
    // 12000, 22050 gives 24000, and 44100 passes them all and gives 48000.
    for (const int storable : {8000, 12000, 16000, 24000})
        if (rate <= storable) return storable;
    return 48000;
}

SNDAudioFileWriter::~SNDAudioFileWriter() {
    // Without close the export did not finish: the temporary file goes, an old file stays.
    releaseFile();
    m_target.discard();
}

// The descriptor must outlast the handle, because the library still writes through it while
// finishing the file. Setting it to -1 makes a repeated call harmless; m_io.error is left alone so
// that close can read it afterwards.
void SNDAudioFileWriter::releaseFile() {
    m_handle.reset(); // the library finishes the file when its last reference goes
    if (m_io.fd >= 0) {
        ::close(m_io.fd);
        m_io.fd = -1;
    }
}

status SNDAudioFileWriter::open(Path path, AudioFileWriterFlags flags) {
    m_flags = flags;
    const int fileType = fileTypeForFileName(path);
    if (fileType == 2) return PXO_ERROR(9843, "SNDAudioFileWriter can not export file: " + path.string());
    // Written as a negated comparison so that a rate that is not a number is refused too.
    if (m_inputFormat.bytePerSample != 4 || !(m_inputFormat.sampleRate > 0) ||
        m_inputFormat.channelCount <= 0)
        return PXO_ERROR(3, "SNDAudioFileWriter::open(): Audio File Writer needs an input format with 32 bit "
                            "sample resolution!");

    const bool opus = fileType == 1 && flags.opus;
    // Changed before the format check and the converter's setup, so both use the stored rate:
    // 44100 becomes 48000 here and the samples are resampled to match.
    if (opus)
        m_outputFormat.sampleRate = static_cast<Float32>(opus::storableSampleRate(m_outputFormat.sampleRate));
    // The format is checked before anything is created, so a refused format leaves an existing
    // file at the path untouched.
    SF_INFO info{};
    info.samplerate = static_cast<int>(m_outputFormat.sampleRate);
    info.channels = m_outputFormat.channelCount;
    info.format = libraryFormat(fileType, m_outputFormat.bytePerSample, opus);
    if (!SNDFileHandle::formatCheck(info))
        return PXO_ERROR(
            2, "SNDAudioFileWriter::open(): FormatCheck() failed. This file format is not compatible "
               "with the selected audio format: " +
                   path.string() + " | " + m_outputFormat.to_string());

    // An earlier handle holds a pointer to m_io, so it has to finish before m_io is given the new
    // descriptor; otherwise its last bytes would go into the new file.
    releaseFile();
    m_refusalReason = 0;
    m_io = PendingFileIO{m_target.create(path, flags.targetLinks, flags.existingTarget), 0};
    if (m_io.fd < 0) m_refusalReason = errno;
    if (m_io.fd >= 0) {
        SF_VIRTUAL_IO io = virtualIO<PendingFileIO>(); // the library keeps a copy
        // The handle keeps the address of m_io, not a copy, so later write errors show up in this
        // member.
        m_handle = std::make_shared<SNDFileHandle>(io, &m_io, info.format, info.channels, info.samplerate);
    }
    if (!m_handle || !m_handle->rawHandle()) {
        // Copied into a string because releaseFile destroys the handle that supplies the text.
        const std::string reason = m_handle ? m_handle->strError() : std::strerror(errno);
        VESK_WARN("%s: %s", path.c_str(), reason.c_str());
        releaseFile();
        m_target.discard();
        return PXO_ERROR(1, "SNDAudioFileWriter::open(): Could not create SndfileHandle at path " +
                                path.string());
    }
    m_handle->command(SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // Samples beyond ±1.0 are clipped instead of wrapping around in integer formats.
    m_handle->command(SFC_SET_CLIPPING, nullptr, SF_TRUE);

    m_conversion.configure(m_inputFormat, m_outputFormat, flags.ditherMode);
    // The library writes Vorbis and Opus channels as it is given them; the document's are in WAVE
    // order.
    m_fileChannelOrder =
        fileType == 1 ? waveChannelOfVorbisChannel(m_outputFormat.channelCount) : std::span<const size_t>();

    if (flags.writeMetadata) writeMetadata(*m_handle, flags.metadata);
    return true;
}

status SNDAudioFileWriter::writeInterleaved(const SampleChunk& chunk) {
    interleaveInto(chunk, m_interleaved, m_fileChannelOrder);
    // Not an error: the converter may have kept all of the input for later, or have no tail to
    // flush.
    if (m_interleaved.empty()) return true;
    // Counts single samples, not frames: 1024 stereo frames are 2048, the unit in which write
    // answers.
    const auto samples = static_cast<sf_count_t>(m_interleaved.size());
    const sf_count_t accepted = m_handle->write(m_interleaved.data(), samples);
    m_refusalReason = m_io.error;
    // A part of a chunk missing from the file is a broken export, never a finished one. The library
    // keeps no error of its own when the system refused its bytes: the system's error says why.
    if (accepted != samples)
        return PXO_ERROR(4, "SNDAudioFileWriter::writeSampleChunk(): the library wrote only " +
                                std::to_string(accepted) + " of " + std::to_string(samples) + " samples: " +
                                (m_io.error ? std::strerror(m_io.error) : m_handle->strError()));
    // Catches a failed write even when the library accepted every sample. The error stays set
    // until the next open, so later chunks fail as well.
    if (m_io.error)
        return PXO_ERROR(4, "SNDAudioFileWriter::writeSampleChunk(): writing the file failed: " +
                                std::string(std::strerror(m_io.error)));
    return true;
}

status SNDAudioFileWriter::writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) {
    framesWritten = 0;
    if (!m_handle)
        return PXO_ERROR(5, "SNDAudioFileWriter::writeSampleChunk(): the file is not open for writing!");
    // The first channel's list gives the frame count; an empty chunk is refused rather than
    // ignored.
    const Int64 frames = chunk.empty() ? 0 : static_cast<Int64>(chunk.front().size());
    if (frames == 0) return PXO_ERROR(1, "Converter returned 0-size data");
    if (chunk.size() != static_cast<size_t>(m_inputFormat.channelCount))
        return PXO_ERROR(
            1, "SNDAudioFileWriter::writeSampleChunk(): the chunk does not match the input format's "
               "channel count!");

    const SampleChunk* converted = m_conversion.convert(chunk);
    if (!converted) return PXO_ERROR(1, "Converter returned 0-size data");
    status written = writeInterleaved(*converted);
    if (!written) return written;
    m_target.wrote();
    // Every input frame is in the file or in the converter's history, which close writes out.
    framesWritten = frames;
    return true;
}

void SNDAudioFileWriter::close() {
    // Makes a second close, or one after a failed open, do nothing.
    if (!m_handle) return;
    // The tail has to be written while the handle is still open, so this comes before releaseFile.
    const bool complete = static_cast<bool>(writeInterleaved(m_conversion.flush()));
    releaseFile(); // the library finishes the file (headers, seek tables) here
    if (m_io.error) errno = m_io.error;
    // The error is checked again beside complete because finishing the file can write more bytes,
    // and those can fail after the last chunk went through.
    m_closedWithFinishedFile = m_target.syncAndCommit(complete && !m_io.error);
    if (!m_closedWithFinishedFile) m_refusalReason = errno;
    if (!m_closedWithFinishedFile)
        VESK_WARN("the export could not be finished, an existing file stays as it was: %s",
                  std::strerror(errno));
}

} // namespace vesk
