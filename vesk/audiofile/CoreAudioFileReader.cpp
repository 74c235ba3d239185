/*
 * Decodes a sound file through the platform audio-file layer into chunks of float samples at the
 * output format's rate and channel count. open checks the path and the formats, tells the layer
 * what to deliver and resets the reading state; readChunk then pulls interleaved frames into a
 * reused buffer and splits them by channel. m_outputFormat must be set before open. m_framesRead
 * follows the position, and m_damage keeps an error that later reads return until seek or open
 * clears it. A file the layer refuses gets a long description for the user.
 */
#include "vesk/audiofile/CoreAudioFileReader.h"

#include "vesk/audiofile/FileDamage.h"
#include "vesk/audiofile/FileDiagnostics.h"
#include "vesk/audiofile/Interleaving.h"
#include "vesk/audiofile/PlatformStatus.h"
#include "vesk/audiofile/SampleRateLimits.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <vector>

namespace vesk {

namespace {

constexpr PlatformStatusTitles kImportTitles{"File Import Error", "File Import Core Audio Error"};

// A file URL names an absolute path: a relative one is taken from the working directory.
std::string fileURLString(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != '/') {
        std::error_code ignored;
        absolute = std::filesystem::current_path(ignored).string() + "/" + path;
    }
    std::string url = "file://";
    // Taken as unsigned, so that a byte above 127 gives two valid hex digits instead of a negative
    // index. A space (0x20) becomes "%20", and each byte of a multi-byte character is escaped by
    // itself.
    for (unsigned char c : absolute) {
        if (std::isalnum(c) ||
            std::string("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string::npos)
            url += static_cast<char>(c);
        else
            url += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
    return url;
}

std::string upper(std::string text) {
    // toupper is only defined for unsigned char values, hence the lambda's parameter type.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

// Reads the file itself, apart from the layer that refused it. If it can't be opened even for
// that, header and footer both stay "FOPEN" and the size stays 0.
std::string incompatibleFileDescription(const Path& path, audiofile::Status status,
                                        const std::string& readerName) {
    std::string header = "FOPEN", footer = "FOPEN";
    long size = 0;
    if (foundation::File file; file.open(path.string(), foundation::File::Mode::Read)) {
        size = std::max<long>(long(file.size()), 0);
        header = printableBytes(file, 0);
        // For 100 bytes the footer starts at byte 68; for 10 bytes the difference of -22 is raised
        // to 0.
        footer = printableBytes(file, std::max<long>(size - 32, 0)); // a shorter file from its start
    }
    return "The file located at '" + path.string() + "' is a '" + upper(utils::fs::pathExtension(path)) +
           "' file that is incompatible with this application. This can have many reasons:\n- Wrong file "
           "extension.\n- Incompatible encoding.\n- DRM protection.\n- A file format version that is too new "
           "for " +
           readerName + " to understand.\n\nExtended information:" + "\n\nFile header:\n'" + header + "'" +
           "\n\nFile footer:\n'" + footer + "'" + "\n\nFile size:\n" + std::to_string(size) + " bytes" +
           "\n\nFile path:\n'" + path.string() + "'" + "\n\nPath URL:\n'" + fileURLString(path.string()) +
           "'" + "\n\nCore Audio Status:\n'" + audiofile::statusText(status) + "'";
}

CoreAudioFileReader::CoreAudioFileReader() = default;

CoreAudioFileReader::~CoreAudioFileReader() {
    close();
}

// Drops only the layer's file. The input format, the path and the counters keep their values until
// the next successful open.
void CoreAudioFileReader::close() {
    m_file.reset();
}

audiofile::ConverterSettings CoreAudioFileReader::converterSettings() const {
    return m_file ? m_file->converterSettings() : audiofile::ConverterSettings{};
}

status CoreAudioFileReader::open(Path path, AudioFileReaderFlags) {
    close();
    // Told by whoever asked, once: a box here came before the caller's own message.
    if (path.empty()) return PXO_ERROR(22, "Couldn't convert filename: " + path.string());
    if (!utils::fs::pathExists(path))
        return missingFileError(PXO_ERROR(23, "File at path doesn't exist: " + path.string()), path);
    // The layer is asked for 32-bit floats below and m_interleaved holds floats, so no other
    // output width can be served.
    if (m_outputFormat.bytePerSample != 4) {
        const std::string text = "Audio File Reader needs an output format with 32 bit sample resolution!";
        VESK_WARN("%s", text.c_str());
        return PXO_ERROR(24, text);
    }
    // Only the first of several chained streams would be read.
    if (auto chained = chainedOggRefusal(path)) return *chained;
    if (const audiofile::Status s = audiofile::ExtAudioFile::openURL(path.string(), m_file))
        return PXO_ERROR(26, incompatibleFileDescription(path, s, m_readerName));

    const audiofile::StreamDescription fileFormat = m_file->fileDataFormat();
    if (status rate = checkFileSampleRate(fileFormat.sampleRate, path.string()); !rate) {
        close();
        return rate;
    }
    m_inputFormat = AudioFormat{static_cast<Float32>(fileFormat.sampleRate),
                                static_cast<Int32>(fileFormat.channelsPerFrame),
                                static_cast<Int32>(fileFormat.bitsPerChannel / 8)};

    // From here on the layer converts rate and channels itself, and its frame counts in read are
    // output frames. The channel count is raised to at least 0 because a negative one would turn
    // into a huge unsigned number.
    const auto client = audiofile::floatClientFormat(
        m_outputFormat.sampleRate, static_cast<uint32_t>(std::max(m_outputFormat.channelCount, 0)));
    if (!checkPlatformStatus(m_file->setClientDataFormat(client), "kExtAudioFileProperty_ClientDataFormat",
                             kImportTitles))
        return PXO_ERROR(28, "kExtAudioFileProperty_ClientDataFormat error!");

    // These settings belong to the conversion to the client format, so they follow it. Their
    // result is ignored: a layer that refuses them doesn't fail the open.
    audiofile::ConverterSettings settings;
    settings.quality = 127;
    if (m_inputFormat.bytePerSample > m_outputFormat.bytePerSample)
        settings.ditherAlgorithm = 2; // wider than 32 bits: shape the noise of the reduction
    (void)m_file->setConverterSettings(settings);
    (void)m_file->seek(0);
    m_path = path;
    m_framesRead = 0;
    m_damage.reset();
    // Found once here; readChunk needs it to tell a file that was cut short from one that simply
    // ended.
    m_soundBytesMissing = soundDataBytesMissing(path);
    return true;
}

// A failed move leaves the count and the damage as they were. A successful one clears the damage,
// so reading can go on elsewhere in the file; the missing sound bytes stay known, and reaching the
// end still reports them.
bool CoreAudioFileReader::seek(Int64 frame) {
    if (!m_file || m_file->seek(frame) != audiofile::kNoErr) return false;
    m_framesRead = frame;
    m_damage.reset();
    return true;
}

// Gives 0 when no file is open or the layer can't tell the length. 441000 frames at 44100 Hz read
// at 48000 Hz give 480000.
Int64 CoreAudioFileReader::inputFileSizeInOutputFormatFrames() {
    Int64 frames = 0;
    if (!m_file || m_file->fileLengthFrames(frames) != audiofile::kNoErr) return 0;
    // Scaled as the layer scales what it delivers, so progress ends at exactly 100 %.
    return audiofile::scaleFrames(frames, m_inputFormat.sampleRate, m_outputFormat.sampleRate);
}

double CoreAudioFileReader::statedSeconds() const {
    const Int64 bytesPerFrame = Int64(m_inputFormat.bytePerSample) * m_inputFormat.channelCount;
    // Compressed data states no width: its missing bytes tell no length.
    if (bytesPerFrame <= 0 || !(m_inputFormat.sampleRate > 0)) return 0;
    // Meant for the end of reading, when m_framesRead covers all that is there. Delivered frames
    // count at the output rate, missing ones at the file's: 96000 frames at 48000 Hz are 2 s, and
    // 176400 missing bytes of 16-bit stereo at 44100 Hz are 44100 frames or 1 s, so 3 s in all.
    return double(m_framesRead) / m_outputFormat.sampleRate +
           double(m_soundBytesMissing / bytesPerFrame) / m_inputFormat.sampleRate;
}

status CoreAudioFileReader::readChunk(Int64 n, SampleChunk& chunk) {
    // Once met, the damage answers every further read until seek or open clears it.
    if (m_damage) return *m_damage;
    const size_t channels = static_cast<size_t>(std::max(m_outputFormat.channelCount, 0));
    // Nothing to read is a success with zero frames, the same answer a whole file gives at its
    // end.
    if (!m_file || n <= 0 || channels == 0) {
        deinterleaveInto(m_interleaved.data(), 0, channels, chunk);
        return true;
    }
    // Keeps frames * channels * 4 bytes within 32 bits: for stereo at most 536870911 frames. A
    // larger request gets a shorter chunk, and the caller reads on.
    uint32_t frames =
        static_cast<uint32_t>(std::min<Int64>(n, std::numeric_limits<uint32_t>::max() / 4 / channels));
    // The buffer only grows, so it may hold old samples behind the new ones. After the read,
    // frames is the number delivered, and only that many are used.
    if (m_interleaved.size() < frames * channels) m_interleaved.resize(frames * channels);
    const audiofile::Status read = m_file->read(frames, m_interleaved.data());
    if (read == audiofile::kInvalidFile) {
        // The frames before the damage go out first; the damage comes with the next read.
        m_damage = damagedFileError(m_path, m_framesRead + frames, m_outputFormat.sampleRate,
                                    m_file->estimatedDuration(), "the decoder met damaged data");
        // With no good frames left to hand out there is no reason to wait for the next read.
        if (frames == 0) return *m_damage;
    } else if (!checkPlatformStatus(read, "ExtAudioFileRead", kImportTitles)) {
        // Unlike damage, this failure is not kept: the next call asks the layer again.
        return PXO_ERROR(1, "ExtAudioFileRead failed!");
    } else if (frames == 0 && m_soundBytesMissing > 0) {
        // The layer ends a cut file where its bytes end, as if it were whole.
        m_damage = damagedFileError(m_path, m_framesRead, m_outputFormat.sampleRate, statedSeconds(),
                                    "the file holds less than its sound-data chunk states");
        return *m_damage;
    }
    deinterleaveInto(m_interleaved.data(), frames, channels, chunk);
    // Added only after the chunk is filled, which is why the damage report above adds frames to
    // the count itself.
    m_framesRead += frames;
    return true;
}

} // namespace vesk
