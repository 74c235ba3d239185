// The older engine's silence test for one window of samples. Stateless apart from the state the
// caller passes in; any thread.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <vector>

namespace v1_vesk {

// Looks at one window starting at frame windowStart. A window whose deviation from its mean is
// at most threshold opens a silence (at its first frame where the running deviation is within the
// threshold); a louder one closes an open silence (at its first frame past the threshold, or its
// end) and returns true. Anything else, an empty window included, changes nothing.
bool detectSilence(const std::vector<float>& window, Int64 windowStart, double threshold, bool& inSilence,
                   Int64& silenceStart, Int64& silenceEnd);

} // namespace v1_vesk
