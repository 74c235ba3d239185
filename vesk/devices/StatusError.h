// A hardware-layer status as an engine error, logged as a warning with the failed step's label.
#pragma once

#include "platform/audio/AudioHardware.h"
#include "vesk/foundation/optional.h"

namespace vesk::devices {

// The code is the status; the description names it by its four bytes in quotes when all are
// printable, else by its number.
pxo::Error statusError(audio::Status status, const char* label);

} // namespace vesk::devices
