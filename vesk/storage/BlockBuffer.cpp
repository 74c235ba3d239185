/*
 * Keeps audio as float samples in one sample file, plus a list of blocks for each revision that
 * says which run of the file backs which run of positions. Edits append new samples to the end of
 * the file and rewrite block lists, so revisions can share samples and an old one stays readable
 * after a newer one is edited. createAtPath or loadFromPath comes first, then allocateNewRevision
 * and edits on the new id, then save. m_lock guards the revisions and the saved length; a write
 * lets go of it while appending and checks the revision again afterwards. Saving flushes samples
 * before writing the index, and closing can cut the file back to the length of the last save.
 */
#include "vesk/storage/BlockBuffer.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/PlistFields.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace vesk {

namespace {

// This thread's open journal, if any (see openAppendJournal).
thread_local AppendJournal* t_appendJournal = nullptr;

constexpr Int64 kOptimizeAfterWrites = 20;
constexpr Int64 kLargestPosition = std::numeric_limits<Int64>::max();

bool byLinearAddress(const Block& a, const Block& b) {
    return a.linearAddress < b.linearAddress;
}

// Moves every block that starts at or after position by delta.
void shiftBlocksFrom(BlockList& blocks, Int64 position, Int64 delta) {
    for (auto& block : blocks)
        if (block.linearAddress >= position) block.linearAddress += delta;
}

// Drops the blocks lying wholly inside [begin, end).
void dropBlocksWithin(BlockList& blocks, Int64 begin, Int64 end) {
    // Both ends must lie inside, so a block straddling begin or end survives whole. Callers that
    // want a clean hole slice at the edges first, or trim the survivors themselves as
    // remapForWrite does.
    std::erase_if(blocks, [&](const Block& b) { return b.linearAddress >= begin && b.end() <= end; });
}

// The list after samples [offset, offset + count) were written to file elements from fileOffset:
// whatever those positions read before is cut away, and the new block is added last.
BlockList remapForWrite(BlockList blocks, Int64 offset, Int64 count, Int64 fileOffset) {
    // For example, the list {0, 100, 0} (address, size, file offset) with 20 samples written at 30
    // from file offset 500 becomes {0, 30, 0}, {50, 50, 50} and {30, 20, 500}. The result is not
    // sorted, so code that needs order must sort it.
    const Int64 end = offset + count;
    dropBlocksWithin(blocks, offset, end);
    // What is left after the drop and ends in the range starts before offset, so this shortens it
    // at its tail and the size stays positive.
    for (auto& b : blocks)
        if (b.end() >= offset && b.end() <= end) b.size = offset - b.linearAddress;
    // Blocks that start in the range and run past it lose their head. Address and file offset
    // advance by the same cut, so the remaining samples keep their positions.
    for (auto& b : blocks)
        if (b.linearAddress >= offset && b.linearAddress <= end) {
            const Int64 cut = end - b.linearAddress;
            b.linearAddress = end;
            b.size -= cut;
            b.fileOffset += cut;
        }
    // A block covering the whole range with samples on both sides needs two pieces. The tails are
    // collected apart because adding to blocks inside the loop could invalidate its iterators.
    BlockList tails;
    for (auto& b : blocks)
        if (b.linearAddress <= offset && b.end() >= end) {
            // The tail must be computed before the next line shrinks the block, since b.end()
            // depends on the size.
            tails.push_back({end, b.end() - end, b.fileOffset + (end - b.linearAddress)});
            b.size = offset - b.linearAddress;
        }
    blocks.insert(blocks.end(), tails.begin(), tails.end());
    blocks.push_back({offset, count, fileOffset});
    return blocks;
}

} // namespace

// Free functions on block lists

