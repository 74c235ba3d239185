// The error a reader gives for a file it cannot read whole: damage met while decoding. It is the
// file's fault, told in words, so the window opened for the file closes before anything can save
// a part over the whole.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <string>

namespace vesk {

// Damage met after `framesRead` frames at `rate`; statedSeconds is the length the file states,
// 0 when it states none. reason is the decoder's, for the log.
pxo::Error damagedFileError(const Path& path, Int64 framesRead, double rate, double statedSeconds,
                            const std::string& reason);

} // namespace vesk
