#include "vesk/audiofile/SoundFileChunks.h"

#include <cstdint>

namespace vesk {

namespace {

constexpr int kMostChunks = 10000;

uint64_t number(const unsigned char* bytes, int count, bool bigEndian) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint64_t(bytes[bigEndian ? i : count - 1 - i]) << (8 * (count - 1 - i));
    return value;
}

std::string_view fourCharacters(const unsigned char* bytes) {
    return {reinterpret_cast<const char*>(bytes), 4};
}

} // namespace

bool forEachSoundFileChunk(const foundation::File& file,
                           const std::function<bool(ChunkedForm, const SoundFileChunk&)>& visit) {
    unsigned char head[12];
    if (file.readAt(0, head, sizeof head) != sizeof head) return true;
    const std::string_view form = fourCharacters(head), kind = fourCharacters(head + 8);
    ChunkedForm chunked;
    if (form == "RIFF" && kind == "WAVE")
        chunked = ChunkedForm::Riff;
    else if (form == "RF64" && kind == "WAVE")
        chunked = ChunkedForm::Rf64;
    else if (form == "FORM" && (kind == "AIFF" || kind == "AIFC"))
        chunked = ChunkedForm::Aiff;
    else if (form == "caff")
        chunked = ChunkedForm::Caf;
    else
        return true;
    const bool bigEndian = chunked == ChunkedForm::Aiff || chunked == ChunkedForm::Caf;
    // A CAF file has an 8-byte file header, 8-byte chunk sizes and no pad bytes.
    const bool caf = chunked == ChunkedForm::Caf;
    const int sizeBytes = caf ? 8 : 4;
    const int headerBytes = 4 + sizeBytes;

    uint64_t longData = 0; // an RF64 file's data size, which its data chunk cannot state
    int64_t at = caf ? 8 : sizeof head;
    for (int count = 0; count < kMostChunks; ++count) {
        // The header and, for a list, its type.
        unsigned char header[16];
        const ssize_t got = file.readAt(at, header, sizeof header);
        if (got < headerBytes) return true;
        SoundFileChunk chunk{.id = fourCharacters(header),
                             .listType = {},
                             .size = number(header + 4, sizeBytes, bigEndian),
                             .at = at,
                             .bodyAt = at + headerBytes};
        if (!bigEndian) {
            unsigned char sizes[16];
            if (chunk.id == "ds64" && file.readAt(at + 8, sizes, sizeof sizes) == sizeof sizes)
                longData = number(sizes + 8, 8, false);
            if (chunk.id == "data" && chunk.size == 0xffffffff && longData) chunk.size = longData;
            if (chunk.id == "LIST" && got >= 12) chunk.listType = fourCharacters(header + 8);
        }
        if (!visit(chunked, chunk)) return true;
        // A chunk too large to be followed by another ends the walk as the file's end does.
        if (chunk.size > uint64_t(INT64_MAX / 2)) return true;
        // WAVE and AIFF chunks start on even offsets.
        at = chunk.bodyAt + int64_t(chunk.size + (caf ? 0 : chunk.size & 1));
    }
    // Whether anything follows the last chunk walked.
    unsigned char next[1];
    return file.readAt(at, next, sizeof next) < 1;
}

} // namespace vesk