BlockList optimizeBlockList(BlockList blocks) {
    // Empty blocks go first, otherwise one could sit between two neighbours and keep them from
    // merging.
    std::erase_if(blocks, [](const Block& b) { return b.size == 0; });
    std::stable_sort(blocks.begin(), blocks.end(), byLinearAddress);
    BlockList merged;
    merged.reserve(blocks.size());
    for (const auto& block : blocks) {
        if (!merged.empty()) {
            auto& current = merged.back();
            // Blocks merge when they touch both in position and in the file: {0, 10, 0} and {10,
            // 5, 10} become {0, 15, 0}, while {10, 5, 40} would stay separate because its samples
            // lie elsewhere.
            if (current.end() == block.linearAddress &&
                current.fileOffset + current.size == block.fileOffset) {
                current.size += block.size;
                continue;
            }
        }
        merged.push_back(block);
    }
    return merged;
}

// The length is the largest end, not the sum of the sizes, so gaps count and the list need not be
// sorted. An empty list gives 0.
Int64 sizeForBlockList(const BlockList& blocks) {
    Int64 size = 0;
    for (const auto& block : blocks)
        size = std::max(size, block.end());
    return size;
}

Int64 linearStartingOffsetForBlocks(const BlockList& blocks) {
    if (blocks.empty()) return 0;
    return std::min_element(blocks.begin(), blocks.end(), byLinearAddress)->linearAddress;
}

// The linear address plays no part: 10 samples at file offset 100 give 210 wherever the block
// sits.
Int64 checksumForBlock(const Block& block) {
    return block.size + 2 * block.fileOffset;
}

// Finds the file position behind offset and how many samples follow it in the same block. With the
// block {100, 50, 400}, offset 120 gives file offset 420 and 30 samples. The count runs to the end
// of the block whatever length was asked for, so the caller has to limit it.
Result<Float32FileInfo> fileInfoForOffsetLength(const BlockList& blocks, Int64 offset, Int64 /*length*/) {
    if (offset > linearStartingOffsetForBlocks(blocks) + sizeForBlockList(blocks))
        return PXO_ERROR(44, "ofsset is > end!");
    for (const auto& block : blocks)
        if (block.linearAddress <= offset && offset < block.end())
            return Float32FileInfo{block.fileOffset + (offset - block.linearAddress), block.end() - offset};
    // No block holds offset: it falls in a gap, or exactly at the end, which the check above lets
    // through.
    return {};
}

// Cuts {0, 100, 500} at 30 into {0, 30, 500} and {30, 70, 530}. A position on either edge is
// accepted and gives one empty half.
std::pair<Block, Block> splitBlock(const Block& block, Int64 position) {
    if (position < block.linearAddress || position > block.end())
        throw std::invalid_argument("splitBlock: position outside the block");
    const Int64 head = position - block.linearAddress;
    return {Block{block.linearAddress, head, block.fileOffset},
            Block{position, block.end() - position, block.fileOffset + head}};
}

// Afterwards no block straddles position, so callers can shift or drop whole blocks on either side
// of it. The strict comparisons leave a block that merely touches position alone, which avoids
// empty halves.
BlockList sliceBlocksAtOffset(const BlockList& blocks, Int64 position) {
    BlockList sliced;
    sliced.reserve(blocks.size() + 1);
    for (const auto& block : blocks) {
        if (block.linearAddress < position && position < block.end()) {
            const auto [head, tail] = splitBlock(block, position);
            sliced.push_back(head);
            sliced.push_back(tail);
        } else {
            sliced.push_back(block);
        }
    }
    return sliced;
}

// The plain comparison is a cheap first try. Lists that differ just in order, empty blocks or how
// a run is split become equal once optimized.
bool sameBlockMapping(const BlockList& a, const BlockList& b) {
    return a == b || optimizeBlockList(a) == optimizeBlockList(b);
}

// Life cycle

