// Removing a document bundle that a window leaves behind in the private scratch directory.
#pragma once

#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Path.h"

// Deletes the bundle when it lies in the process's private scratch directory; a bundle anywhere
// else is the user's and is never touched. True when a temporary bundle was removed.
bool deleteTemporaryBundle(const vesk::Path& bundle);

// Save as into a bundle of the user's choosing: the document continues at the destination, and the
// temporary bundle it worked in until then is deleted once the move has succeeded. Saving onto
// its own bundle is a plain save. Any thread.
[[nodiscard]] vesk::status moveDocumentToBundle(vesk::WaveDocument& document, const vesk::Path& destination,
                                                vesk::WaveDocumentRevisionID revision);
