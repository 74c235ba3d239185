#include "vesk/audiofile/ChunksNotKept.h"

#include "platform/foundation/File.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vesk {

namespace {

// Recorders and samplers write a handful of chunks; a file of thousands is crafted, and looking
// through it on the main thread would hold the window.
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

std::vector<ChunkNotKept> chunksNotKept(const Path& path) {
    foundation::File file;
    if (!file.open(path.string(), foundation::File::Mode::Read)) return {};
    unsigned char head[12];
    if (file.readAt(0, head, sizeof head) != sizeof head) return {};
    const std::string_view form = fourCharacters(head), kind = fourCharacters(head + 8);
    const bool wave = (form == "RIFF" || form == "RF64") && kind == "WAVE";
    const bool aiff = form == "FORM" && (kind == "AIFF" || kind == "AIFC");
    if (!wave && !aiff) return {};

    constexpr size_t kKinds = size_t(ChunkNotKept::Comments) + 1;
    std::array<bool, kKinds> held{};
    const auto note = [&](ChunkNotKept found) { held[size_t(found)] = true; };
    uint64_t longData = 0; // an RF64 file's data size, which its data chunk cannot state
    int64_t at = sizeof head;
    for (int count = 0; count < kMostChunks; ++count) {
        // The header and, for a list, its type.
        unsigned char chunk[12];
        const ssize_t got = file.readAt(at, chunk, sizeof chunk);
        if (got < 8) break;
        const std::string_view id = fourCharacters(chunk);
        uint64_t size = number(chunk + 4, 4, aiff);
        if (wave) {
            unsigned char sizes[16];
            if (id == "ds64" && file.readAt(at + 8, sizes, sizeof sizes) == sizeof sizes)
                longData = number(sizes + 8, 8, false);
            if (id == "data" && size == 0xffffffff && longData) size = longData;
            if (id == "cue ") note(ChunkNotKept::CuePoints);
            if (id == "LIST" && got == 12 && fourCharacters(chunk + 8) == "adtl")
                note(ChunkNotKept::CuePointNames);
            if (id == "smpl") note(ChunkNotKept::Loops);
            if (id == "bext") note(ChunkNotKept::BroadcastDescription);
        } else {
            if (id == "MARK") note(ChunkNotKept::CuePoints);
            if (id == "INST") note(ChunkNotKept::Loops);
            if (id == "COMT") note(ChunkNotKept::Comments);
        }
        // Chunks start on even offsets.
        at += int64_t(8 + size + (size & 1));
    }
    std::vector<ChunkNotKept> kinds;
    for (size_t k = 0; k < kKinds; ++k)
        if (held[k]) kinds.push_back(ChunkNotKept(k));
    return kinds;
}

} // namespace vesk
