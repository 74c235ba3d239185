// Plain value types shared by every engine library: formats, ids, ranges, markers, metadata,
// peaks and sample chunks. All are freely copyable values with no owner and no thread rules.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

using Int64 = int64_t;
using Int32 = int32_t;
using Float32 = float;

// One list of 32-bit floats per channel, deinterleaved, all lists of equal length.
using SampleChunk = std::vector<std::vector<float>>;

struct AudioFormat {
    Float32 sampleRate = 0;
    Int32 channelCount = 0;
    Int32 bytePerSample = 0;

    // "44100khz/16bit/2ch": the rate stays in hertz despite the label.
    std::string to_string() const;

    bool operator==(const AudioFormat&) const = default;
};

namespace formats {
inline constexpr AudioFormat k44Khz32BitStereo{44100.0f, 2, 4};
}

// A typed identifier; -1 means none. The type parameter only keeps ids of different things apart.
template <typename Identified> struct UID {
    Int64 value = -1;

    constexpr UID() = default;
    constexpr UID(Int64 v) : value(v) {}

    constexpr bool isNone() const { return value < 0; }
    constexpr auto operator<=>(const UID&) const = default;
};

class WaveDocumentRevision;
class AudioClipRevision;
class BlockBufferRevision;
using WaveDocumentRevisionID = UID<WaveDocumentRevision>;
using AudioClipRevisionID = UID<AudioClipRevision>;
using BlockBufferRevisionID = UID<BlockBufferRevision>;

// Frames [m_begin, m_begin + m_length) on all channels, or on m_validChannels when the flag is off.
struct Range {
    Int64 m_begin = 0;
    Int64 m_length = 0;
    bool m_validForAllChanels = true;
    std::vector<Int64> m_validChannels;

    Range() = default;
    Range(Int64 begin, Int64 length) : m_begin(begin), m_length(length) {}
    // A range on the listed channels only; nothing is checked.
    Range(Int64 begin, Int64 length, std::vector<Int64> channels)
        : m_begin(begin), m_length(length), m_validForAllChanels(false),
          m_validChannels(std::move(channels)) {}

    Int64 begin() const { return m_begin; }
    Int64 length() const { return m_length; }
    Int64 end() const { return m_begin + m_length; }

    // Swaps the two (with a warning) when end < begin.
    void setBeginEnd(Int64 begin, Int64 end);
    // 0..channelCount-1 for an all-channel range, else the channel list as it is.
    std::vector<Int64> validChannels(const AudioFormat& format) const;

    bool operator==(const Range&) const = default;
};

struct Selection {
    Range range;
    bool operator==(const Selection&) const = default;
};

struct Marker {
    Int64 ID = 0;
    Int64 location = 0;
    Int64 length = 0; // 0 for a point marker
    std::string caption;

    bool operator==(const Marker&) const = default;
};

struct WaveDocumentMetadata {
    std::string title;
    std::string artist;
    std::string album;
    std::string composer;
    std::string copyright;
    std::string comments;
    std::string trackNumber;
    std::string trackNumberMax;
    std::string year;
    std::string genre;
    std::string tempo;
    bool partOfCompilation = false;

    bool operator==(const WaveDocumentMetadata&) const = default;
};

// The metadata's text fields with the keys both document bundle formats store them under.
inline constexpr std::pair<const char*, std::string WaveDocumentMetadata::*> kMetadataTextFields[] = {
    {"title", &WaveDocumentMetadata::title},
    {"artist", &WaveDocumentMetadata::artist},
    {"album", &WaveDocumentMetadata::album},
    {"composer", &WaveDocumentMetadata::composer},
    {"copyright", &WaveDocumentMetadata::copyright},
    {"comments", &WaveDocumentMetadata::comments},
    {"trackNumber", &WaveDocumentMetadata::trackNumber},
    {"trackNumberMax", &WaveDocumentMetadata::trackNumberMax},
    {"year", &WaveDocumentMetadata::year},
    {"genre", &WaveDocumentMetadata::genre},
    {"tempo", &WaveDocumentMetadata::tempo},
};

// One waveform bucket: the smallest and largest sample value in it.
struct Peak {
    Float32 min = 0;
    Float32 max = 0;
    bool operator==(const Peak&) const = default;
};

} // namespace vesk

template <typename T> struct std::hash<vesk::UID<T>> {
    size_t operator()(const vesk::UID<T>& id) const noexcept { return std::hash<vesk::Int64>()(id.value); }
};
