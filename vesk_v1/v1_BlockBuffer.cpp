/*
 * Stores samples in a file that grows by appending, and keeps a list of blocks that maps linear
 * sample addresses to byte offsets in that file. Writes and inserts append their samples and then
 * change the list, while deletes and pastes within the same buffer change the list alone, so
 * overwritten samples stay in the file. This lets a state, which is a copy of the list and the
 * length, bring back earlier content. Saving marks the file length to keep, and teardown cuts off
 * what was appended after it. One mutex guards list, length and file; methods ending in _nolock
 * expect it to be held.
 */
#include "vesk_v1/v1_BlockBuffer.h"

#include "vesk_v1/v1_Utils.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace v1_vesk {

BlockBuffer::~BlockBuffer() {
    std::lock_guard lock(m_mutex);
    // After destroy the flag is already false, so the file is not cut a second time.
    if (!m_initialized) return;
    m_initialized = false;
    if (m_access == BundleAccess::ReadWrite && m_file.isOpen()) {
        m_file.flush();
        // Drops the samples appended since the last save. A newly created buffer that was not
        // saved goes back to an empty file.
        m_file.truncate(m_savedFileLength);
    }
    m_file.close();
}

bool BlockBuffer::initWithPath(const std::string& directory) {
    {
        // Held for the check alone, because loadFromPath and createAtPath take the mutex
        // themselves.
        std::lock_guard lock(m_mutex);
        if (m_initialized) V1_MISUSE("buffer is already initialized!");
    }
    const bool opened = utils::fs::isDirectory(directory) ? loadFromPath(directory) : createAtPath(directory);
    if (!opened) return false;
    std::lock_guard lock(m_mutex);
    m_initialized = true;
    return true;
}

bool BlockBuffer::loadFromPath(const std::string& directory) {
    std::lock_guard lock(m_mutex);
    m_path = directory;
    // Directory and file name are joined with nothing in between, so one of them has to bring the
    // separator.
    const std::string file = directory + kSamplesFilename;
    if (m_access == BundleAccess::ReadOnly) {
        if (foundation::entryKind(file) == foundation::EntryKind::Missing) {
            m_savedFileLength = m_writeOffset = 0; // a missing file reads as empty
            return true;
        }
        if (!m_file.open(file, foundation::File::Mode::Read)) return false;
    } else if (!m_file.open(file, foundation::File::Mode::Append)) {
        return false;
    }
    const Int64 length = m_file.size();
    if (length < 0) return false;
    // The next append lands at the end of the file, and m_writeOffset must match that, since it
    // becomes the new block's file offset. The block list is not read from the file; setState
    // supplies it.
    m_savedFileLength = m_writeOffset = length;
    return true;
}

bool BlockBuffer::createAtPath(const std::string& directory) {
    std::lock_guard lock(m_mutex);
    m_path = directory;
    m_savedFileLength = m_writeOffset = 0;
    // A read-only buffer for a directory that does not exist succeeds as an empty one and creates
    // nothing on disk.
    if (m_access == BundleAccess::ReadOnly) return true;
    if (!utils::fs::createDir(directory)) return false;
    return m_file.open(directory + kSamplesFilename, foundation::File::Mode::Append) && m_file.truncate(0);
}

void BlockBuffer::destroy() {
    std::lock_guard lock(m_mutex);
    if (!m_initialized) V1_MISUSE("you can't destroy a buffer that has not been initialized!");
    if (m_access == BundleAccess::ReadWrite && m_file.isOpen()) {
        m_file.flush();
        m_file.truncate(m_savedFileLength);
    }
    m_file.close();
    m_initialized = false;
}

void BlockBuffer::save() {
    if (refuseReadOnly("save")) return;
    std::lock_guard lock(m_mutex);
    m_blocks = optimizeBlockList(m_blocks);
    m_file.flush();
    // Measured after the flush, so that the kept length covers all appended samples. If the size
    // cannot be read, the previous mark stays.
    const Int64 length = m_file.size();
    if (length >= 0) m_savedFileLength = length;
}

