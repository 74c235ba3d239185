// Where each channel of a multi-channel file sits. The engine, and WAVE, FLAC, AIFF, CAF and the
// platform reader, keep channels in the WAVE order (front left, front right, centre, LFE, then
// the back and side pairs); Ogg Vorbis and Opus keep the same speakers in an order of their own
// (the centre between the fronts, the LFE last), which the sound-file library passes on as it
// is. Stateless; any thread.
#pragma once

#include "vesk/foundation/Types.h"

#include <cstddef>
#include <span>

namespace vesk {

// For `channels` in Vorbis order: the Vorbis channel that holds each WAVE channel, so WAVE
// channel w is Vorbis channel order[w]. Empty where both orders agree (1, 2 and 4 channels,
// and counts neither defines).
std::span<const size_t> vorbisChannelOfWaveChannel(Int32 channels);
// The other way round: Vorbis channel v holds WAVE channel order[v]. Empty where they agree.
std::span<const size_t> waveChannelOfVorbisChannel(Int32 channels);

// Puts the chunk's lists in a new order: list i becomes the list that was at from[i]. The lists
// are moved, never copied, so each keeps its room and nothing is allocated. An empty `from`, or
// one that does not fit the chunk, leaves it as it is.
void reorderChannels(SampleChunk& chunk, std::span<const size_t> from);

} // namespace vesk
