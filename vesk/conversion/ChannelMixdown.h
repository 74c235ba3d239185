// Mixing a chunk down to fewer channels, so an export to a file that holds fewer channels than the
// document keeps every channel audible instead of dropping the ones past the file's count.
#pragma once

#include "vesk/foundation/Types.h"

#include <array>

namespace vesk {

// The document's channels are in WAVE order, with the usual speakers for each count:
//   1 C; 2 L R; 3 L R C; 4 L R Lb Rb; 5 L R C Lb Rb; 6 L R C LFE Lb Rb; 7 L R C LFE Cb Ls Rs;
//   8 L R C LFE Lb Rb Ls Rs.
// A speaker the output has keeps its channel at full level. The others fold in with the downmix
// coefficients of ITU-R BS.775: a centre into both fronts at -3 dB (0.7071), a surround (side or
// back) into the other surround of its side at full level or else into its front at -3 dB, a back
// centre into both surrounds at -3 dB (into the fronts at -6 dB when there are none), a front into
// a mono output's centre at -3 dB. The LFE is left out unless the output has one: it carries
// bass that the main channels already hold and, added back at its usual +10 dB, would swamp
// them. Six into two is thus L + 0.7071 C + 0.7071 Ls and R + 0.7071 C + 0.7071 Rs; six into one
// is C + 0.7071 (L + R) + 0.5 (Ls + Rs). Nothing is scaled down afterwards, so a sound in one
// channel keeps its level; loud channels that add up may go beyond full scale, as with any mix.
inline constexpr size_t kMostMixdownChannels = 8;
using MixdownMatrix = std::array<std::array<float, kMostMixdownChannels>, kMostMixdownChannels>;
// gain[out][in]: how much of input channel `in` goes into output channel `out`; zero outside the
// counts. Counts above kMostMixdownChannels are taken as that many.
MixdownMatrix mixdownMatrix(Int32 inputChannels, Int32 outputChannels);

// Output channel k is the sum of the input channels weighted as mixdownMatrix says. `output` gets
// `channels` lists of the input's length, reusing their memory; fewer input channels than asked
// for are copied as they are.
void mixDownChannels(const SampleChunk& input, Int32 channels, SampleChunk& output);

} // namespace vesk