bool BlockBuffer::rebaseAtPath(const std::string& directory) {
    if (refuseReadOnly("rebase")) return false;
    std::lock_guard lock(m_mutex);
    m_file.close();
    m_path = directory;
    // Block list, write offset and saved length carry over unchanged, so the file in the new
    // directory must already hold the same bytes as the old one.
    return m_file.open(directory + kSamplesFilename, foundation::File::Mode::Append);
}

void BlockBuffer::flushBuffersToDisk() {
    std::lock_guard lock(m_mutex);
    if (m_access == BundleAccess::ReadWrite && m_file.isOpen()) m_file.flush();
}

bool BlockBuffer::isInitialized() const {
    std::lock_guard lock(m_mutex);
    return m_initialized;
}

Int64 BlockBuffer::fileLength() const {
    std::lock_guard lock(m_mutex);
    return m_file.isOpen() ? std::max<Int64>(m_file.size(), 0) : 0;
}

void BlockBuffer::requireInitialized_nolock(const char* message) const {
    if (!m_initialized) V1_MISUSE(message);
}

bool BlockBuffer::refuseReadOnly(const char* operation) const {
    if (m_access != BundleAccess::ReadOnly) return false;
    VESK_WARN("%s refused: the bundle was opened read-only", operation);
    return true;
}

Int64 BlockBuffer::readThroughList_nolock(const BlockList& list, Int64 end, Int64 s, Int64 n,
                                          float* destination) {
    // Gathers the range block by block. With a block of 100 samples followed by another, a read of
    // 120 from address 0 takes 100 from the first and 20 from the second. The caller has checked
    // the range; a result below n means the list or the file ended early.
    Int64 wantedBytes = kBytesPerSample * n;
    Int64 samplesRead = 0;
    while (s < end) {
        t_BlockInfo info;
        if (!getFileOffsetForLinearAddress(list, s, info) || info.len <= 0) break;
        const Int64 chunk = std::min(wantedBytes, info.len);
        const ssize_t got =
            m_file.isOpen() ? m_file.readAt(info.offset, destination, static_cast<size_t>(chunk)) : 0;
        if (got <= 0) {
            // The file is shorter than its blocks claim: stop instead of asking again forever.
            std::printf("%s: hung up at: %llu | available: %llu, bs: %llu\n", m_path.c_str(),
                        static_cast<unsigned long long>(info.offset),
                        static_cast<unsigned long long>(info.len),
                        static_cast<unsigned long long>(wantedBytes));
            break;
        }
        const Int64 samples = got / kBytesPerSample;
        wantedBytes -= got;
        samplesRead += samples;
        // Less than one whole sample would not move s forward, so the loop ends rather than ask
        // for the same place again.
        if (wantedBytes <= 0 || samples == 0) break;
        s += samples;
        destination += samples;
    }
    return samplesRead;
}

Int64 BlockBuffer::readSamples(Int64 s, Int64 n, float* destination) {
    std::lock_guard lock(m_mutex);
    requireInitialized_nolock("buffer not initialized");
    if (n <= 0 || !destination || s < 0) return 0;
    // A range is served whole or refused: with 100 samples, 10 from address 90 are read but 11
    // give 0. Comparing n with the remainder avoids adding s and n, which could overflow.
    if (!(s < m_lengthInSamples) || n > m_lengthInSamples - s || m_blocks.empty()) return 0;
    return readThroughList_nolock(m_blocks, m_lengthInSamples, s, n, destination);
}

Int64 BlockBuffer::readSamplesFromBlockList(const BlockList& list, Int64 s, Int64 n, float* destination) {
    std::lock_guard lock(m_mutex);
    requireInitialized_nolock("buffer not initialized");
    if (n <= 0 || list.empty() || !destination || s < 0) return 0;
    // A copied list keeps the addresses it had in its source, so it need not start at 0. A list of
    // 50 samples starting at 200 ends at 250, and s must be given in those addresses.
    const Int64 end = linearLenghtForBlocks(list) + linearStartingOffsetForBlocks(list);
    if (!(s < end) || n > end - s) return 0;
    return readThroughList_nolock(list, end, s, n, destination);
}