BlockBuffer::~BlockBuffer() {
    std::lock_guard lock(m_lock);
    // A file about to be removed is not pushed to the disk: that could take seconds.
    if (!m_closeLeftFile) (void)m_backingFile.flush();
    // Samples past the last saved length belong to edits that were not saved. The cut has to
    // happen before the file is closed or handed over below.
    if (m_truncateOnClose && m_backingFile.isOpen() && m_backingFile.size() > m_fileSizeAtLastSave) {
        if (m_backingFile.isShared())
            VESK_WARN("%s is shared with another copy by hard links: its unsaved samples stay",
                      m_path.c_str());
        else if (!m_backingFile.truncate(m_fileSizeAtLastSave))
            VESK_WARN("couldn't cut %s back to its saved length", m_path.c_str());
    }
    if (m_closeLeftFile && m_backingFile.isOpen())
        m_closeLeftFile(m_backingFile.takeFile());
    else
        m_backingFile.close();
}

// Clearing m_truncateOnClose matters as much as storing the closer: the destructor then neither
// flushes nor cuts the file, and passes it on as it is.
void BlockBuffer::leaveFileOnClose(FileCloser closer) {
    std::lock_guard lock(m_lock);
    m_truncateOnClose = false;
    m_closeLeftFile = std::move(closer);
}

// Takes no lock, so it must finish before other threads use the buffer.
status BlockBuffer::createAtPath(const Path& channelDirectory) {
    m_path = channelDirectory;
    // Stays false until the last step, so a failure on the way leaves the destructor nothing to
    // cut.
    m_truncateOnClose = false;
    m_readOnly = false;
    if (!utils::fs::createDir(channelDirectory))
        return PXO_ERROR(1, "Can not create directory at path: " + channelDirectory.string());
    auto opened = m_backingFile.initWithPath(channelDirectory.pathByAppendingPathComponent(kSamplesFilename));
    if (!opened) {
        VESK_WARN("couldn't create backing file!");
        return opened;
    }
    // Whatever the file holds on opening counts as saved, so the destructor will not cut below it.
    m_fileSizeAtLastSave = m_backingFile.size();
    m_nextRevisionID = 1;
    m_indexGap.clear();
    m_revisions.clear();
    // Revision 0 is the empty root that the first allocateNewRevision can take as its parent; the
    // ids handed out start at 1.
    m_revisions[0] = BlockBufferRevision{0, {}};
    m_truncateOnClose = true;
    return true;
}

// Takes no lock, like createAtPath. m_truncateOnClose turns true only after the index has been
// read, so a failed load does not lead to a cut of the sample file on destruction.
status BlockBuffer::loadFromPath(const Path& channelDirectory, bool readOnly) {
    m_path = channelDirectory;
    m_truncateOnClose = false;
    m_readOnly = readOnly;
    const Path samplesPath = channelDirectory.pathByAppendingPathComponent(kSamplesFilename);
    const Path indexPath = channelDirectory.pathByAppendingPathComponent(kIndexFilename);
    // All three entries are checked before anything is opened, and the first one refused ends the
    // load.
    for (const auto& [entry, kind] : {std::pair{channelDirectory, foundation::EntryKind::Directory},
                                      std::pair{samplesPath, foundation::EntryKind::File},
                                      std::pair{indexPath, foundation::EntryKind::File}})
        if (auto checked = storage::checkBundleEntry(entry, kind); !checked) return checked;
    // Opening read-write would create a missing sample file, and a refused open must leave the
    // bundle as it was.
    if (!utils::fs::pathExists(samplesPath))
        return PXO_ERROR(1, "File does not exist: " + samplesPath.string());
    auto opened = m_backingFile.initWithPath(samplesPath, readOnly);
    if (!opened) {
        VESK_WARN("couldn't load backing file!");
        return opened;
    }
    m_fileSizeAtLastSave = m_backingFile.size();
    if (!utils::fs::pathExists(indexPath)) {
        VESK_WARN("buffer doesn't exist: %s", indexPath.c_str());
        return PXO_ERROR(1, "File does not exist: " + indexPath.string());
    }
    auto loaded = loadRevisionStateFromFile(indexPath);
    if (!loaded) {
        VESK_WARN("couldn't load index file: %s", indexPath.c_str());
        return loaded;
    }
    // Ids are kept in order, so the last key is the largest. A largest id of 7 makes 8 the next;
    // with no revisions, or only negative ids, the next is 1.
    const Int64 largest = m_revisions.empty() ? 0 : m_revisions.rbegin()->first.value;
    m_nextRevisionID = std::max<Int64>(largest, 0) + 1;
    // Empty blocks count too: a cut before their offset would make the index refuse the file.
    m_indexedLength = 0;
    for (const auto& [id, revision] : m_revisions)
        for (const Block& block : revision.state.blocks)
            m_indexedLength = std::max(m_indexedLength, block.fileOffset + block.size);
    m_truncateOnClose = !readOnly;
    return true;
}

