// The file layer's test hook, read back: how many calls of an operation it has counted since a
// failure of that operation was planned (foundation::testing::failNth in File.h). A failure
// planned far ahead makes it a plain counter; a count that has reached nth says the failure has
// happened. Declared apart from File.h so that the few tests that read it are all that see it.
#pragma once

#include "platform/foundation/File.h"

namespace foundation::testing {

int plannedCalls(FileOperation operation);

} // namespace foundation::testing
