// Work on the user's files that the end of the process waits for: Save As copying a bundle
// (utils::fs::copyItemAtPath). The copy is made in a marked scratch folder beside its destination
// (see ScratchFolder), which goes when the copy fails or is stopped; one left by a process that has
// ended goes at the next copy into that folder. Any thread.
#pragma once

#include "platform/foundation/File.h"
#include "vesk/foundation/Path.h"

#include <chrono>
#include <functional>

namespace vesk::utils::fs {

// Held for as long as the work runs.
class LongFileWork {
public:
    LongFileWork();
    ~LongFileWork();
    LongFileWork(const LongFileWork&) = delete;
    LongFileWork& operator=(const LongFileWork&) = delete;
};

// copyItemAtPath for a folder copied to a name that other saves may be writing: it takes the name
// only where the caller's check allows and no other save can take it meanwhile: over the folder
// `held` locks (what the caller found there), else only while the name is free or a link; anything
// else there fails (EEXIST). The copy is locked before it takes the name, and `held` holds it after.
// Like every copy, one whose source reads shorter than its size fails (ENODATA). `finish` runs on
// the whole copy, at its place in the staging folder, before it takes the name: when it fails (errno
// set), what was at the destination stays and the copy goes.
bool copyItemAtPathHolding(const Path& source, const Path& destination, foundation::FolderLock& held,
                           const std::function<bool(const Path& copy)>& finish = {});

// Whether the end of the process has asked long work to stop: a copy then removes what it made
// and fails.
bool longFileWorkShouldStop();

// At the end of the process: waits up to finishWithin for the long work under way to end, then
// asks it to stop and waits up to stopWithin more. True when none is left. Later copies fail at
// once.
bool endLongFileWork(std::chrono::milliseconds finishWithin, std::chrono::milliseconds stopWithin);

namespace testing {
// Runs before each piece a copy writes (nothing when empty), on the copying thread.
void setCopyPieceHook(std::function<void()> hook);
// Lets long work run again after endLongFileWork.
void resumeLongFileWork();
} // namespace testing

} // namespace vesk::utils::fs