// Call it after loadFromPath and before the first write: m_indexedLength is measured while
// loading, so samples appended since then would be cut as well. Leaving the file alone also counts
// as success; false means that the truncation failed.
bool BlockBuffer::cutSamplesNoIndexReaches() {
    std::lock_guard lock(m_lock);
    if (m_readOnly || !m_truncateOnClose || m_backingFile.size() <= m_indexedLength) return true;
    if (!m_indexGap.empty()) {
        VESK_WARN("%s: the index was not read whole, so samples past what it names are left as they are",
                  m_path.c_str());
        return true;
    }
    // Past our index may lie samples that another copy's index reaches.
    if (m_backingFile.isShared()) {
        VESK_WARN("%s is shared with another copy by hard links: samples past what this bundle saved "
                  "are left as they are",
                  m_path.c_str());
        return true;
    }
    VESK_WARN("%s holds %lld samples that no saved revision reaches; they are removed", m_path.c_str(),
              static_cast<long long>(m_backingFile.size() - m_indexedLength));
    if (!m_backingFile.truncate(m_indexedLength)) return false;
    // The saved length has to follow the cut. If it kept the old value, samples appended below it
    // later would count as saved, and neither the destructor nor giveBackAppend would remove them.
    m_fileSizeAtLastSave = m_indexedLength;
    return true;
}

std::string BlockBuffer::indexGap() const {
    std::lock_guard lock(m_lock);
    return m_indexGap;
}

status BlockBuffer::save() {
    std::lock_guard lock(m_lock);
    return save_nolock();
}

// The caller holds m_lock, as for the other _nolock methods. The order matters: samples are
// flushed before the index that names them is written, so a failed flush leaves the old index in
// place.
status BlockBuffer::save_nolock() {
    if (m_readOnly) return PXO_ERROR(3, "The channel was opened read-only: " + m_path.string());
    if (!m_backingFile.flush())
        return PXO_ERROR(2, "Can not flush sample file: " +
                                m_path.pathByAppendingPathComponent(kSamplesFilename).string());
    // Every block stored so far refers below this length; blocks stored later wait for the lock.
    const Int64 savedLength = m_backingFile.isOpen() ? m_backingFile.size() : m_fileSizeAtLastSave;
    optimizeAllRevisions_nolock();
    auto written = saveRevisionStateToFile(m_path.pathByAppendingPathComponent(kIndexFilename));
    // Moves only once the index is written. After a failed save the destructor still cuts back to
    // the length of the last good one.
    if (written) m_fileSizeAtLastSave = savedLength;
    return written;
}

// Block lists and the saved length are kept, so the new directory must already hold a sample file
// with the same contents at the same offsets.
void BlockBuffer::rebaseAtPath(const Path& channelDirectory) {
    std::lock_guard lock(m_lock);
    m_path = channelDirectory;
    m_backingFile.close();
    auto opened = m_backingFile.initWithPath(channelDirectory.pathByAppendingPathComponent(kSamplesFilename),
                                             m_readOnly);
    if (!opened) VESK_WARN("Failed to init m_backingFile!!!");
}

bool BlockBuffer::flushToDisk() {
    std::lock_guard lock(m_lock);
    return flushToDisk_nolock();
}

bool BlockBuffer::flushToDisk_nolock() {
    return m_backingFile.flush();
}

bool BlockBuffer::sharesSampleFileWith(const BlockBuffer& other) const {
    return m_backingFile.isSameFileAs(other.m_backingFile);
}

