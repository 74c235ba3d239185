/*
 * Writes float sample chunks to a new sound file through the platform audio-file layer. open picks
 * container and sample layout from the extension and flags, and has the layer create a temporary
 * file beside which an existing target stays untouched. Each chunk then passes through
 * m_conversion, is interleaved slice by slice and goes to the layer. close writes what the
 * conversion still holds, finishes the file and only then lets m_target put it in place; an object
 * destroyed without close discards its work. m_refusalReason keeps the disk's reason for a failure
 * as an errno value.
 */
#include "vesk/audiofile/CoreAudioFileWriter.h"

#include "vesk/audiofile/Interleaving.h"
#include "vesk/audiofile/PlatformStatus.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

using namespace audiofile;

constexpr PlatformStatusTitles kExportTitles{"File Export File Format Error", "File Export Core Audio Error"};

// Uncompressed audio has one frame per packet, so both byte counts are the same: 3 bytes in stereo
// give 6 bytes per frame and 24 bits per channel.
StreamDescription linearPCM(double rate, uint32_t channels, uint32_t bytes, uint32_t flags) {
    StreamDescription d;
    d.sampleRate = rate;
    d.formatID = kFormatLinearPCM;
    d.formatFlags = flags;
    d.bytesPerPacket = d.bytesPerFrame = bytes * channels;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 8 * bytes;
    return d;
}

// The info dictionary: one entry per non-empty field; the compilation flag is never written.
InfoDictionary infoDictionary(const WaveDocumentMetadata& m) {
    // The keys are the names CoreAudioFileInspector::textForKey looks up; a key changed on one
    // side only would no longer be found on the other.
    const std::pair<const char*, std::string> fields[] = {
        {"title", m.title},
        {"artist", m.artist},
        {"album", m.album},
        {"composer", m.composer},
        {"copyright", m.copyright},
        {"comments", m.comments},
        {"track number", trackNumberText(m.trackNumber, m.trackNumberMax)},
        {"year", m.year},
        {"genre", m.genre},
        {"tempo", m.tempo},
    };
    InfoDictionary info;
    for (const auto& [key, value] : fields)
        if (!value.empty()) info[key] = value;
    return info;
}

// The disk's reason behind a status, as errno names it; 0 for a status that is not the disk's.
int diskReason(Status status) {
    // Lets the export name a disk failure in the system's own words; a 0 makes succeeded treat the
    // status as the layer's.
    switch (status) {
    case kDiskFull:
        return ENOSPC;
    case kPermissions:
        return EACCES;
    case kFileNotFound:
        return ENOENT;
    case kIOError:
        return EIO;
    default:
        return 0;
    }
}

} // namespace

// Decides from the extension, the output format and the flags alone and touches no file. An
// extension not listed gives nullopt, which open turns into an error.
std::optional<PlatformFileFormat> platformFileFormat(const Path& path, const AudioFormat& output,
                                                     const AudioFileWriterFlags& flags) {
    const std::string extension = utils::fs::pathExtension(path);
    const double r = output.sampleRate;
    // Negative values are raised to 0 first, as the conversion to unsigned would make them huge.
    const auto c = static_cast<uint32_t>(std::max(output.channelCount, 0));
    const auto b = static_cast<uint32_t>(std::max(output.bytePerSample, 0));
    const uint32_t packedInteger = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
    if (extension == "wav") {
        // 8-bit WAVE samples are unsigned, and 8-byte ones only exist as floats.
        uint32_t wavFlags = packedInteger;
        // Four-byte samples are floats only if the flag asks for them, otherwise signed integers;
        // eight-byte samples are floats whatever the flag says.
        if ((flags.floatSamples && b == 4) || b == 8)
            wavFlags = kFormatFlagIsFloat | kFormatFlagIsPacked;
        else if (b == 1)
            wavFlags = kFormatFlagIsPacked;
        return PlatformFileFormat{kFileTypeWAVE, linearPCM(r, c, b, wavFlags)};
    }
    if (extension == "aiff" || extension == "aif" || extension == "aifc") {
        // The aiffc flag chooses between the two containers, not the extension. Plain AIFF takes
        // integers only, so floatSamples has no effect here; both kinds are big-endian.
        if (!flags.aiffc)
            return PlatformFileFormat{kFileTypeAIFF,
                                      linearPCM(r, c, b, packedInteger | kFormatFlagIsBigEndian)};
        // AIFF-C also holds float samples.
        const uint32_t aiffcFlags =
            flags.floatSamples && b == 4 ? kFormatFlagIsFloat | kFormatFlagIsPacked : packedInteger;
        return PlatformFileFormat{kFileTypeAIFC, linearPCM(r, c, b, aiffcFlags | kFormatFlagIsBigEndian)};
    }
    if (extension == "caf") return PlatformFileFormat{kFileTypeCAF, linearPCM(r, c, b, packedInteger)};
    if (extension == "m4a" || extension == "mp4" || extension == "aac" || extension == "m4r") {
        StreamDescription d;
        d.sampleRate = r;
        if (flags.useAppleLossless) {
            d.formatID = kFormatAppleLossless;
            // The source width travels in the flags, since a compressed stream states no bits per
            // channel. 4 and 3 bytes have flags of their own, and every other width is stored as
            // 16-bit. CoreAudioFileInspector reads the width back from the same flags.
            d.formatFlags = b == 4   ? kAppleLossless32BitSource
                            : b == 3 ? kAppleLossless24BitSource
                                     : kAppleLossless16BitSource;
            d.channelsPerFrame = c;
        } else {
            // The output's sample width plays no part for AAC, which has 1024 frames in a packet.
            // The client format set in open still carries the output's own channel count.
            d.formatID = kFormatAAC;
            d.framesPerPacket = 1024;
            d.channelsPerFrame = 2; // an AAC file is always stereo
        }
        // All four extensions get the same MPEG-4 container, "aac" included.
        return PlatformFileFormat{kFileTypeM4A, d};
    }
    return std::nullopt;
}

