#include "vesk/audiofile/ChunksNotKept.h"

#include "platform/foundation/File.h"
#include "vesk/audiofile/SoundFileChunks.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vesk {

namespace {

// What a save writes back: the format (with an AIFF's channel layout), the samples and the tags
// the writer stores, plus what stands for nothing of the user's: padding, and a summary of the old
// samples' peaks that an edit makes wrong anyway.
bool keptInWave(const SoundFileChunk& chunk) {
    static constexpr std::array<std::string_view, 7> kKept{"fmt ", "data", "fact", "ds64",
                                                           "JUNK", "PAD ", "PEAK"};
    if (chunk.id == "LIST") return chunk.listType == "INFO";
    return std::find(kKept.begin(), kKept.end(), chunk.id) != kKept.end();
}

// The text chunks are read as tags (the ID3 chunk too) and written back as such; a second one of a
// kind is not, as a tag holds one text.
bool keptInAiff(const SoundFileChunk& chunk, std::vector<std::string>& textsSeen) {
    static constexpr std::array<std::string_view, 4> kKept{"COMM", "SSND", "FVER", "CHAN"};
    static constexpr std::array<std::string_view, 5> kTexts{"NAME", "AUTH", "(c) ", "ANNO", "ID3 "};
    if (std::find(kKept.begin(), kKept.end(), chunk.id) != kKept.end()) return true;
    if (std::find(kTexts.begin(), kTexts.end(), chunk.id) == kTexts.end()) return false;
    if (std::find(textsSeen.begin(), textsSeen.end(), chunk.id) != textsSeen.end()) return false;
    textsSeen.emplace_back(chunk.id);
    return true;
}

} // namespace

ChunksNotKept chunksNotKept(const Path& path) {
    foundation::File file;
    if (!file.open(path.string(), foundation::File::Mode::Read)) return {};
    ChunksNotKept dropped;
    std::vector<std::string> textsSeen;
    const bool walkedAll = forEachSoundFileChunk(file, [&](ChunkedForm form, const SoundFileChunk& chunk) {
        // What a CAF file holds beside its samples is not looked at.
        if (form == ChunkedForm::Caf) return false;
        if (form == ChunkedForm::Aiff ? keptInAiff(chunk, textsSeen) : keptInWave(chunk)) return true;
        ChunkNotKept kind{std::string(chunk.id), std::string(chunk.listType)};
        if (std::find(dropped.chunks.begin(), dropped.chunks.end(), kind) == dropped.chunks.end())
            dropped.chunks.push_back(std::move(kind));
        return true;
    });
    dropped.moreThanWalked = !walkedAll;
    return dropped;
}

} // namespace vesk
