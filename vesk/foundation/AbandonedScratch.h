// The private scratch directories that processes of ours killed before their teardown left
// behind, with the temporary bundles in them.
#pragma once

#include "vesk/foundation/Path.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vesk::utils::fs {

// The start of a private scratch directory's name; mkdtemp makes the six characters after it.
inline constexpr std::string_view kPrivateDirectoryStem = "morva-";

// Removes the private scratch directories that processes no longer running left under the bases,
// by default $TMPDIR (else /tmp): each running process holds a lock on its own (see
// temporaryDirectory), so only this user's directories whose lock can be taken go. Never touches
// anything outside such a directory. Returns how many were removed. Any thread.
size_t removeAbandonedTemporaryDirectories();
size_t removeAbandonedTemporaryDirectories(const std::vector<Path>& bases);

} // namespace vesk::utils::fs
