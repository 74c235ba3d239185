#include "vesk/audiofile/ChunksNotKept.h"

#include "platform/foundation/File.h"
#include "vesk/audiofile/SoundFileChunks.h"
#include "vesk/audiofile/TagsNotKept.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

// The text chunks are read as tags (the ID3 chunk too) and written back as such. Of several of a
// kind the reader keeps the last text and the first ID3 chunk.
bool keptInAiff(const SoundFileChunk& chunk, std::vector<std::string>& textsSeen) {
    static constexpr std::array<std::string_view, 4> kKept{"COMM", "SSND", "FVER", "CHAN"};
    static constexpr std::array<std::string_view, 4> kTexts{"NAME", "AUTH", "(c) ", "ANNO"};
    if (std::find(kKept.begin(), kKept.end(), chunk.id) != kKept.end()) return true;
    if (std::find(kTexts.begin(), kTexts.end(), chunk.id) != kTexts.end()) {
        textsSeen.emplace_back(chunk.id);
        return true;
    }
    if (chunk.id != "ID3 " || std::find(textsSeen.begin(), textsSeen.end(), chunk.id) != textsSeen.end())
        return false;
    textsSeen.emplace_back(chunk.id);
    return true;
}

// What a text chunk that is not the last of its kind is to the user.
std::string earlierTexts(std::string_view id) {
    if (id == "NAME") return "all names but the last";
    if (id == "AUTH") return "all authors but the last";
    if (id == "(c) ") return "all copyright notices but the last";
    return "all annotations but the last";
}

// Besides the samples and their description: packet sizes, the codec's set-up, the channel layout,
// padding, and a summary of the old samples' peaks.
bool keptInCaf(const SoundFileChunk& chunk) {
    static constexpr std::array<std::string_view, 7> kKept{"desc", "data", "pakt", "kuki",
                                                           "chan", "free", "ovvw"};
    return std::find(kKept.begin(), kKept.end(), chunk.id) != kKept.end();
}

} // namespace

ChunksNotKept chunksNotKept(const Path& path) {
    foundation::File file;
    if (!file.open(path.string(), foundation::File::Mode::Read)) return {};
    ChunksNotKept dropped;
    tags::Dropped tagsDropped;
    if (tags::mp3File(file, tagsDropped) || tags::flacFile(file, tagsDropped) ||
        tags::oggFile(file, tagsDropped) || tags::mp4File(file, tagsDropped)) {
        dropped.tags = tagsDropped.words();
        return dropped;
    }
    std::vector<std::string> textsSeen;
    const bool walkedAll = forEachSoundFileChunk(file, [&](ChunkedForm form, const SoundFileChunk& chunk) {
        const int64_t end = chunk.bodyAt + int64_t(std::min<uint64_t>(chunk.size, uint64_t(INT64_MAX / 2)));
        bool kept = false;
        switch (form) {
        case ChunkedForm::Caf:
            kept = keptInCaf(chunk);
            if (chunk.id == "info") {
                tags::cafInfo(file, chunk.bodyAt, end, tagsDropped);
                kept = true;
            }
            break;
        case ChunkedForm::Aiff: {
            const size_t seen = textsSeen.size();
            kept = keptInAiff(chunk, textsSeen);
            if (kept && chunk.id == "ID3 " && textsSeen.size() > seen)
                tags::id3Tag(file, chunk.bodyAt, end, tags::Id3Writer::FFmpeg, tagsDropped);
            break;
        }
        default:
            kept = keptInWave(chunk);
            if (chunk.id == "LIST" && chunk.listType == "INFO")
                tags::infoList(file, chunk.bodyAt + 4, end, tagsDropped);
            break;
        }
        if (kept) return true;
        ChunkNotKept kind{std::string(chunk.id), std::string(chunk.listType)};
        if (std::find(dropped.chunks.begin(), dropped.chunks.end(), kind) == dropped.chunks.end())
            dropped.chunks.push_back(std::move(kind));
        return true;
    });
    for (const std::string_view text : {"NAME", "AUTH", "(c) ", "ANNO"})
        if (std::count(textsSeen.begin(), textsSeen.end(), text) > 1) tagsDropped.add(earlierTexts(text));
    dropped.moreThanWalked = !walkedAll;
    dropped.tags = tagsDropped.words();
    return dropped;
}

} // namespace vesk