Path BlockBuffer::path() const {
    std::lock_guard lock(m_lock);
    return m_path;
}

// Revisions

BlockBufferRevisionID BlockBuffer::allocateNewRevision(BlockBufferRevisionID parent) {
    std::lock_guard lock(m_lock);
    // at() throws for an unknown parent before an id is used up. The child gets a copy of the
    // block list and of the write counter, but no samples are copied: both revisions refer to the
    // same runs of the file.
    const auto& state = m_revisions.at(parent).state;
    const BlockBufferRevisionID id = m_nextRevisionID++;
    m_revisions[id] = BlockBufferRevision{id, state};
    return id;
}

Int64 BlockBuffer::nextRevisionID() const {
    std::lock_guard lock(m_lock);
    return m_nextRevisionID;
}

// Drops the block list alone; its samples stay in the file, where other revisions may use them. An
// unknown id is ignored.
void BlockBuffer::discardRevision(BlockBufferRevisionID id) {
    std::lock_guard lock(m_lock);
    m_revisions.erase(id);
}

bool BlockBuffer::hasRevision(BlockBufferRevisionID id) const {
    std::lock_guard lock(m_lock);
    return m_revisions.contains(id);
}

std::vector<BlockBufferRevisionID> BlockBuffer::revisionIDs() const {
    std::lock_guard lock(m_lock);
    return storage::keysOf(m_revisions);
}

Int64 BlockBuffer::size(BlockBufferRevisionID id) const {
    std::lock_guard lock(m_lock);
    return size_nolock(id);
}

Int64 BlockBuffer::size_nolock(BlockBufferRevisionID id) const {
    return sizeForBlockList(m_revisions.at(id).state.blocks);
}

Int64 BlockBuffer::checksum(BlockBufferRevisionID id) const {
    std::lock_guard lock(m_lock);
    // Wraps rather than overflows: the value only tells revisions apart.
    uint64_t sum = 0;
    // Addition does not depend on order, so the same blocks listed differently give the same sum,
    // but splitting a block changes it.
    for (const auto& block : m_revisions.at(id).state.blocks)
        sum += static_cast<uint64_t>(checksumForBlock(block));
    return static_cast<Int64>(sum);
}

bool BlockBuffer::sameAudio(BlockBufferRevisionID a, BlockBufferRevisionID b) const {
    std::lock_guard lock(m_lock);
    // Both lookups come before the comparison of ids, so an unknown id throws even when a equals
    // b.
    const auto& first = m_revisions.at(a).state.blocks;
    const auto& second = m_revisions.at(b).state.blocks;
    return a == b || sameBlockMapping(first, second);
}

BlockBufferRevisionState BlockBuffer::stateForRevision(BlockBufferRevisionID id) const {
    std::lock_guard lock(m_lock);
    return m_revisions.at(id).state;
}

// Meant for a state taken earlier with stateForRevision. Its blocks must still have their samples
// in the file: giveBackAppend looks at the lists in m_revisions, so a state held elsewhere does
// not protect the samples it names.
void BlockBuffer::restoreStateForRevision(BlockBufferRevisionID id, BlockBufferRevisionState state) {
    std::lock_guard lock(m_lock);
    m_revisions.at(id).state = std::move(state);
}

BlockList BlockBuffer::blocksForRevision(BlockBufferRevisionID id) const {
    std::lock_guard lock(m_lock);
    return m_revisions.at(id).state.blocks;
}

// Returns a reference into m_revisions without taking m_lock, so the caller must keep other
// threads away while using it and must not hold it past discardRevision.
BlockBufferRevisionState& BlockBuffer::mutableStateForRevision(BlockBufferRevisionID id) {
    return m_revisions.at(id).state;
}

BlockList& BlockBuffer::mutableBlocksForRevision(BlockBufferRevisionID id) {
    return m_revisions.at(id).state.blocks;
}

void BlockBuffer::optimize(BlockBufferRevisionID id) {
    std::lock_guard lock(m_lock);
    optimize_nolock(id);
}

