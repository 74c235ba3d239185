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
// Frames [location, location + length) that do not lie inside [0, documentLength); `subject` names
// what was refused ("The marker 3", "The range").
pxo::Error outsideDocumentError(const char* signature, const std::string& subject, vesk::Int64 location,
                                vesk::Int64 length, vesk::Int64 documentLength);
pxo::Error duplicateMarkerIDError(const char* signature, vesk::Int64 markerID);
// Crop keeps frames of every channel, so it needs a selection on all of them.
pxo::Error cropOnSomeChannelsError(const char* signature, const vesk::Range& range);

} // namespace morva