CoreAudioFileWriter::CoreAudioFileWriter() = default;

CoreAudioFileWriter::~CoreAudioFileWriter() {
    abandon();
}

// An export that did not reach close: the temporary file goes, an existing file stays.
void CoreAudioFileWriter::abandon() {
    // The layer lets go of the temporary file first, so that it no longer has it open when the
    // file is discarded.
    m_file.reset();
    m_target.discard();
}

status CoreAudioFileWriter::open(Path path, AudioFileWriterFlags flags) {
    m_flags = flags;
    if (m_inputFormat.bytePerSample != 4)
        return PXO_ERROR(1,
                         "CoreAudioFileWriter::open(): Audio File Writer needs an input format with 32 bit "
                         "sample resolution!");
    // Input and output formats must be set before open, as the conversion is fixed here for the
    // whole export.
    m_conversion.configure(m_inputFormat, m_outputFormat, flags.ditherMode);

    const std::optional<PlatformFileFormat> container = platformFileFormat(path, m_outputFormat, flags);
    if (!container)
        return PXO_ERROR(2, "CoreAudioFileWriter::open(): file type unknown/unsupported: " + path.string());

    // Comes after the checks above, so a wrong input width or an unknown extension is refused
    // before a temporary file is made. What an earlier unfinished export left is dropped first.
    abandon();
    m_refusalReason = 0;
    const int fd = m_target.create(path, flags.targetLinks, flags.existingTarget);
    if (fd < 0) {
        // Saved at once, because later library calls may change errno.
        m_refusalReason = errno;
        return PXO_ERROR(3, "CoreAudioFileWriter::open(): the file could not be made: " +
                                std::string(std::strerror(m_refusalReason)));
    }
    ::close(fd); // the layer opens the temporary file by name
    if (!succeeded(
            ExtAudioFile::createWithURL(m_target.temporaryPath(), container->type, container->format, m_file),
            "ExtAudioFileOpen")) {
        abandon();
        return PXO_ERROR(3, "CoreAudioFileWriter::open(): ExtAudioFiileOpen failed");
    }
    // The layer is told to expect floats at the output's rate and channel count, so whatever
    // m_conversion hands on must already have both. The layer itself only packs or encodes them.
    const auto client =
        floatClientFormat(m_outputFormat.sampleRate, static_cast<uint32_t>(m_outputFormat.channelCount));
    if (!checkPlatformStatus(m_file->setClientDataFormat(client), "kExtAudioFileProperty_ClientDataFormat",
                             kExportTitles))
        return PXO_ERROR(4, "CoreAudioFileWriter::open(): kExtAudioFileProperty_ClientDataFormat failed");
    // Set before the first samples are written; an empty dictionary is not handed over at all.
    if (flags.writeMetadata) {
        const InfoDictionary info = infoDictionary(flags.metadata);
        if (!info.empty()) (void)m_file->setInfoDictionary(info); // metadata never fails the export
    }
    return true;
}