void BlockBuffer::optimize_nolock(BlockBufferRevisionID id) {
    auto& blocks = m_revisions.at(id).state.blocks;
    blocks = optimizeBlockList(std::move(blocks));
}

void BlockBuffer::optimizeAllRevisions() {
    std::lock_guard lock(m_lock);
    optimizeAllRevisions_nolock();
}

void BlockBuffer::optimizeAllRevisions_nolock() {
    for (auto& [id, revision] : m_revisions)
        revision.state.blocks = optimizeBlockList(std::move(revision.state.blocks));
}

// Samples

Int64 BlockBuffer::readData(BlockBufferRevisionID id, Int64 offset, Int64 length,
                            std::vector<float>& out) const {
    // A read crosses blocks in order of position. With {0, 100, 500} and {100, 50, 900}, reading
    // 30 samples at 90 takes 10 from file offset 590 and then 20 from 900. The return value may be
    // smaller than length, and out is cut to match it.
    BlockList blocks;
    {
        std::lock_guard lock(m_lock);
        blocks = m_revisions.at(id).state.blocks;
    }
    const Int64 revisionLength = sizeForBlockList(blocks);
    if (length < 1 || offset < 0 || offset >= revisionLength) {
        out.clear();
        return 0;
    }
    // Stored samples never change, so the copied list stays valid without the lock.
    std::erase_if(blocks, [](const Block& b) { return b.size <= 0; });
    if (!std::is_sorted(blocks.begin(), blocks.end(), byLinearAddress))
        std::sort(blocks.begin(), blocks.end(), byLinearAddress);

    // Subtracting instead of adding offset and length keeps a huge length from overflowing.
    const Int64 wanted = std::min(length, revisionLength - offset);
    // Every kept sample is read over; a list reused from the last call is not cleared first.
    out.resize(static_cast<size_t>(wanted));
    Int64 position = offset;
    Int64 done = 0;
    // The block holding offset: the last one starting at or before it.
    auto block = std::upper_bound(blocks.begin(), blocks.end(), position,
                                  [](Int64 p, const Block& b) { return p < b.linearAddress; });
    // The first block starts after offset, so offset lies in a leading gap; the end iterator skips
    // the loop and the read returns 0.
    if (block == blocks.begin())
        block = blocks.end();
    else
        --block;
    while (done < wanted && block != blocks.end()) {
        if (block->linearAddress > position || position >= block->end()) break; // a gap: reading stops here
        const Int64 available = block->end() - position;
        const Int64 remaining = wanted - done;
        const Int64 count = std::min(available, remaining);
        const Int64 fileOffset = block->fileOffset + (position - block->linearAddress);
        const Int64 got = m_backingFile.read(fileOffset, count, out.data() + done);
        // Samples read from earlier blocks are kept and returned. The two messages tell whether
        // the request would have needed further blocks after this one.
        if (got <= 0) {
            if (available < remaining)
                VESK_WARN("%s: hung up #2 at: %lld | available: %lld, bs: %lld\n", m_path.c_str(),
                          static_cast<long long>(fileOffset), static_cast<long long>(available),
                          static_cast<long long>(remaining));
            else
                std::printf("%s: hung up #1 at: %lld | available: %lld, bs: %lld\n", m_path.c_str(),
                            static_cast<long long>(fileOffset), static_cast<long long>(available),
                            static_cast<long long>(remaining));
            break;
        }
        position += got;
        done += got;
        if (got < count) break; // the sample file ends inside the block
        ++block;
    }
    // Trims the part that was sized in advance but not filled, after a gap, a short read or a
    // failed one.
    out.resize(static_cast<size_t>(done));
    return done;
}

// Returns the journal that was open before, so a nested user can put it back when done; null
// closes the current one. The pointer is kept, so the journal must outlive its time as the open
// one.
AppendJournal* BlockBuffer::openAppendJournal(AppendJournal* journal) {
    return std::exchange(t_appendJournal, journal);
}

