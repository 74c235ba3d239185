/*
 * Helpers that translate between this library's terms and FFmpeg's: status codes, frame counts,
 * paths, sample converters and tags. They keep no state of their own, and each FFmpeg function is
 * reached through ffmpeg(). Dictionaries and converters come back as raw FFmpeg pointers, so the
 * caller has to release them. Tags are written by containerTags and read by addInfoFromTags, which
 * share one table so that the two directions agree.
 */
#include "platform/audiofile/FFmpegSupport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>

namespace audiofile {

// Splits the code into four bytes, highest first, and quotes them if all can be printed.
// 0x7768743F gives 'wht?', while -50 is 0xFFFFFFCE and falls through to decimal.
std::string statusText(Status status) {
    const auto u = static_cast<uint32_t>(status);
    const char c[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                       static_cast<char>(u)};
    if (std::all_of(c, c + 4, [](char ch) { return std::isprint(static_cast<unsigned char>(ch)) != 0; }))
        return "'" + std::string(c, 4) + "'";
    return std::to_string(status);
}

StreamDescription floatClientFormat(double sampleRate, uint32_t channels) {
    StreamDescription d;
    d.sampleRate = sampleRate;
    d.formatID = kFormatLinearPCM;
    d.formatFlags = kFormatFlagIsFloat | kFormatFlagIsPacked;
    d.bytesPerPacket = 4 * channels;
    d.framesPerPacket = 1;
    d.bytesPerFrame = 4 * channels;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 32;
    return d;
}

// Converts a frame count between rates, dropping any fraction: 44101 frames from 44100 to 48000
// are 48001.09, so 48001.
int64_t scaleFrames(int64_t n, double from, double to) {
    if (from == to) return n;
    // The negated comparisons also catch NaN, which a plain "from <= 0" would let through.
    if (!(from > 0) || !(to > 0)) return 0;
    constexpr double kLimit = 9.2e18; // below the largest int64
    if (from == std::floor(from) && to == std::floor(to) && from < kLimit && to < kLimit) {
        // Multiplying before dividing keeps the result exact, and 128 bits hold the product where
        // 64 could overflow.
        const __int128 scaled =
            static_cast<__int128>(n) * static_cast<int64_t>(to) / static_cast<int64_t>(from);
        return static_cast<int64_t>(std::clamp<__int128>(scaled, INT64_MIN, INT64_MAX));
    }
    // Fractional rates go through double. The limits are tested before the cast because casting an
    // out-of-range double to an integer is undefined.
    const double scaled = std::trunc(static_cast<double>(n) * (to / from));
    return scaled >= kLimit ? INT64_MAX : scaled <= -kLimit ? INT64_MIN : static_cast<int64_t>(scaled);
}

namespace detail {

std::string localURL(const std::string& path) {
    return "file:" + path;
}

// The dictionary is allocated by av_dict_set; the caller owns it.
AVDictionary* localOnlyOptions() {
    AVDictionary* options = nullptr;
    ffmpeg().av_dict_set(&options, "protocol_whitelist", "file", 0);
    return options;
}

// Errors outside these groups return the fallback, so each caller chooses what an unknown failure
// means.
Status statusFromAVError(int error, Status fallback) {
    if (error == AVERROR(ENOENT) || error == AVERROR(ENOTDIR)) return kFileNotFound;
    if (error == AVERROR(EACCES) || error == AVERROR(EPERM) || error == AVERROR(EROFS)) return kPermissions;
    if (error == AVERROR(ENOSPC) || error == AVERROR(EDQUOT)) return kDiskFull;
    if (error == AVERROR(EIO)) return kIOError;
    if (error == AVERROR_INVALIDDATA) return kInvalidFile;
    return fallback;
}

namespace {

// Whether FFmpeg knows speaker positions for this many channels, and so can mix them.
bool named(int channels) {
    AVChannelLayout layout;
    ffmpeg().av_channel_layout_default(&layout, channels);
    const bool known = layout.order == AV_CHANNEL_ORDER_NATIVE;
    ffmpeg().av_channel_layout_uninit(&layout);
    return known;
}

} // namespace

// Returns null on failure; otherwise the caller owns the context and frees it with swr_free.
SwrContext* makeConverter(int inChannels, AVSampleFormat inFormat, int inRate, int outChannels,
                          AVSampleFormat outFormat, int outRate, const ConverterSettings& settings) {
    AVChannelLayout inLayout, outLayout;
    ffmpeg().av_channel_layout_default(&inLayout, inChannels);
    ffmpeg().av_channel_layout_default(&outLayout, outChannels);
    SwrContext* swr = nullptr;
    int error = ffmpeg().swr_alloc_set_opts2(&swr, &outLayout, outFormat, outRate, &inLayout, inFormat,
                                             inRate, 0, nullptr);
    // Released before the error check so that both paths free them.
    ffmpeg().av_channel_layout_uninit(&inLayout);
    ffmpeg().av_channel_layout_uninit(&outLayout);
    if (error < 0) return nullptr;
    if (inChannels != outChannels && (inChannels == 1 || outChannels == 1)) {
        // One row per output, one column per input. Stereo to mono is {0.5, 0.5}, so 0.5 and 0.25
        // give 0.375.
        std::vector<double> matrix(static_cast<size_t>(inChannels * outChannels),
                                   inChannels == 1 ? 1.0 : 1.0 / inChannels);
        ffmpeg().swr_set_matrix(swr, matrix.data(), inChannels);
    } else if (inChannels != outChannels && (!named(inChannels) || !named(outChannels))) {
        // No speaker positions to mix by: the first channels pass, missing ones stay silent.
        std::vector<double> matrix(static_cast<size_t>(inChannels * outChannels), 0.0);
        // Sets the diagonal: with 12 inputs and 2 outputs, entries 0 and 13.
        for (int c = 0; c < std::min(inChannels, outChannels); ++c)
            matrix[static_cast<size_t>(c * inChannels + c)] = 1.0;
        ffmpeg().swr_set_matrix(swr, matrix.data(), inChannels);
    }
    // Maps quality 0 to 127 onto filter sizes 16 to 64; 64 gives 16 + 24 = 40.
    const int quality = std::clamp(settings.quality, 0, 127);
    ffmpeg().av_opt_set_int(swr, "filter_size", 16 + quality * 48 / 127, 0);
    ffmpeg().av_opt_set_int(swr, "dither_method",
                            settings.ditherAlgorithm == 0   ? SWR_DITHER_NONE
                            : settings.ditherAlgorithm == 1 ? SWR_DITHER_TRIANGULAR
                                                            : SWR_DITHER_TRIANGULAR_HIGHPASS,
                            0);
    // swr_init reads the matrix and options, so it has to come after them.
    if (ffmpeg().swr_init(swr) < 0) {
        ffmpeg().swr_free(&swr);
        return nullptr;
    }
    return swr;
}

// Relies on FFmpeg numbering its PCM codecs as one block that ends before the ADPCM ones.
bool isPCM(AVCodecID id) {
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

namespace {

struct TagName {
    const char* info;
    const char* tag;
};

// The tag names FFmpeg's muxers and demuxers use for each info-dictionary key.
constexpr TagName kTags[] = {
    {"title", "title"},        {"artist", "artist"},       {"album", "album"},
    {"composer", "composer"},  {"copyright", "copyright"}, {"comments", "comment"},
    {"track number", "track"}, {"year", "date"},           {"genre", "genre"},
};

// Other names the demuxers give the same tags.
constexpr TagName kReadAliases[] = {
    {"artist", "author"}, {"comments", "comments"}, {"track number", "track number"},
    {"year", "year"},     {"tempo", "tempo"},       {"tempo", "tmpo"},
    {"tempo", "tbpm"},
};

} // namespace

// Outside CAF, keys with no tag name are dropped, and tempo is kept for M4A, AIFF and AIFC alone.
// Empty info gives a null dictionary.
AVDictionary* containerTags(FileTypeID type, const InfoDictionary& info) {
    AVDictionary* tags = nullptr;
    for (const auto& [key, value] : info) {
        if (type == kFileTypeCAF) { // the CAF info chunk holds these keys as they are
            ffmpeg().av_dict_set(&tags, key.c_str(), value.c_str(), 0);
            continue;
        }
        for (const TagName& t : kTags)
            if (key == t.info) ffmpeg().av_dict_set(&tags, t.tag, value.c_str(), 0);
        if (key == "tempo" && type == kFileTypeM4A) ffmpeg().av_dict_set(&tags, "tmpo", value.c_str(), 0);
        if (key == "tempo" && (type == kFileTypeAIFF || type == kFileTypeAIFC))
            ffmpeg().av_dict_set(&tags, "TBPM", value.c_str(), 0);
    }
    return tags;
}

void addInfoFromTags(const AVDictionary* tags, InfoDictionary& info) {
    const AVDictionaryEntry* entry = nullptr;
    // Handing the previous entry back makes av_dict_get continue after it; null ends the loop.
    while ((entry = ffmpeg().av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        std::string name = entry->key;
        // Lower case lets the tables match any spelling, such as "TBPM" against "tbpm".
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        const char* key = nullptr;
        for (const TagName& t : kTags)
            if (name == t.tag || name == t.info) key = t.info;
        for (const TagName& t : kReadAliases)
            if (name == t.tag) key = t.info;
        // Keys that info held before the call are kept too.
        if (key) info.emplace(key, entry->value); // the first name found for a key wins
    }
}

} // namespace detail
} // namespace audiofile
