#include "vesk/audiofile/ChunksNotKept.h"

#include "platform/foundation/File.h"
#include "vesk/audiofile/SoundFileChunks.h"

#include <array>

namespace vesk {

std::vector<ChunkNotKept> chunksNotKept(const Path& path) {
    foundation::File file;
    if (!file.open(path.string(), foundation::File::Mode::Read)) return {};
    constexpr size_t kKinds = size_t(ChunkNotKept::Comments) + 1;
    std::array<bool, kKinds> held{};
    const auto note = [&](ChunkNotKept found) { held[size_t(found)] = true; };
    forEachSoundFileChunk(file, [&](ChunkedForm form, const SoundFileChunk& chunk) {
        if (form == ChunkedForm::Aiff) {
            if (chunk.id == "MARK") note(ChunkNotKept::CuePoints);
            if (chunk.id == "INST") note(ChunkNotKept::Loops);
            if (chunk.id == "COMT") note(ChunkNotKept::Comments);
        } else {
            if (chunk.id == "cue ") note(ChunkNotKept::CuePoints);
            if (chunk.id == "LIST" && chunk.listType == "adtl") note(ChunkNotKept::CuePointNames);
            if (chunk.id == "smpl") note(ChunkNotKept::Loops);
            if (chunk.id == "bext") note(ChunkNotKept::BroadcastDescription);
        }
        return true;
    });
    std::vector<ChunkNotKept> kinds;
    for (size_t k = 0; k < kKinds; ++k)
        if (held[k]) kinds.push_back(ChunkNotKept(k));
    return kinds;
}

} // namespace vesk
