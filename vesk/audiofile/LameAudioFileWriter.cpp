#include "vesk/audiofile/LameAudioFileWriter.h"

#include "vesk/audiofile/LameLibrary.h"
#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace vesk {

namespace {

// Only once an encoder exists, which needs the library.
const LameLibrary& lame() {
    return *lameLibrary();
}

constexpr size_t kOutputBufferSize = 147456;
constexpr size_t kId3v1TagSize = 128;

std::string asciiLowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Code points of UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::vector<char32_t> codePoints(const std::string& utf8) {
    std::vector<char32_t> result;
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        }
        bool valid = length > 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            result.push_back(0xFFFD);
            ++i;
            continue;
        }
        result.push_back(cp);
        i += static_cast<size_t>(length);
    }
    return result;
}

// What an ID3v1 field can hold of the text: Latin-1, with "?" for everything beyond it.
std::string latin1(const std::string& utf8) {
    std::string result;
    for (char32_t cp : codePoints(utf8))
        result.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    return result;
}

// Zero-terminated UTF-16 with a byte-order mark, as the encoder's Unicode tag calls expect.
std::vector<unsigned short> utf16WithByteOrderMark(const std::string& utf8) {
    std::vector<unsigned short> result{0xFEFF};
    for (char32_t cp : codePoints(utf8)) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            result.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
            result.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
        } else {
            result.push_back(static_cast<unsigned short>(cp));
        }
    }
    result.push_back(0);
    return result;
}

// The encoder's plain setters write the bytes as Latin-1 into both tags. Text beyond ASCII goes
// into the ID3v1 tag as Latin-1 and then replaces the ID3v2 frame with its Unicode form.
void setTextField(lame_t encoder, void (*setter)(lame_t, const char*), const char* frameId,
                  const std::string& text) {
    if (isAscii(text)) {
        setter(encoder, text.c_str());
        return;
    }
    setter(encoder, latin1(text).c_str());
    lame().id3tag_set_textinfo_utf16(encoder, frameId, utf16WithByteOrderMark(text).data());
}

void setTrack(lame_t encoder, const char* track) {
    lame().id3tag_set_track(encoder, track);
}

void setComment(lame_t encoder, const std::string& text) {
    if (isAscii(text)) {
        lame().id3tag_set_comment(encoder, text.c_str());
        return;
    }
    lame().id3tag_set_comment(encoder, latin1(text).c_str());
    // An empty description that still carries its byte-order mark replaces the Latin-1 frame.
    const unsigned short emptyDescription[] = {0xFEFF, 0};
    lame().id3tag_set_comment_utf16(encoder, nullptr, emptyDescription, utf16WithByteOrderMark(text).data());
}

void setMetadata(lame_t encoder, const WaveDocumentMetadata& metadata) {
    if (!metadata.title.empty()) setTextField(encoder, lame().id3tag_set_title, "TIT2", metadata.title);
    if (!metadata.artist.empty()) setTextField(encoder, lame().id3tag_set_artist, "TPE1", metadata.artist);
    if (!metadata.album.empty()) setTextField(encoder, lame().id3tag_set_album, "TALB", metadata.album);
    if (!metadata.comments.empty()) setComment(encoder, metadata.comments);
    // "3/12" goes whole into the ID3v2 frame; the ID3v1 tag holds the number.
    const std::string track = trackNumberText(metadata.trackNumber, metadata.trackNumberMax);
    if (!track.empty()) setTextField(encoder, setTrack, "TRCK", track);
    if (!metadata.year.empty()) setTextField(encoder, lame().id3tag_set_year, "TYER", metadata.year);
    if (!metadata.genre.empty()) {
        const int number = mp3::genreNumber(metadata.genre);
        if (number >= 0) lame().id3tag_set_genre(encoder, std::to_string(number).c_str());
    }
    // Fields ID3v1 has no slot for: a save over a file that held them keeps them.
    for (const auto& [frameId, text] : {std::pair<const char*, const std::string&>{"TCOM", metadata.composer},
                                        {"TCOP", metadata.copyright},
                                        {"TBPM", metadata.tempo}})
        if (!text.empty())
            lame().id3tag_set_textinfo_utf16(encoder, frameId, utf16WithByteOrderMark(text).data());
}

} // namespace

