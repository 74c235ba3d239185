// The sample store of one channel, with revisions. Every sample of every revision lives once in an
// append-only sample file; a revision is only a list of blocks mapping timeline runs to file runs.
// Edits that move audio rearrange block lists; only new samples are appended, never rewritten.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"
#include "vesk/storage/ChunkedFile.h"

#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vesk {

// Files of a channel directory.
inline const Path kSamplesFilename{"samples.float32"};
inline const Path kIndexFilename{"index.plist"};

// One extent: timeline positions [linearAddress, linearAddress + size) read the file elements
// [fileOffset, fileOffset + size). All in samples.
struct Block {
    Int64 linearAddress = 0;
    Int64 size = 0;
    Int64 fileOffset = 0;

    Int64 end() const { return linearAddress + size; }
    bool operator==(const Block&) const = default;
};

using BlockList = std::vector<Block>;

struct BlockBufferRevisionState {
    BlockList blocks; // in no particular order; optimizing sorts and merges them
    Int64 timeSinceOptimization = 0;

    bool operator==(const BlockBufferRevisionState&) const = default;
};

class BlockBufferRevision {
public:
    BlockBufferRevisionID id;
    BlockBufferRevisionState state;
};

// Where a timeline position lies in the sample file, and how many samples of its block follow.
struct Float32FileInfo {
    Int64 fileOffset = 0;
    Int64 available = 0;
};

BlockList optimizeBlockList(BlockList blocks);
Int64 sizeForBlockList(const BlockList& blocks);
Int64 linearStartingOffsetForBlocks(const BlockList& blocks);
Int64 checksumForBlock(const Block& block);
// Error 44 when offset lies beyond the end; empty without error text in a gap or at the end.
Result<Float32FileInfo> fileInfoForOffsetLength(const BlockList& blocks, Int64 offset, Int64 length);
// Head and tail of block at position; throws std::invalid_argument when position is outside it.
std::pair<Block, Block> splitBlock(const Block& block, Int64 position);
BlockList sliceBlocksAtOffset(const BlockList& blocks, Int64 position);
// True when both lists read the same file elements at the same positions, however they are cut.
bool sameBlockMapping(const BlockList& a, const BlockList& b);

class BlockBuffer;

// The sample runs one thread's edits append while the journal is open on that thread, oldest
// first, so an edit that fails can give back what it wrote. Not shared between threads.
struct AppendJournal {
    struct Append {
        BlockBuffer* buffer;
        Int64 offset;
        Int64 count;
    };
    std::vector<Append> appends;
};

// Owned by its AudioClip (one per channel slot), which is its only user. Callable from any thread:
// m_lock guards the revision map, path and counters; the sample file has its own lock (taken after
// m_lock). One revision is edited by one thread at a time; any number of threads may read.
// An unknown revision id throws std::out_of_range.
class BlockBuffer {
public:
    enum class DuplicateOperation { Insert = 0, Overwrite = 1 };

    BlockBuffer() = default;
    // Flushes and cuts the sample file back to its length at the last create, load or save, so
    // unsaved samples leave the disk. A buffer whose load did not finish leaves the file alone, and
    // so does one whose file other hard links reach (see ChunkedFile::isShared).
    ~BlockBuffer();
    // Takes the open sample file of a buffer left for removal, to close it on a thread that may wait.
    using FileCloser = std::function<void(foundation::File)>;
    // For a folder about to be removed: its file is handed to the closer as it is, as cutting or
    // flushing it first would only add to the work of the removal.
    void leaveFileOnClose(FileCloser closer);
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    // Life cycle. createAtPath and loadFromPath run before the buffer is shared.
    [[nodiscard]] status createAtPath(const Path& channelDirectory);
    // A read-only buffer never appends to, cuts or creates a file of the directory (another
    // document may be writing there); its saves are refused.
    [[nodiscard]] status loadFromPath(const Path& channelDirectory, bool readOnly = false);
    // Cuts the sample file of a buffer loaded read-write back to the end of the furthest block its
    // index file names: samples appended after the last save by a process that was killed. The
    // index is the commit point, so no saved revision reaches what goes. A file that other hard
    // links reach is left whole, with a log line: another copy's index may reach further; so is
    // one whose index was not read whole (see indexGap). Called only once the whole bundle has
    // been accepted, as a refused open leaves the bundle as it was.
    [[nodiscard]] bool cutSamplesNoIndexReaches();
    // What the loaded index file lacks (a missing key, read as 0; a revision listed twice), or
    // empty when it was read whole. Such an index may not reach samples its revisions hold.
    std::string indexGap() const;
    // Flushes the samples (a refused flush fails the save), then writes the index file.
    [[nodiscard]] status save();
    [[nodiscard]] status save_nolock();
    void rebaseAtPath(const Path& channelDirectory);
    [[nodiscard]] bool flushToDisk();
    [[nodiscard]] bool flushToDisk_nolock();

