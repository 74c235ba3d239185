// The chunk headers of a WAVE (RIFF or RF64), AIFF or CAF file, walked without reading what the
// chunks hold. Stateless; any thread.
#pragma once

#include "platform/foundation/File.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace vesk {

enum class ChunkedForm { Riff, Rf64, Aiff, Caf };

// Its names view the walker's buffer: valid during the visit only.
struct SoundFileChunk {
    std::string_view id;       // its four characters
    std::string_view listType; // a WAVE list's type; empty for other chunks
    uint64_t size = 0;         // of what it holds; an RF64 data chunk's as its ds64 chunk states
    int64_t at = 0;            // where its header starts
    int64_t bodyAt = 0;        // where what it holds starts
};

// Calls `visit` with the open file's form for each of its chunks, until it returns false, the file
// ends, or more chunks than any recorder writes have been walked (a file of millions of empty
// chunks is crafted, and each costs a read). Nothing for a file of another kind. False only when
// the walk gave up at that limit with chunks left unseen.
bool forEachSoundFileChunk(const foundation::File& file,
                           const std::function<bool(ChunkedForm, const SoundFileChunk&)>& visit);

} // namespace vesk