Int64 BlockBuffer::writeSamples(const float* source, Int64 o, Int64 n) {
    if (refuseReadOnly("write")) return 0;
    std::lock_guard lock(m_mutex);
    return writeSamples_nolock(source, o, n);
}

Int64 BlockBuffer::writeSamples_nolock(const float* source, Int64 o, Int64 n) {
    requireInitialized_nolock("buffer not initialized!");
    // Writing exactly at the end is allowed and appends. Further out there would be addresses that
    // no block covers.
    if (o > m_lengthInSamples) V1_MISUSE("inOffset is > m_length! this would create a gap ...");
    if (n <= 0 || !source || o < 0) return 0;

    // Kept from before the append: this is where the new samples will lie in the file, and the new
    // block must point there.
    const Int64 fileOffset = m_writeOffset;
    const auto bytes = static_cast<size_t>(kBytesPerSample * n);
    if (m_file.write(source, bytes) != static_cast<ssize_t>(bytes)) {
        VESK_WARN("couldn't append %lld samples to %s%s", static_cast<long long>(n), m_path.c_str(),
                  kSamplesFilename.c_str());
        // A short write may have left bytes behind; the next append lands after them.
        m_writeOffset = std::max<Int64>(m_file.size(), m_writeOffset);
        return 0;
    }
    m_writeOffset += static_cast<Int64>(bytes);

    const Int64 e = o + n;
    // List and length change after the append has succeeded, so a failed write leaves the content
    // as it was.
    m_lengthInSamples = std::max(m_lengthInSamples, e);
    BlockList kept, tails;
    kept.reserve(m_blocks.size() + 2);
    for (auto block : m_blocks) {
        const Int64 bs = block.linearAddress, be = block.end();
        if (bs >= o && be <= e) continue; // overwritten whole
        if (bs < o && be > e) {
            // The new samples land inside this block: keep its head, move its tail after the list.
            kept.push_back({bs, block.fileOffset, o - bs});
            // Overwriting 20 samples at 40 in a block of 0 to 100 leaves a head of 0 to 40 and a
            // tail of 60 to 100. The tail's file offset moves on by 60 samples, so it still points
            // at its own data.
            tails.push_back({e, block.fileOffset + kBytesPerSample * (e - bs), be - e});
            continue;
        }
        if (be > o && be <= e) {
            // The block runs into the new samples from the left: 0 to 50 under a write of 40 to 60
            // shrinks to 0 to 40.
            block.size = o - bs;
        } else if (bs >= o && bs < e) {
            // The block sticks out on the right: 50 to 100 under a write of 40 to 60 loses its
            // first 10 samples and starts at 60. Address and file offset must move by the same
            // number of samples, or the rest would play the wrong data.
            const Int64 cut = e - bs;
            block.linearAddress = e;
            block.size -= cut;
            block.fileOffset += kBytesPerSample * cut;
        }
        kept.push_back(block);
    }
    kept.insert(kept.end(), tails.begin(), tails.end());
    // Tails and the new block go to the end, so the list may be out of address order after a
    // write.
    kept.push_back({o, fileOffset, n});
    m_blocks = std::move(kept);

    // The old count is compared, so after a reset the 21st write is the one that optimizes. This
    // limits how far many small writes can fragment the list.
    if (m_writesSinceOptimize++ >= 20) {
        m_writesSinceOptimize = 0;
        m_blocks = optimizeBlockList(m_blocks);
    }
    return n;
}

Int64 BlockBuffer::insertSamples(const float* source, Int64 o, Int64 n) {
    if (refuseReadOnly("insert")) return 0;
    std::lock_guard lock(m_mutex);
    return insertSamples_nolock(source, o, n);
}

