// Our stand-in for the platform's extended audio-file service, built on FFmpeg. A file is opened
// by path for reading (its data format, length, tags and frames converted to a client format) or
// created with a file type and data format for writing client-format frames. Only local files
// are opened, and only through the demuxers of the containers a sound editor reads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace audiofile {

// Status codes: 0 is success; failures are four-character codes or small negative numbers.
using Status = int32_t;

constexpr Status fourCharCode(const char (&c)[5]) {
    return static_cast<Status>((static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
                               static_cast<uint32_t>(static_cast<unsigned char>(c[3])));
}

inline constexpr Status kNoErr = 0;
inline constexpr Status kUnsupportedFormat = fourCharCode("wht?");     // the format cannot be handled
inline constexpr Status kUnsupportedFileType = fourCharCode("typ?");   // no known container
inline constexpr Status kUnsupportedDataFormat = fourCharCode("fmt?"); // no decoder or no audio
inline constexpr Status kInvalidFile = fourCharCode("dta?");           // damaged or truncated data
inline constexpr Status kPermissions = fourCharCode("prm?");
inline constexpr Status kLibraryUnavailable = fourCharCode("lib?"); // FFmpeg could not be loaded
inline constexpr Status kDiskFull = -34; // no room left on the disk (or in the user's quota)
inline constexpr Status kIOError = -36;
inline constexpr Status kNotOpen = -38;
inline constexpr Status kFileNotFound = -43;
inline constexpr Status kParam = -50;

// The status as its four characters in single quotes when all four are printable, else decimal.
std::string statusText(Status status);

using FileTypeID = uint32_t;
inline constexpr FileTypeID kFileTypeWAVE = static_cast<FileTypeID>(fourCharCode("WAVE"));
inline constexpr FileTypeID kFileTypeAIFF = static_cast<FileTypeID>(fourCharCode("AIFF"));
inline constexpr FileTypeID kFileTypeAIFC = static_cast<FileTypeID>(fourCharCode("AIFC"));
inline constexpr FileTypeID kFileTypeCAF = static_cast<FileTypeID>(fourCharCode("caff"));
inline constexpr FileTypeID kFileTypeM4A = static_cast<FileTypeID>(fourCharCode("m4af"));

inline constexpr uint32_t kFormatLinearPCM = static_cast<uint32_t>(fourCharCode("lpcm"));
inline constexpr uint32_t kFormatAAC = static_cast<uint32_t>(fourCharCode("aac "));
inline constexpr uint32_t kFormatAppleLossless = static_cast<uint32_t>(fourCharCode("alac"));
inline constexpr uint32_t kFormatMPEGLayer3 = static_cast<uint32_t>(fourCharCode(".mp3"));

inline constexpr uint32_t kFormatFlagIsFloat = 1;
inline constexpr uint32_t kFormatFlagIsBigEndian = 2;
inline constexpr uint32_t kFormatFlagIsSignedInteger = 4;
inline constexpr uint32_t kFormatFlagIsPacked = 8;
// Apple Lossless: the bit depth of the source samples.
inline constexpr uint32_t kAppleLossless16BitSource = 1;
inline constexpr uint32_t kAppleLossless20BitSource = 2;
inline constexpr uint32_t kAppleLossless24BitSource = 3;
inline constexpr uint32_t kAppleLossless32BitSource = 4;

// The most channels a stream may have to be read, and a client format to hold: the converter's limit.
inline constexpr uint32_t kMaxChannels = 64;

// A stream's data format. Compressed formats report 0 bits per channel.
struct StreamDescription {
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
    bool operator==(const StreamDescription&) const = default;
};

// n frames at rate `from` counted at rate `to`, truncated toward zero. Whole-number rates are
// scaled in integers, so no length drifts however long the file; a count beyond the 64-bit range
// saturates. 0 for a rate that is not above zero.
int64_t scaleFrames(int64_t n, double from, double to);

// Interleaved, packed, native-endian 32-bit float: the only client format the layer converts to.
StreamDescription floatClientFormat(double sampleRate, uint32_t channels);

// Text tags under the keys "title", "artist", "album", "composer", "copyright", "comments",
// "track number", "year", "genre" and "tempo".
using InfoDictionary = std::map<std::string, std::string>;

// The file's own sample-rate converter. quality runs 0..127; dither 0 is none, 1 triangular,
// 2 noise shaping (applied when converting to fewer bits).
struct ConverterSettings {
    int quality = 64;
    int ditherAlgorithm = 0;
    bool operator==(const ConverterSettings&) const = default;
};

// One open sound file, for reading or for writing. Owned by one caller and used by one thread at
// a time; nothing is shared between instances.
class ExtAudioFile {
public:
    ~ExtAudioFile();
    ExtAudioFile(const ExtAudioFile&) = delete;
    ExtAudioFile& operator=(const ExtAudioFile&) = delete;

    // Opens a local file for reading. It opens only when it holds an audio stream with a rate and
    // 1 to kMaxChannels channels that decodes its first frame (a PCM stream may also be validly
    // empty); a first frame the decoder finds damaged opens, and the first read tells it.
    static Status openURL(const std::string& path, std::unique_ptr<ExtAudioFile>& file);
    // Creates (or replaces) a file of the given type holding the given data format. A format the
    // container or the encoders cannot hold gives kUnsupportedFormat and leaves no file behind.
    static Status createWithURL(const std::string& path, FileTypeID type, const StreamDescription& format,
                                std::unique_ptr<ExtAudioFile>& file);

    StreamDescription fileDataFormat() const;
    StreamDescription clientDataFormat() const;
    // Only floatClientFormat() descriptions are accepted (any rate and channel count).
    Status setClientDataFormat(const StreamDescription& format);
    ConverterSettings converterSettings() const;
    Status setConverterSettings(const ConverterSettings& settings);

    // Reading. The length is exact: the frames that reading at the file's own rate delivers.
    Status fileLengthFrames(int64_t& frames);
    double estimatedDuration() const;
    const InfoDictionary& infoDictionary() const;
    Status seek(int64_t frame);
    // frames in: wanted; out: delivered (0 at the end). buffer holds frames * client channels floats.
    // kInvalidFile, with the frames delivered before it, when the data is damaged: a frame the
    // decoder refuses (a FLAC frame that fails its checksum too), or a stream that ends before the
    // length its container states. Every later read gives it again.
    Status read(uint32_t& frames, float* buffer);

    // Writing. Tags are written when the first frames are (or at close); later changes are refused.
    Status setInfoDictionary(const InfoDictionary& info);
    Status write(uint32_t frames, const float* buffer);
    // Finishes the file (encoder tail, container index). Reading files just close.
    Status close();

    struct Impl;

private:
    explicit ExtAudioFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace audiofile
