// How a disk or folder that refused a file is told: one set of words for every writer (exports,
// saves of a bundle, recordings), chosen by the system's reason, so a full disk or a read-only one
// reads the same wherever it is met.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/optional.h"

namespace vesk {

// `error` marked as the disk's fault (pxo::Cause::Storage): what happened to `file`, named with
// its folder, and what the user can do, by `reason` (an errno value; 0 when the system gave none).
pxo::Error refusedByStorage(pxo::Error error, const Path& file, int reason);

// Whether `reason` is one that the disk or folder gives, rather than a fault of the program.
bool isStorageReason(int reason);

} // namespace vesk