Int64 BlockBuffer::insertSamples_nolock(const float* source, Int64 o, Int64 n) {
    requireInitialized_nolock("buffer not initialized!");
    if (o > m_lengthInSamples) V1_MISUSE("inOffset is > m_length! this would create a gap ...");
    if (n <= 0 || !source || o < 0) return 0;
    const BlockList before = m_blocks;
    const Int64 lengthBefore = m_lengthInSamples;
    // Cut at o first, so that no block straddles it and each one can either stay or move as a
    // whole. Inserting 10 samples at 40 into 0 to 100 keeps 0 to 40 and moves the rest to 50 to
    // 110; the write below then fills 40 to 50.
    m_blocks = sliceBlocksAtOffset(m_blocks, o);
    for (auto& block : m_blocks)
        if (block.linearAddress >= o) block.linearAddress += n;
    m_lengthInSamples += n;
    const Int64 written = writeSamples_nolock(source, o, n);
    if (written != n) {
        // The file refused the samples: leave no hole behind.
        m_blocks = before;
        m_lengthInSamples = lengthBefore;
    }
    return written;
}

Int64 BlockBuffer::deleteSamplesInRange(Int64 s, Int64 n) {
    if (refuseReadOnly("delete")) return 0;
    std::lock_guard lock(m_mutex);
    requireInitialized_nolock("BlockBuffer::deleteSamplesInRange: buffer not initialized!");
    // Tested before the zero case, so an empty delete that starts beyond the end is misuse too,
    // not just a warning.
    if (s < 0 || n < 0 || n > m_lengthInSamples - s)
        V1_MISUSE("BlockBuffer::deleteSamplesInRange: inSize > m_length");
    if (n == 0) {
        VESK_WARN("warning: inSizeInSamples == 0");
        return 0;
    }
    // The deleted samples stay in the file, which is what lets an earlier state bring them back.
    m_blocks = optimizeBlockList(_deleteSamplesInRange(optimizeBlockList(m_blocks), s, n));
    m_lengthInSamples = linearLenghtForBlocks(m_blocks);
    return n;
}

BlockBufferCopyInfo BlockBuffer::copy(Int64 s, Int64 n) {
    std::lock_guard lock(m_mutex);
    // Copies block references, not samples. The shared pointer keeps this buffer and its file
    // alive for as long as the copy exists, and the blocks keep their addresses here, with s as
    // the base for moving them later.
    return {shared_from_this(), getBlocksForRange(m_blocks, s, n), s, n};
}

Int64 BlockBuffer::pasteOverwrite(const BlockBufferCopyInfo& info, Int64 o) {
    return paste(info, o, PasteMode::Overwrite);
}

Int64 BlockBuffer::pasteInsert(const BlockBufferCopyInfo& info, Int64 o) {
    return paste(info, o, PasteMode::Insert);
}

Int64 BlockBuffer::paste(const BlockBufferCopyInfo& info, Int64 o, PasteMode mode) {
    if (refuseReadOnly("paste")) return 0;
    {
        std::lock_guard lock(m_mutex);
        requireInitialized_nolock("buffer not initialized!");
    }
    // A paste from this buffer can point at samples already in the file, so nothing is read or
    // appended.
    if (info.source.get() == this) {
        std::lock_guard lock(m_mutex);
        m_blocks = optimizeBlockList(m_blocks);
        pasteBlockReferences_nolock(info, o, mode);
        m_blocks = optimizeBlockList(m_blocks);
        m_lengthInSamples = linearLenghtForBlocks(m_blocks);
        return info.length;
    }
    // Samples of another buffer are read under that buffer's lock alone, then written here.
    std::vector<float> samples(static_cast<size_t>(std::max<Int64>(info.length, 0)), 0.0f);
    const Int64 read = info.source ? info.source->readSamplesFromBlockList(info.blocks, info.offset,
                                                                           info.length, samples.data())
                                   : 0;
    // Taken after the source's lock has been released. Holding both at once could deadlock two
    // buffers that paste into each other.
    std::lock_guard lock(m_mutex);
    const Int64 written = mode == PasteMode::Overwrite ? writeSamples_nolock(samples.data(), o, read)
                                                       : insertSamples_nolock(samples.data(), o, read);
    m_lengthInSamples = linearLenghtForBlocks(m_blocks);
    // A failed read makes both counts 0, and a failed write makes them differ; either way the
    // caller gets 0.
    return written == read ? read : 0;
}

