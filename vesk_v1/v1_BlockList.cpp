/*
 * Does the address arithmetic on block lists: cutting blocks, picking out or deleting a range,
 * merging neighbours, and turning a sample address into a byte offset. The list operations take a
 * list by const reference and return a new one, so the caller's list stays as it was. Splitting is
 * the base step: range selection cuts blocks directly, while deletion first slices the list at
 * both borders and then drops whole blocks. Linear addresses and sizes count samples, file offsets
 * count bytes.
 */
#include "vesk_v1/v1_BlockList.h"

#include "vesk_v1/v1_Utils.h"

#include <algorithm>
#include <limits>

namespace v1_vesk {

// Block {100, 400, 50} cut at 120 gives {100, 400, 20} and {120, 480, 30}: 20 samples move the
// file offset by 80 bytes. A cut at the block's first sample is accepted and leaves the first
// piece empty.
BlockList splitBlock(const BlockBufferBlock& block, Int64 o) {
    if (o < block.linearAddress) V1_MISUSE("linearOffset < block.linearAddress");
    if (o >= block.end()) V1_MISUSE("linearOffset >= block.linearAddress + block.size");
    const Int64 head = o - block.linearAddress;
    return {{block.linearAddress, block.fileOffset, head},
            {o, block.fileOffset + kBytesPerSample * head, block.size - head}};
}

BlockList sliceBlocksAtOffset(const BlockList& list, Int64 o) {
    BlockList sliced;
    sliced.reserve(list.size() + 1);
    for (const auto& block : list) {
        // Both comparisons are strict on the inner side, so a cut on a block border leaves the
        // block whole and makes no empty piece.
        if (block.linearAddress < o && o < block.end()) {
            const auto pieces = splitBlock(block, o);
            sliced.insert(sliced.end(), pieces.begin(), pieces.end());
        } else {
            sliced.push_back(block);
        }
    }
    return sliced;
}

BlockList getBlocksForRange(const BlockList& list, Int64 s, Int64 n) {
    // Only blocks that share at least one sample with the range: a block that merely touches a
    // border would be cut at its own edge, which is no split at all.
    const Int64 e = s + n;
    BlockList range;
    for (auto block : list) {
        if (block.size <= 0 || block.linearAddress >= e || block.end() <= s) continue;
        // The left cut comes first. It leaves end() unchanged, so the right cut below still sees
        // the block's true end.
        if (block.linearAddress < s) block = splitBlock(block, s)[1];
        if (block.end() > e) block = splitBlock(block, e)[0];
        range.push_back(block);
    }
    return range;
}

BlockList optimizeBlockList(const BlockList& list) {
    BlockList merged;
    merged.reserve(list.size());
    for (const auto& block : list) {
        if (!merged.empty()) {
            auto& kept = merged.back();
            // Both runs must continue: {0, 0, 10} and {10, 40, 5} become {0, 0, 15}, but {10, 80,
            // 5} stays separate because its bytes lie elsewhere.
            if (kept.end() == block.linearAddress &&
                kept.fileOffset + kBytesPerSample * kept.size == block.fileOffset) {
                kept.size += block.size;
                continue;
            }
        }
        merged.push_back(block);
    }
    return merged;
}

bool getFileOffsetForLinearAddress(const BlockList& list, Int64 a, t_BlockInfo& info) {
    info = {};
    // The end is the smallest address plus the sum of sizes, which is the real end for blocks
    // without gaps or overlaps.
    if (a >= linearLenghtForBlocks(list) + linearStartingOffsetForBlocks(list)) V1_MISUSE("offset > length!");
    for (const auto& block : list) {
        if (block.linearAddress <= a && a < block.end()) {
            info.offset = block.fileOffset + kBytesPerSample * (a - block.linearAddress);
            info.len = kBytesPerSample * (block.end() - a);
            return true;
        }
    }
    return false;
}

BlockList _deleteSamplesInRange(const BlockList& list, Int64 s, Int64 n) {
    const Int64 listEnd = linearLenghtForBlocks(list) + linearStartingOffsetForBlocks(list);
    if (list.empty() || s >= listEnd || s + n > listEnd) return list;
    // After both cuts no block straddles a border, so each one lies wholly before, inside or after
    // the range.
    const BlockList sliced = sliceBlocksAtOffset(sliceBlocksAtOffset(list, s), s + n);
    BlockList kept;
    kept.reserve(sliced.size());
    for (auto block : sliced) {
        if (block.end() <= s) {
            kept.push_back(block);
        } else if (block.linearAddress >= s + n) {
            // Only the address moves; the samples stay in the file. Deleting [10, 15) from {0, 0,
            // 30} leaves {0, 0, 10} and {10, 60, 15}.
            block.linearAddress -= n;
            kept.push_back(block);
        }
    }
    return kept;
}

Int64 linearLenghtForBlocks(const BlockList& list) {
    Int64 sum = 0;
    for (const auto& block : list)
        sum += block.size;
    return sum;
}

Int64 linearStartingOffsetForBlocks(const BlockList& list) {
    if (list.empty()) return 0;
    Int64 smallest = std::numeric_limits<Int64>::max();
    for (const auto& block : list)
        smallest = std::min(smallest, block.linearAddress);
    return smallest;
}

void dumpBlocks(const BlockList& list) {
    for (const auto& block : list) {
        utils::log::fflog("\n----\n");
        utils::log::fflog("lin: %lu\nsze: %lu\nfof: %lu\n", static_cast<unsigned long>(block.linearAddress),
                          static_cast<unsigned long>(block.size),
                          static_cast<unsigned long>(block.fileOffset));
        utils::log::fflog("---\n");
    }
}

} // namespace v1_vesk