// Under m_lock every other edit's append is either in its block list already or still on its way
// to the file, where it lands after the run and so keeps the run from being cut.
bool BlockBuffer::giveBackAppend(Int64 offset, Int64 count) {
    std::lock_guard lock(m_lock);
    // What a save wrote may be named by the index on disk, whatever the revisions hold now.
    if (m_readOnly || offset < m_fileSizeAtLastSave) return false;
    // Any block that reaches past offset blocks the cut, even if it starts earlier: with a run at
    // 1000, a block of 50 samples at file offset 960 ends at 1010 and refuses it. A revision using
    // the run must therefore be discarded or restored first.
    for (const auto& [id, revision] : m_revisions)
        for (const Block& block : revision.state.blocks)
            if (block.size > 0 && block.fileOffset + block.size > offset) return false;
    return m_backingFile.cutBackAppend(offset, count);
}

Int64 BlockBuffer::writeData(BlockBufferRevisionID id, Int64 offset, const std::vector<float>& samples) {
    return storeNewSamples(id, offset, samples, Placement::Overwrite);
}

Int64 BlockBuffer::insertData(BlockBufferRevisionID id, Int64 offset, const std::vector<float>& samples) {
    return storeNewSamples(id, offset, samples, Placement::Insert);
}

// Appends first and changes the block list only once the samples are in the file, so a full disk
// leaves the revision exactly as it was.
Int64 BlockBuffer::storeNewSamples(BlockBufferRevisionID id, Int64 offset, const std::vector<float>& samples,
                                   Placement placement) {
    const auto count = static_cast<Int64>(samples.size());
    {
        // Checked before appending, so a bad request adds nothing to the file. offset equal to
        // length is allowed and extends the revision.
        std::lock_guard lock(m_lock);
        const Int64 length = size_nolock(id);
        if (offset < 0 || offset > length) {
            VESK_WARN("offset %lld is outside the revision's %lld samples; this would create a gap",
                      static_cast<long long>(offset), static_cast<long long>(length));
            return 0;
        }
        // With offset no larger than length, this one check keeps both offset + count and the
        // addresses shifted by an insert in range.
        if (count > kLargestPosition - length) return 0; // positions past the largest Int64
    }
    if (count == 0) return 0;

    // Appended without m_lock: the sample file orders appends and reads itself.
    const auto appended = m_backingFile.append(samples);
    if (!appended.complete) return 0;
    // Recorded before the revision is checked again, so the journal also lists a run that ends up
    // unreferenced, and its owner can offer it to giveBackAppend.
    if (t_appendJournal) t_appendJournal->appends.push_back({this, appended.offset, count});

    std::lock_guard lock(m_lock);
    // The revision may have been edited or discarded while the lock was free, so its length is
    // measured anew; at() throws if it is gone.
    auto& state = m_revisions.at(id).state;
    const Int64 length = sizeForBlockList(state.blocks);
    if (offset > length || count > kLargestPosition - length)
        return 0; // changed meanwhile; the appended run stays unreferenced
    // The edit works on a copy that is moved in at the end, so an exception in between leaves the
    // stored list as it was.
    BlockList blocks = state.blocks;
    if (placement == Placement::Insert) {
        // Slicing comes first so that just the part from offset on moves, opening a hole that
        // remapForWrite fills. Inserting 10 samples from file offset 100 at 40 into {0, 100, 0}
        // gives {0, 40, 0}, {40, 10, 100} and {50, 60, 40}.
        blocks = sliceBlocksAtOffset(blocks, offset);
        shiftBlocksFrom(blocks, offset, count);
    }
    blocks = remapForWrite(std::move(blocks), offset, count, appended.offset);
    // The 21st write since the last optimization optimizes.
    if (state.timeSinceOptimization >= kOptimizeAfterWrites) {
        state.timeSinceOptimization = 0;
        blocks = optimizeBlockList(std::move(blocks));
    } else {
        ++state.timeSinceOptimization;
    }
    state.blocks = std::move(blocks);
    return count;
}

