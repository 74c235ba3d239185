// What the bundle fuzzer and the bundle mutation tests do with every damaged bundle: open it
// read-only and read-write, read all of it, and, when it opens read-write, edit and save it. A
// bundle that opens for editing must save and reopen: the loader accepts only what the saver
// writes back.
#pragma once

#include "vesk/foundation/Path.h"

#include <string>

namespace vesk::fuzz {

// A saved stereo bundle with a short history and markers: the bundle every mutation starts from.
// False when it could not be made.
bool makeTemplateBundle(const Path& bundle);

struct Outcome {
    bool openedForEditing = false;
    std::string broken; // empty when the bundle held up: refused, or edited, saved and reopened
};
Outcome exerciseBundle(const Path& bundle);

} // namespace vesk::fuzz
