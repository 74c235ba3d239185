// How a disk or folder that refused a file is told: one set of words for every writer (exports,
// saves of a bundle, recordings), chosen by the system's reason, so a full disk or a read-only one
// reads the same wherever it is met.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/optional.h"

#include <string>

namespace vesk {

// `error` marked as the disk's fault (pxo::Cause::Storage): what happened to `file`, named with
// its folder, and what the user can do, by `reason` (an errno value; 0 when the system gave none).
pxo::Error refusedByStorage(pxo::Error error, const Path& file, int reason);

namespace utils::fs {
// Where the private scratch directory was first tried ($TMPDIR, else /tmp) and why it could not
// be made there (an errno value); reason 0 when it was made. Kept beside that directory.
struct TemporaryDirectoryRefusal {
    std::string folder;
    int reason = 0;
};
TemporaryDirectoryRefusal temporaryDirectoryRefusal();
} // namespace utils::fs

// `error` marked as the disk's fault: no private scratch folder could be made (see
// utils::fs::temporaryDirectoryRefusal), told with the folder, its disk's reason and how to
// start Morva with one it can use.
pxo::Error scratchFolderRefused(pxo::Error error);

// Why a folder refused what was to be made or kept in it, by `reason` (an errno value), as words
// that follow a colon: "the disk is full".
std::string whyAFolderRefused(int reason);

// Whether `reason` is one that the disk or folder gives, rather than a fault of the program.
bool isStorageReason(int reason);

} // namespace vesk
