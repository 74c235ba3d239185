// Mixing a chunk down to fewer channels, so an export to a file that holds fewer channels than the
// document keeps every channel audible instead of dropping the ones past the file's count.
#pragma once

#include "vesk/foundation/Types.h"

namespace vesk {

// Output channel k is the mean of the input channels k, k + channels, k + 2 × channels, ...: the
// channels of a multi-channel file alternate between the sides, and the mean never clips.
// `output` gets `channels` lists of the input's length, reusing their memory; fewer input channels
// than asked for are copied as they are.
void mixDownChannels(const SampleChunk& input, Int32 channels, SampleChunk& output);

} // namespace vesk