namespace mp3 {

bool interleaveForEncoder(const SampleChunk& chunk, std::vector<float>& interleaved) {
    interleaved.clear();
    if (chunk.empty() || chunk.size() > 2) return false;
    const size_t frames = chunk[0].size();
    for (const auto& list : chunk)
        if (list.size() != frames) return false;

    // A list with a NaN would poison the encoder's analysis of the whole frame; the sum finds
    // NaNs (and +inf beside -inf) in one pass.
    int lastNaNList = -1;
    for (size_t c = 0; c < chunk.size(); ++c) {
        float sum = 0;
        for (float sample : chunk[c])
            sum += sample;
        if (std::isnan(sum)) lastNaNList = static_cast<int>(c);
    }

    size_t left = 0;
    size_t right = chunk.size() == 2 ? 1 : 0;
    if (chunk.size() == 2 && lastNaNList == 1)
        right = 0;
    else if (chunk.size() == 2 && lastNaNList == 0)
        left = 1;

    // Samples far past full scale make the encoder's quantiser assert and abort the process; the
    // file cannot hold them anyway, so they are clipped here as a 16-bit export clips them.
    interleaved.resize(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = std::clamp(chunk[left][i], -1.0f, 1.0f);
        interleaved[2 * i + 1] = std::clamp(chunk[right][i], -1.0f, 1.0f);
    }
    return frames > 0;
}

bool infoFrameFits(lame_t encoder) {
    const bool mpeg1 = lame().lame_get_version(encoder) == 1;
    const bool mono = lame().lame_get_mode(encoder) == MONO;
    const int frameBytes =
        (mpeg1 ? 144000 : 72000) * lame().lame_get_brate(encoder) / lame().lame_get_out_samplerate(encoder);
    // The frame header and side information, then the information frame's own 156 bytes.
    const int sideBytes = mpeg1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
    return frameBytes >= sideBytes + 156;
}

int nextBitrate(lame_t encoder) {
    static constexpr int kMpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const int current = lame().lame_get_brate(encoder);
    const auto& rates = lame().lame_get_version(encoder) == 1 ? kMpeg1 : kMpeg2;
    for (const int rate : rates)
        if (rate > current) return rate;
    return 0;
}

int storableSampleRate(double rate) {
    static constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    int nearest = kRates[0];
    for (const int storable : kRates)
        if (std::fabs(storable - rate) < std::fabs(nearest - rate)) nearest = storable;
    return nearest;
}

int genreNumber(const std::string& genre) {
    if (!lameLibrary()) return -1;
    std::map<std::string, int> numbers;
    lame().id3tag_genre_list(
        [](int number, const char* name, void* cookie) {
            static_cast<std::map<std::string, int>*>(cookie)->emplace(asciiLowercase(name), number);
        },
        &numbers);
    const auto found = numbers.find(asciiLowercase(genre));
    return found == numbers.end() ? -1 : found->second;
}

} // namespace mp3

LameAudioFileWriter::LameAudioFileWriter() : m_outputBuffer(kOutputBufferSize) {}

LameAudioFileWriter::~LameAudioFileWriter() {
    discardFile();
    releaseEncoder();
}

void LameAudioFileWriter::releaseEncoder() {
    if (m_encoder) lame().lame_close(m_encoder);
    m_encoder = nullptr;
}

void LameAudioFileWriter::discardFile() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_pendingFile.discard();
}

bool LameAudioFileWriter::writeBytes(const unsigned char* bytes, size_t count) {
    return count == 0 || std::fwrite(bytes, 1, count, m_file) == count;
}