// Removes positions from the block list and closes the hole; the sample file is not touched.
// Returns length, or 0 when the request is refused, and a range past the end is refused rather
// than shortened.
Int64 BlockBuffer::deleteData(BlockBufferRevisionID id, Int64 offset, Int64 length) {
    std::lock_guard lock(m_lock);
    auto& blocks = m_revisions.at(id).state.blocks;
    if (blocks.empty() || offset < 0 || length <= 0) return 0;
    const Int64 end = linearStartingOffsetForBlocks(blocks) + sizeForBlockList(blocks);
    if (offset >= end || length > end - offset) return 0;
    const Int64 deletedEnd = offset + length;
    // After both cuts each block with samples lies wholly before, inside or after the range, so
    // the loop can keep, drop or move it whole. Deleting 30 samples at 20 from {0, 100, 0} leaves
    // {0, 20, 0} and {20, 50, 50}.
    BlockList sliced = sliceBlocksAtOffset(sliceBlocksAtOffset(blocks, offset), deletedEnd);
    BlockList kept;
    kept.reserve(sliced.size());
    for (auto block : sliced) {
        if (block.end() <= offset) {
            kept.push_back(block);
        } else if (block.linearAddress >= deletedEnd) {
            block.linearAddress -= length;
            kept.push_back(block);
        }
    }
    blocks = std::move(kept);
    return length;
}

// Copies audio between revisions by copying blocks: no samples are read or appended, and both
// revisions then refer to the same runs of the file.
bool BlockBuffer::duplicateData(BlockBufferRevisionID source, Int64 srcOffset, Int64 length,
                                BlockBufferRevisionID destination, Int64 dstOffset, DuplicateOperation op) {
    if (op != DuplicateOperation::Insert && op != DuplicateOperation::Overwrite) return false;
    std::lock_guard lock(m_lock);
    // A copy rather than a reference, because source and destination may be the same revision and
    // the destination list is replaced below.
    const BlockList sourceBlocks = optimizeBlockList(m_revisions.at(source).state.blocks);
    auto& destinationBlocks = m_revisions.at(destination).state.blocks;
    const Int64 sourceLength = sizeForBlockList(sourceBlocks);
    const Int64 destinationLength = sizeForBlockList(destinationBlocks);
    // Written as subtractions so that large arguments cannot overflow. Once these pass, dstOffset
    // + length fits as well, and an insert cannot push a block past the largest position.
    if (srcOffset < 0 || length < 0 || srcOffset > sourceLength || length > sourceLength - srcOffset ||
        dstOffset < 0 || dstOffset > destinationLength || length > kLargestPosition - destinationLength)
        return false;

    const Int64 srcEnd = srcOffset + length;
    BlockList extents = sliceBlocksAtOffset(sliceBlocksAtOffset(sourceBlocks, srcOffset), srcEnd);
    // The two cuts put block edges at srcOffset and srcEnd, so whole blocks can be kept or dropped
    // here.
    std::erase_if(extents, [&](const Block& b) { return b.linearAddress < srcOffset || b.end() > srcEnd; });

    BlockList blocks = sliceBlocksAtOffset(optimizeBlockList(destinationBlocks), dstOffset);
    if (op == DuplicateOperation::Insert) {
        shiftBlocksFrom(blocks, dstOffset, length);
    } else if (dstOffset + length < destinationLength) {
        blocks = sliceBlocksAtOffset(blocks, dstOffset + length);
        dropBlocksWithin(blocks, dstOffset, dstOffset + length);
    } else {
        // The overwritten range reaches the destination's end or beyond, so nothing after it has
        // to survive and the copy may lengthen the revision.
        std::erase_if(blocks, [&](const Block& b) { return b.linearAddress >= dstOffset; });
    }
    for (auto extent : extents) {
        // Moves the extent from source to destination positions: copying from 50 to 200 puts a
        // block at 60 to 210. Its file offset stays, since the samples do not move.
        extent.linearAddress += dstOffset - srcOffset;
        blocks.push_back(extent);
    }
    destinationBlocks = optimizeBlockList(std::move(blocks));
    return true;
}

} // namespace vesk
