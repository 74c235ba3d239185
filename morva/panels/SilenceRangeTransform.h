// What the silence detector's result becomes under each mode: the silences themselves, the audio
// between them, or a point in the middle of each. Every range covers all channels.
#pragma once

#include "vesk/foundation/Types.h"

#include <cstdint>
#include <vector>

enum SilenceDetectionMode : int32_t {
    kSilenceModeMark = 0,
    kSilenceModeInvert = 1,
    kSilenceModeDrop = 2,
};

std::vector<vesk::Range> transformedSilences(const std::vector<vesk::Range>& silences, int32_t mode);
