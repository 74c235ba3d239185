/*
 * Reads headerless float samples by pairing a positioned file read with the shared rate and
 * channel conversion. open checks the stated format, refuses anything but a regular file and sets
 * up the conversion before it keeps the file. readChunk then hands the conversion a callback,
 * readFileFrames, which fetches interleaved frames at the byte position, advances it and splits
 * them into one list per channel. The conversion decides how many file frames to ask for and when
 * the data has ended.
 */
#include "vesk/audiofile/RawFileReader.h"

#include "platform/audiofile/ExtAudioFile.h"
#include "platform/foundation/FileReadability.h"
#include "vesk/audiofile/FileDamage.h"
#include "vesk/audiofile/Interleaving.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vesk {

RawFileReader::~RawFileReader() {
    close();
}

status RawFileReader::open(Path path, AudioFileReaderFlags flags) {
    // Closing first means that a failed open leaves no earlier file readable by mistake.
    close();
    const AudioFormat& raw = flags.rawFormat;
    // The rate test is written as a negated range so that NaN, for which both comparisons are
    // false, is refused too.
    if (!(raw.sampleRate > 0 && raw.sampleRate <= 384000) || raw.channelCount < 1 || raw.channelCount > 6 ||
        raw.bytePerSample < 1 || raw.bytePerSample > 4)
        return PXO_ERROR(18, "raw input file format is not valid!");
    // Samples are always taken as 32-bit floats; narrower widths cannot be read as such.
    if (raw.bytePerSample != 4)
        return PXO_ERROR(20, "raw input file format is not supported: only 32 bit float samples (4 bytes per "
                             "sample) can be read, not " +
                                 std::to_string(raw.bytePerSample) + " bytes per sample!");

    // Any name may be chosen under "All files": a FIFO would be waited on for ever and a device
    // read without end, so only a regular file is opened, and anything else is told as Open tells it.
    if (const std::string reason = foundation::unreadableFileReason(path.string()); !reason.empty()) {
        pxo::Error refused = PXO_ERROR(19, "The raw file cannot be opened: " + path.string() + ": " + reason);
        if (!utils::fs::pathExists(path)) return missingFileError(std::move(refused), path);
        return std::move(refused).because(
            pxo::Cause::File, "The file " + utils::str::quotedName(path) + " cannot be read: " + reason + ".",
            "Choose a file that holds the samples themselves.");
    }
    foundation::File file;
    if (!file.open(path.string(), foundation::File::Mode::Read))
        return PXO_ERROR(19, "The raw file cannot be opened: " + path.string() + ": " + std::strerror(errno));
    // The file stays in a local until the conversion accepts the formats, so an open m_file always
    // comes with a checked input format.
    status configured = m_conversion.configure(raw, m_outputFormat);
    if (!configured) return configured;
    m_file = std::move(file);
    m_position = 0;
    m_inputFormat = raw;
    return true;
}

void RawFileReader::close() {
    m_file.close();
}

Int64 RawFileReader::inputFileSizeInOutputFormatFrames() {
    if (!m_file.isOpen()) {
        VESK_WARN("the raw file is not open");
        return 0;
    }
    const Int64 bytes = m_file.size();
    if (bytes <= 0) return 0;
    // The divisor cannot be zero, since open demands at least one channel and 4 bytes per sample.
    // For stereo, 1764000 bytes are 1764000 / 8 = 220500 frames, still at the file's rate; a
    // partial frame at the end is rounded away.
    const Int64 frames = bytes / (m_inputFormat.channelCount * m_inputFormat.bytePerSample);
    return audiofile::scaleFrames(frames, m_inputFormat.sampleRate, m_outputFormat.sampleRate);
}

status RawFileReader::readFileFrames(Int64 n, SampleChunk& chunk) {
    const size_t channels = static_cast<size_t>(m_inputFormat.channelCount);
    const size_t wanted = static_cast<size_t>(std::max<Int64>(n, 0)) * channels;
    // The buffer only grows, so it may hold old samples past what this read delivers; the frame
    // count below keeps them out of the chunk.
    if (m_interleaved.size() < wanted) m_interleaved.resize(wanted);
    const size_t frameBytes = sizeof(float) * channels;
    size_t bytes = 0;
    // A read may return fewer bytes than asked for, so it is repeated until the request is filled
    // or 0 marks the end of the file.
    while (bytes < wanted * sizeof(float)) {
        const ssize_t got = m_file.readAt(m_position + static_cast<Int64>(bytes),
                                          reinterpret_cast<char*>(m_interleaved.data()) + bytes,
                                          wanted * sizeof(float) - bytes);
        if (got < 0)
            return PXO_ERROR(21, "Reading the raw file failed: " + std::string(std::strerror(errno)));
        if (got == 0) break;
        bytes += static_cast<size_t>(got);
    }
    // Whole frames only: a trailing partial frame is left unread.
    const size_t frames = bytes / frameBytes;
    // Advances by whole frames only. With 20 bytes of stereo left, 2 frames are delivered and the
    // position moves by 16; the next call finds 4 bytes, which make 0 frames.
    m_position += static_cast<Int64>(frames * frameBytes);
    deinterleaveInto(m_interleaved.data(), frames, channels, chunk);
    return true;
}

status RawFileReader::readChunk(Int64 n, SampleChunk& chunk) {
    if (!m_file.isOpen()) return PXO_ERROR(19, "The raw file is not open for reading.");
    // One call may run the callback several times or not at all. From 44100 to 48000, a request
    // for 4800 frames asks the file for 4410 at a time.
    return m_conversion.read(
        n, chunk, [this](Int64 frames, SampleChunk& into) { return readFileFrames(frames, into); });
}

} // namespace vesk
