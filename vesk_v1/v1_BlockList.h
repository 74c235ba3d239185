// Block lists of the older sample store: each block maps a run of a channel's samples to bytes of
// its append-only sample file. Lists keep their order (no sorting); plain values, any thread.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <vector>

namespace v1_vesk {

// Samples linearAddress ... linearAddress + size - 1, stored as 4-byte floats from fileOffset on.
struct BlockBufferBlock {
    Int64 linearAddress = 0; // samples
    Int64 fileOffset = 0;    // bytes
    Int64 size = 0;          // samples

    Int64 end() const { return linearAddress + size; }
    bool operator==(const BlockBufferBlock&) const = default;
};

using BlockList = std::vector<BlockBufferBlock>;

struct BlockBufferState {
    BlockList blocks;
    Int64 lengthInSamples = 0;
    bool operator==(const BlockBufferState&) const = default;
};

// Where one linear address lies in the file, and the bytes from there to the end of its block.
struct t_BlockInfo {
    Int64 offset = 0;
    Int64 len = 0;
};

constexpr Int64 kBytesPerSample = 4;

// The two pieces of block cut at linear offset o (o inside the block, else a misuse stop).
BlockList splitBlock(const BlockBufferBlock& block, Int64 o);
// The list with the block that strictly contains o split there.
BlockList sliceBlocksAtOffset(const BlockList& list, Int64 o);
// The pieces of the blocks that overlap [s, s + n), cut to the range, in list order.
BlockList getBlocksForRange(const BlockList& list, Int64 s, Int64 n);
// One pass in list order: a block that continues its predecessor in address and file is merged.
BlockList optimizeBlockList(const BlockList& list);
// False when no block holds a; an address past the list's end is a misuse stop.
bool getFileOffsetForLinearAddress(const BlockList& list, Int64 a, t_BlockInfo& info);
// The list without [s, s + n), later blocks moved left; unchanged when the range is not inside.
BlockList _deleteSamplesInRange(const BlockList& list, Int64 s, Int64 n);
Int64 linearLenghtForBlocks(const BlockList& list);
Int64 linearStartingOffsetForBlocks(const BlockList& list);
void dumpBlocks(const BlockList& list);

} // namespace v1_vesk