    // The index file. Loading checks every value before it replaces the revisions.
    [[nodiscard]] status loadRevisionStateFromFile(const Path& indexPath);
    [[nodiscard]] status saveRevisionStateToFile(const Path& indexPath);

    // Revisions.
    BlockBufferRevisionID allocateNewRevision(BlockBufferRevisionID parent);
    // The id the next allocated revision gets.
    Int64 nextRevisionID() const;
    void discardRevision(BlockBufferRevisionID id);
    bool hasRevision(BlockBufferRevisionID id) const;
    std::vector<BlockBufferRevisionID> revisionIDs() const;
    Int64 size(BlockBufferRevisionID id) const;
    Int64 size_nolock(BlockBufferRevisionID id) const;
    Int64 checksum(BlockBufferRevisionID id) const;
    // Whether two revisions hold the same audio: equal ids or equal block mappings.
    bool sameAudio(BlockBufferRevisionID a, BlockBufferRevisionID b) const;
    // Copies taken under the lock.
    BlockBufferRevisionState stateForRevision(BlockBufferRevisionID id) const;
    // Puts back a state taken before an edit that has to be undone.
    void restoreStateForRevision(BlockBufferRevisionID id, BlockBufferRevisionState state);
    BlockList blocksForRevision(BlockBufferRevisionID id) const;
    // References without the lock: only for a caller that holds m_lock or owns the buffer alone.
    BlockBufferRevisionState& mutableStateForRevision(BlockBufferRevisionID id);
    BlockList& mutableBlocksForRevision(BlockBufferRevisionID id);
    void optimize(BlockBufferRevisionID id);
    void optimize_nolock(BlockBufferRevisionID id);
    void optimizeAllRevisions();
    void optimizeAllRevisions_nolock();

    // Samples of this channel.
    Int64 readData(BlockBufferRevisionID id, Int64 offset, Int64 length, std::vector<float>& out) const;
    // 0 when the samples could not be stored (disk full, offset past the end); the revision is
    // then unchanged.
    Int64 writeData(BlockBufferRevisionID id, Int64 offset, const std::vector<float>& samples);
    Int64 insertData(BlockBufferRevisionID id, Int64 offset, const std::vector<float>& samples);
    Int64 deleteData(BlockBufferRevisionID id, Int64 offset, Int64 length);
    // Copies block references, never samples. False for an unknown operation or a range outside
    // the source or past the destination's end.
    bool duplicateData(BlockBufferRevisionID source, Int64 srcOffset, Int64 length,
                       BlockBufferRevisionID destination, Int64 dstOffset, DuplicateOperation op);

    // Records this thread's appends into `journal` until another is opened (nullptr: none);
    // answers the journal open before, so that one may be opened inside another.
    static AppendJournal* openAppendJournal(AppendJournal* journal);
    // Cuts an appended run off the sample file when no revision reaches it and no later append
    // follows it; false, with the file as it was, otherwise.
    bool giveBackAppend(Int64 offset, Int64 count);

    Path path() const;
    // Whether both buffers' sample files are one file on disk (a hard link), which no bundle may hold.
    bool sharesSampleFileWith(const BlockBuffer& other) const;

private:
    enum class Placement { Overwrite, Insert };
    Int64 storeNewSamples(BlockBufferRevisionID id, Int64 offset, const std::vector<float>& samples,
                          Placement placement);

    std::map<BlockBufferRevisionID, BlockBufferRevision> m_revisions;
    mutable ChunkedFile m_backingFile;
    Path m_path;
    Int64 m_fileSizeAtLastSave = 0;
    Int64 m_indexedLength = 0; // where the blocks of the loaded index file end
    std::string m_indexGap;    // see indexGap()

    Int64 m_nextRevisionID = 1;
    // Set once a create or load has finished; until then destruction leaves the file as it is.
    bool m_truncateOnClose = false;
    // Set by leaveFileOnClose: the file goes to it as it is, neither cut nor flushed.
    FileCloser m_closeLeftFile;
    bool m_readOnly = false;
    mutable std::mutex m_lock;
};

} // namespace vesk
