// Samples a document's work could not put into its sample files. The store writes nowhere else,
// so the disk that holds them is full or refused them otherwise: the error is the disk's, and says
// in words which folder it is, the room free there and the room the rest of the work needs.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <string>

namespace vesk {

// `error` told as the disk's fault. `what` names what did not go in ("the samples of “x.wav”"),
// `stored` is a path on the disk that refused it and `bytesNeeded` what the rest of the work needs.
pxo::Error samplesNotStored(pxo::Error error, const Path& stored, const std::string& what, Int64 bytesNeeded);

} // namespace vesk