// A status the disk gave is kept for the export to tell; any other is the layer's, shown at once.
bool CoreAudioFileWriter::succeeded(Status status, const char* operation) {
    if (status == kNoErr) return true;
    // A full disk, for example, gives ENOSPC: it is logged and kept, and the caller gets false
    // without the layer's message.
    if (const int reason = diskReason(status)) {
        VESK_WARN("Error: %s (%s)", operation, statusText(status).c_str());
        m_refusalReason = reason;
        return false;
    }
    return checkPlatformStatus(status, operation, kExportTitles);
}

status CoreAudioFileWriter::writeFrames(const SampleChunk& chunk) {
    // In slices, so that the interleaved frames are still in the cache when the layer takes them.
    constexpr size_t kSliceFrames = 4096;
    // An empty chunk, or one with empty channels, writes nothing and counts as success.
    const size_t frames = chunk.empty() ? 0 : chunk.front().size();
    // Zero frames: the converter holds them back until the next chunk or close.
    for (size_t done = 0; done < frames; done += kSliceFrames) {
        // 10000 frames go out as 4096, 4096 and 1808. If one slice fails, those before it are
        // already in the temporary file.
        const size_t slice = std::min(kSliceFrames, frames - done);
        interleaveInto(chunk, done, slice, m_interleaved);
        if (!succeeded(m_file->write(static_cast<uint32_t>(slice), m_interleaved.data()), "file write"))
            return PXO_ERROR(2, "CoreaAudioFileWriter::writeSampleChunk(): ExtAudioFileWrite failed!");
    }
    return true;
}

// Takes a chunk in the input format with one list per channel, all equally long. The count is set
// to 0 first and to n only at the end, so every error reports no frames written.
status CoreAudioFileWriter::writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) {
    framesWritten = 0;
    const Int64 n = chunk.empty() ? 0 : static_cast<Int64>(chunk.front().size());
    if (n == 0) return PXO_ERROR(1, "CoreaAudioFileWriter::writeSampleChunk(): won't write 0 samples!");
    if (!m_file) return PXO_ERROR(2, "CoreaAudioFileWriter::writeSampleChunk(): ExtAudioFileWrite failed!");
    // Only a warning: the chunk is still written.
    if (n % 8 != 0)
        VESK_WARN(
            "frameCount %lu is not 8byte aligned ... if these are the last frames of an file this is ok. "
            "otherwise make sure your data chunk sizes are 8 byte aligned!",
            static_cast<unsigned long>(n));
    // The chunk can't be empty here, so the channel count is checked at least once, and every list
    // must have the length of the first. Later steps read all channels by that length.
    for (const auto& list : chunk)
        if (list.size() != static_cast<size_t>(n) ||
            chunk.size() != static_cast<size_t>(m_inputFormat.channelCount))
            return PXO_ERROR(
                3, "CoreaAudioFileWriter::writeSampleChunk(): the chunk does not match the input format!");
    // A conversion that fails has written nothing: that is a failed write, never n frames.
    const SampleChunk* converted = m_conversion.convert(chunk);
    if (!converted)
        return PXO_ERROR(3, "CoreaAudioFileWriter::writeSampleChunk(): sample conversion failed!");
    // The converted chunk may be empty while the conversion holds frames back; that still counts
    // as written, and close sends the rest.
    status written = writeFrames(*converted);
    if (!written) return written;
    m_target.wrote();
    framesWritten = n; // input frames, whatever the conversion made of them
    return true;
}

void CoreAudioFileWriter::close() {
    // A second close, or one without a successful open, changes nothing.
    if (!m_file) return;
    // The last frames the conversion held back must go out before the layer closes the file. A
    // failure here doesn't stop the steps below: the file is still closed, but the commit is told
    // that it is not complete.
    const bool complete = static_cast<bool>(writeFrames(m_conversion.flush()));
    const Status finished = m_file->close();
    m_file.reset();
    // Comes after the layer's close, which may still write to the file. Both the last write and
    // that close must have succeeded for the commit to be asked to keep the result.
    m_closedWithFinishedFile = m_target.syncAndCommit(complete && finished == kNoErr);
    // A reason kept by an earlier failed write stays, being closer to the cause. Otherwise the
    // layer's close status is used, and if that was fine, the errno left by the commit.
    if (!m_closedWithFinishedFile && !m_refusalReason)
        m_refusalReason = finished ? diskReason(finished) : errno;
    if (!m_closedWithFinishedFile)
        VESK_WARN("the export could not be finished (%s), an existing file stays as it was",
                  finished ? statusText(finished).c_str() : std::strerror(errno));
}

} // namespace vesk