void BlockBuffer::pasteBlockReferences_nolock(const BlockBufferCopyInfo& info, Int64 o, PasteMode mode) {
    const Int64 k = linearLenghtForBlocks(info.blocks);
    if (k == 0) {
        VESK_WARN("warning: copySize == 0");
        return;
    }
    if (o > m_lengthInSamples) {
        VESK_WARN("can not paste outside of document! inOffsetInSamples(%lu) > m_lengthInSamples(%lu)!",
                  static_cast<unsigned long>(o), static_cast<unsigned long>(m_lengthInSamples));
        V1_MISUSE("can not paste outside of document! inOffsetInSamples > m_lengthInSamples!");
    }
    BlockList list = sliceBlocksAtOffset(m_blocks, o);
    if (mode == PasteMode::Overwrite) {
        // With cuts at both ends, the replaced range consists of whole blocks. Pasting 20 samples
        // at 40 into 0 to 100 gives 0 to 40, 40 to 60 and 60 to 100, and the test on the block's
        // end removes the middle one alone.
        list = sliceBlocksAtOffset(list, o + k);
        std::erase_if(
            list, [&](const BlockBufferBlock& b) { return b.end() > o && b.end() <= o + k && b.size > 0; });
        for (auto block : info.blocks) {
            // Moves the block from its source address to the target: copied from offset 200 and
            // pasted at 40, a block at 210 lands at 50. The file offset stays, as the samples do
            // not move.
            block.linearAddress = o + block.linearAddress - info.offset;
            list.push_back(block);
        }
    } else {
        // Opens a gap of k samples for the pasted blocks. The cut at o above ensures that no block
        // reaches across it.
        for (auto& block : list)
            if (block.linearAddress >= o) block.linearAddress += k;
        for (auto block : info.blocks) {
            block.linearAddress = block.linearAddress + o - info.offset;
            list.push_back(block);
        }
        VESK_WARN("paste insert at offset: %lu with size: %lu - results in list size: %lu. should be: %lu",
                  static_cast<unsigned long>(o), static_cast<unsigned long>(k),
                  static_cast<unsigned long>(linearLenghtForBlocks(list)), static_cast<unsigned long>(k + o));
    }
    m_blocks = std::move(list);
}

void BlockBuffer::optimize() {
    std::lock_guard lock(m_mutex);
    // Restarts the count, so the next automatic run comes a full interval after this one.
    m_writesSinceOptimize = 0;
    m_blocks = optimizeBlockList(m_blocks);
}

BlockBufferState BlockBuffer::state() {
    std::lock_guard lock(m_mutex);
    requireInitialized_nolock("buffer not initialized!");
    // A snapshot without samples. It stays usable because later edits append to the file instead
    // of changing the bytes its blocks point at.
    return {m_blocks, m_lengthInSamples};
}

void BlockBuffer::setState(const BlockBufferState& state) {
    std::lock_guard lock(m_mutex);
    requireInitialized_nolock("buffer not initialized!");
    // File and write offset are left alone, so samples written after the snapshot remain in the
    // file and a later state can still refer to them.
    m_blocks = state.blocks;
    m_lengthInSamples = state.lengthInSamples;
}

Int64 BlockBuffer::lengthInSamples() const {
    std::lock_guard lock(m_mutex);
    return m_lengthInSamples;
}

} // namespace v1_vesk
