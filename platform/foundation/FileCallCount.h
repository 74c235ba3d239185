// The file layer's test hook, read back: how many calls of an operation it has counted since a
// failure of that operation was planned (foundation::testing::failNth in File.h). A failure
// planned far ahead makes it a plain counter; a count that has reached nth says the failure has
// happened. Also a hook that holds calls of an operation where a test needs them to wait. Declared apart from
// File.h so that the few tests that read it are all that see it.
#pragma once

#include "platform/foundation/File.h"

#include <functional>

namespace foundation::testing {

int plannedCalls(FileOperation operation);

// From now on, every call of that operation first runs `hook` on the calling thread, with no lock
// of the file layer held: a test may wait there for the moment it needs. A rename's or an
// exchange's hook is given the path it renames to; the others an empty path. Empty removes it, and so does
// clearFailures.
void setCallHook(FileOperation operation, std::function<void(const std::string& path)> hook);

} // namespace foundation::testing