vesk::status LameAudioFileWriter::createEncoder(Int32 bitrate) {
    if (!lameLibrary()) return PXO_ERROR(1, kLameLibraryMissing);
    m_encoder = lame().lame_init();
    if (!m_encoder) return PXO_ERROR(1, "LameAudioFileWriter::open(): Could not initialize LAME");

    lame().lame_set_errorf(m_encoder, nullptr);
    lame().lame_set_debugf(m_encoder, nullptr);
    lame().lame_set_msgf(m_encoder, nullptr);

    lame().lame_set_in_samplerate(m_encoder, static_cast<int>(inputFormat().sampleRate));
    // The encoder is always fed two interleaved sides (mono duplicated); the output format alone
    // decides between a mono and a stereo file.
    lame().lame_set_num_channels(m_encoder, 2);
    lame().lame_set_mode(m_encoder, outputFormat().channelCount == 1 ? MONO : STEREO);
    // The tags are written here, once each; left on, the encoder would add its own ID3v1 tag at
    // the flush and the file would end with two.
    lame().lame_set_write_id3tag_automatic(m_encoder, 0);
    if (lame().lame_set_out_samplerate(m_encoder, mp3::storableSampleRate(outputFormat().sampleRate)) != 0) {
        releaseEncoder();
        return PXO_ERROR(2, "LameAudioFileWriter::open(): Could not lame_set_out_samplerate()");
    }
    if (bitrate != 0 && lame().lame_set_brate(m_encoder, bitrate) != 0) {
        releaseEncoder();
        return PXO_ERROR(3, "LameAudioFileWriter::open(): Could not lame_set_brate()");
    }
    if (lame().lame_init_params(m_encoder) != 0) {
        releaseEncoder();
        return PXO_ERROR(4, "LameAudioFileWriter::open(): Could not lame_init_params()");
    }

    return true;
}

vesk::status LameAudioFileWriter::open(Path path, AudioFileWriterFlags flags) {
    // A writer opened again starts over; nothing of an earlier file survives.
    discardFile();
    releaseEncoder();

    // The encoder takes one or two channels; more would silently lose the others.
    const Int32 inputChannels = inputFormat().channelCount;
    if (inputChannels < 1 || inputChannels > 2)
        return PXO_ERROR(7,
                         "LameAudioFileWriter::open(): MP3 files hold one or two channels, the input has " +
                             std::to_string(inputChannels));

    // The information frame (exact length, encoder delay and padding) fits only in a frame big
    // enough; at the encoder's default for low rates it is left out and decoders play extra
    // frames. Without a bit rate asked for, the lowest one that holds it is taken.
    Int32 bitrate = flags.bitrate;
    for (;;) {
        if (status created = createEncoder(bitrate); !created) return created;
        if (flags.bitrate != 0 || mp3::infoFrameFits(m_encoder)) break;
        const int larger = mp3::nextBitrate(m_encoder);
        if (larger == 0) break;
        bitrate = larger;
        releaseEncoder();
    }

    lame().id3tag_init(m_encoder);
    lame().id3tag_add_v2(m_encoder);
    lame().id3tag_pad_v2(m_encoder);
    if (flags.writeMetadata) setMetadata(m_encoder, flags.metadata);

    m_path = path.string();
    const int fd = m_pendingFile.create(path, flags.targetLinks, flags.existingTarget);
    m_refusalReason = fd < 0 ? errno : 0;
    m_file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!m_file) {
        if (fd >= 0) ::close(fd);
        m_pendingFile.discard();
        releaseEncoder();
        return PXO_ERROR(5, "LameAudioFileWriter::open(): couldn't fopen out file");
    }

    m_tagOffset = 0;
    const size_t tagSize = lame().lame_get_id3v2_tag(m_encoder, nullptr, 0);
    if (tagSize > 0) {
        std::vector<unsigned char> tag(tagSize);
        const size_t rendered = lame().lame_get_id3v2_tag(m_encoder, tag.data(), tag.size());
        if (rendered > 0 && rendered <= tag.size()) {
            if (!writeBytes(tag.data(), rendered)) {
                discardFile();
                releaseEncoder();
                return PXO_ERROR(6, "LameAudioFileWriter::open(): Error writing ID3v2 tag");
            }
            m_tagOffset = static_cast<Int64>(rendered);
        }
    }
    return true;
}

