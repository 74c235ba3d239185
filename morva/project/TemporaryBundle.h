// Removing a document bundle that a window leaves behind in the private scratch directory.
#pragma once

#include "vesk/foundation/Path.h"

// Deletes the bundle when it lies in the process's private scratch directory; a bundle anywhere
// else is the user's and is never touched. True when a temporary bundle was removed.
bool deleteTemporaryBundle(const vesk::Path& bundle);
