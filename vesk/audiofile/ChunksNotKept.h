// What a WAVE or AIFF file may hold beside its samples and tags that Morva neither reads nor writes
// back (cue points, loops, a broadcast description a recorder or sampler wrote): a save over the
// file drops it, so Save asks first. Found from the chunk headers alone. Stateless; any thread.
#pragma once

#include "vesk/foundation/Path.h"

#include <vector>

namespace vesk {

enum class ChunkNotKept {
    CuePoints,            // WAVE "cue ", AIFF "MARK"
    CuePointNames,        // WAVE "LIST" of "adtl" (labels and notes of cue points)
    Loops,                // WAVE "smpl", AIFF "INST"
    BroadcastDescription, // WAVE "bext"
    Comments,             // AIFF "COMT"
};

// Each kind the file at path holds, once, in the order above; empty for a file of another kind and
// for one that cannot be read (its reader tells why).
std::vector<ChunkNotKept> chunksNotKept(const Path& path);

} // namespace vesk