vesk::status LameAudioFileWriter::writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) {
    framesWritten = 0;
    const size_t frames = chunk.empty() ? 0 : chunk[0].size();
    if (frames == 0) return PXO_ERROR(1, "LameAudioFileWriter::writeSampleChunk(): Data size is 0!");
    if (!m_encoder || !m_file)
        return PXO_ERROR(5, "LameAudioFileWriter::writeSampleChunk(): lame_init not called!");

    if (!mp3::interleaveForEncoder(chunk, m_interleaved) ||
        static_cast<Int32>(chunk.size()) != inputFormat().channelCount)
        return PXO_ERROR(2, "LameAudioFileWriter::writeSampleChunk(): the chunk holds " +
                                std::to_string(chunk.size()) + " lists of unequal or wrong shape for " +
                                std::to_string(inputFormat().channelCount) + " input channels");
    if (frames > static_cast<size_t>(INT_MAX))
        return PXO_ERROR(3, "LameAudioFileWriter::writeSampleChunk(): lame encoder: mp3buffer too small");

    if (frames % 8 != 0)
        VESK_WARN(
            "frameCount %lu is not 8byte aligned ... if these are the last frames of an file this is ok. "
            "otherwise make sure your data chunk sizes are 8 byte aligned!",
            static_cast<unsigned long>(frames));

    const uint64_t needed =
        static_cast<uint64_t>(1.25 * static_cast<double>(frames)) + 7200ull * chunk.size();
    if (m_outputBuffer.size() < needed) {
        VESK_WARN("We need at least %llu bytes in the output buffer. But we have only %llu ... Resizing!",
                  static_cast<unsigned long long>(needed),
                  static_cast<unsigned long long>(m_outputBuffer.size()));
        m_outputBuffer.resize(needed);
    }

    const int encoded = lame().lame_encode_buffer_interleaved_ieee_float(
        m_encoder, m_interleaved.data(), static_cast<int>(frames), m_outputBuffer.data(),
        static_cast<int>(std::min<size_t>(m_outputBuffer.size(), INT_MAX)));
    switch (encoded) {
    case -1:
        return PXO_ERROR(3, "LameAudioFileWriter::writeSampleChunk(): lame encoder: mp3buffer too small");
    case -2:
        return PXO_ERROR(4, "LameAudioFileWriter::writeSampleChunk(): malloc problems!");
    case -3:
        return PXO_ERROR(5, "LameAudioFileWriter::writeSampleChunk(): lame_init not called!");
    case -4:
        return PXO_ERROR(6, "LameAudioFileWriter::writeSampleChunk():  psycho acoustic problems!");
    default:
        break;
    }
    if (encoded < 0)
        return PXO_ERROR(6, "LameAudioFileWriter::writeSampleChunk(): lame encoder error " +
                                std::to_string(encoded));
    // A full disk must not pass for a finished export.
    if (!writeBytes(m_outputBuffer.data(), static_cast<size_t>(encoded))) {
        m_refusalReason = errno;
        return PXO_ERROR(8, "LameAudioFileWriter::writeSampleChunk(): Could not write to out file: " +
                                std::string(std::strerror(errno)));
    }
    m_pendingFile.wrote();
    framesWritten = static_cast<Int64>(frames);
    return true;
}

void LameAudioFileWriter::close() {
    if (!m_file) {
        releaseEncoder();
        return;
    }

    bool complete = false;
    const int flushed = lame().lame_encode_flush(
        m_encoder, m_outputBuffer.data(), static_cast<int>(std::min<size_t>(m_outputBuffer.size(), INT_MAX)));
    if (flushed >= 0 && writeBytes(m_outputBuffer.data(), static_cast<size_t>(flushed))) {
        unsigned char id3v1[kId3v1TagSize];
        const size_t v1Size = lame().lame_get_id3v1_tag(m_encoder, id3v1, sizeof id3v1);
        complete = v1Size == 0 || v1Size > kId3v1TagSize || writeBytes(id3v1, v1Size);
    }
    if (complete) {
        const size_t frameSize =
            lame().lame_get_lametag_frame(m_encoder, m_outputBuffer.data(), m_outputBuffer.size());
        if (frameSize > 0 && frameSize <= m_outputBuffer.size())
            complete = ::fseeko(m_file, static_cast<off_t>(m_tagOffset), SEEK_SET) == 0 &&
                       writeBytes(m_outputBuffer.data(), frameSize);
    }
    releaseEncoder();

    // A write that failed earlier (a chunk on a full disk) leaves the stream in error for good.
    complete = std::fflush(m_file) == 0 && std::ferror(m_file) == 0 && complete;
    const int closed = std::fclose(m_file);
    m_file = nullptr;

    // Only a whole file replaces what the path held before.
    m_closedWithFinishedFile = m_pendingFile.syncAndCommit(closed == 0 && complete);
    if (!m_closedWithFinishedFile) m_refusalReason = errno;
    if (!m_closedWithFinishedFile)
        VESK_WARN("Could not finish the MP3 file %s (%s); it was not written", m_path.c_str(),
                  std::strerror(errno));
}

} // namespace vesk
