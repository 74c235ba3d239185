// What a sound file holds beside what a save writes back (the format, the samples, the tags Morva
// reads and writes): cue points, loops, a recorder's or another program's descriptions, any chunk
// Morva does not know, and the fields and pictures of its tags that our writer for the kind does
// not write back. A save over the file drops them, so Save asks first, naming them. Found from
// the chunk headers and the tags' field names alone. Stateless; any thread.
#pragma once

#include "vesk/foundation/Path.h"

#include <string>
#include <vector>

namespace vesk {

// A kind of chunk a save drops: its four characters and, for a WAVE list, the list's type.
struct ChunkNotKept {
    std::string id;
    std::string listType;
    bool operator==(const ChunkNotKept&) const = default;
};

struct ChunksNotKept {
    std::vector<ChunkNotKept> chunks; // each kind once, in the order the file first holds it
    // The file holds more chunks than Morva looks through: those may hold anything.
    bool moreThanWalked = false;
    // Fields and pictures of its tags, as a question names them ("the composer", "the cover
    // picture"), each once in the order the file holds them.
    std::vector<std::string> tags;
    bool empty() const { return chunks.empty() && !moreThanWalked && tags.empty(); }
    bool operator==(const ChunksNotKept&) const = default;
};

// What a save over the file at path drops; nothing for a file of another kind and for one that
// cannot be read (its reader tells why).
ChunksNotKept chunksNotKept(const Path& path);

} // namespace vesk
