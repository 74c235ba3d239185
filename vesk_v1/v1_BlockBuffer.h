// One channel slot of the older sample store: an append-only sample file ("samples.dta") and the
// block list that maps the channel's samples into it. New samples are only ever appended; edits
// within a document rearrange block references.
// Owned by its AudioClip (copy infos may keep it alive longer). Callable from any thread: every
// operation takes the buffer's own mutex; a paste from another buffer reads that buffer under its
// lock alone before taking this one, so two opposite pastes never wait on each other.
#pragma once

#include "platform/foundation/File.h"
#include "vesk_v1/v1_BlockList.h"

#include <memory>
#include <mutex>
#include <string>

namespace v1_vesk {

class BlockBuffer;

// The blocks of a copied range, in the source's addresses; no samples are copied.
struct BlockBufferCopyInfo {
    std::shared_ptr<BlockBuffer> source;
    BlockList blocks;
    Int64 offset = 0; // first copied sample
    Int64 length = 0; // samples copied
};

inline const std::string kSamplesFilename = "samples.dta";

class BlockBuffer : public std::enable_shared_from_this<BlockBuffer> {
public:
    explicit BlockBuffer(BundleAccess access = BundleAccess::ReadWrite) : m_access(access) {}
    // Cuts the sample file back to its length at the last open or save: unsaved samples vanish.
    ~BlockBuffer();
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    // Opens the slot directory (ending in "/"), or creates it when it is missing. False when the
    // sample file cannot be opened. Read-only: creates nothing; a missing file reads as empty.
    [[nodiscard]] bool initWithPath(const std::string& directory);
    void destroy();
    // Merges the block list and keeps everything in the file from now on.
    void save();
    // Continues in a copy of the slot directory made by the caller.
    [[nodiscard]] bool rebaseAtPath(const std::string& directory);
    void flushBuffersToDisk();

    bool isInitialized() const;
    BundleAccess access() const { return m_access; }
    // Bytes in the sample file.
    Int64 fileLength() const;

    // Whole or nothing: samples [s, s + n) must lie inside the channel. Returns samples read.
    Int64 readSamples(Int64 s, Int64 n, float* destination);
    Int64 readSamplesFromBlockList(const BlockList& list, Int64 s, Int64 n, float* destination);
    // The edits return the samples written (0 when the sample file refused them; then nothing
    // changed). A read-only buffer refuses them all.
    Int64 writeSamples(const float* source, Int64 o, Int64 n);
    Int64 insertSamples(const float* source, Int64 o, Int64 n);
    Int64 deleteSamplesInRange(Int64 s, Int64 n);

    BlockBufferCopyInfo copy(Int64 s, Int64 n);
    Int64 pasteOverwrite(const BlockBufferCopyInfo& info, Int64 o);
    Int64 pasteInsert(const BlockBufferCopyInfo& info, Int64 o);

    void optimize();
    BlockBufferState state();
    void setState(const BlockBufferState& state);
    Int64 lengthInSamples() const;

private:
    enum class PasteMode { Overwrite, Insert };

    bool loadFromPath(const std::string& directory);
    bool createAtPath(const std::string& directory);
    void requireInitialized_nolock(const char* message) const;
    bool refuseReadOnly(const char* operation) const;
    Int64 readThroughList_nolock(const BlockList& list, Int64 end, Int64 s, Int64 n, float* destination);
    Int64 writeSamples_nolock(const float* source, Int64 o, Int64 n);
    Int64 insertSamples_nolock(const float* source, Int64 o, Int64 n);
    Int64 paste(const BlockBufferCopyInfo& info, Int64 o, PasteMode mode);
    void pasteBlockReferences_nolock(const BlockBufferCopyInfo& info, Int64 o, PasteMode mode);

    const BundleAccess m_access;
    foundation::File m_file;
    mutable std::mutex m_mutex;
    Int64 m_writeOffset = 0;
    Int64 m_lengthInSamples = 0;
    Int64 m_savedFileLength = 0;
    bool m_initialized = false;
    std::string m_path;
    Int64 m_writesSinceOptimize = 0;
    BlockList m_blocks;
};

} // namespace v1_vesk
