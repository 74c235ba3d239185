// The older engine's rings: the engine's lock-free single-producer single-consumer rings and
// transfer lists (vesk/support/RingBuffer.h) with the older rule for refused writes: a write larger
// than the capacity is misuse that stops the process, and a write of nothing says so only in the
// older switchable log. Same owners and thread rules as the engine's rings.
#pragma once

#include "vesk/support/RingBuffer.h"
#include "vesk_v1/v1_Types.h"

namespace v1_vesk {

extern const vesk::ring::WritePolicy kRingWrites;

template <typename T> class RingBuffer : public vesk::RingBuffer<T> {
public:
    explicit RingBuffer(Int64 capacity) : vesk::RingBuffer<T>(capacity, kRingWrites) {}
};

class MultiChannelRingBuffer : public vesk::MultiChannelRingBuffer {
public:
    MultiChannelRingBuffer(Int64 channelCount, Int64 capacity)
        : vesk::MultiChannelRingBuffer(channelCount, capacity, kRingWrites) {}
};

using SymmetricBufferList = vesk::SymmetricBufferList;
using vesk::freeSymmetricBufferList;
inline SymmetricBufferList* makeSymmetricBufferList(Int64 channelCount, Int64 frames) {
    return vesk::createSymmetricBufferList(channelCount, frames);
}

} // namespace v1_vesk
