// The errors the project raises itself when it refuses a command. Each text names the refused
// value; the project hands them to its listeners like the document's own errors.
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <string>

namespace morva {

enum class ProjectErrorCode : int32_t {
    UnknownRevision = 1,
    Busy = 2,
    InvalidRange = 3,
};

pxo::Error unknownRevisionError(const char* signature, vesk::WaveDocumentRevisionID revision);
pxo::Error busyError(const char* signature, const std::string& command);
// A negative begin or length, or a channel outside [0, channelCount).
pxo::Error invalidRangeError(const char* signature, const vesk::Range& range, vesk::Int64 channelCount);

} // namespace morva
