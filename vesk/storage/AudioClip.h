// The document's multi-channel sample store with revisions: eight channel slots, each a
// BlockBuffer; a clip revision names one block-buffer revision per slot and an audio format.
// A new revision copies block lists, never samples.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"
#include "vesk/storage/BlockBuffer.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

namespace vesk {

// The clip directory inside a document bundle, and the clip's files inside it.
inline const Path kClipSubpath{"/clip/"};
inline const Path kChannelSubpath{"channels/"};
inline const Path kStateFilename{"state.plist"};

inline constexpr int kAudioClipChannelSlots = 8;

struct AudioClipRevisionState {
    std::array<BlockBufferRevisionID, kAudioClipChannelSlots> channelRevisionIDsByChannelNumber{0, 0, 0, 0,
                                                                                                0, 0, 0, 0};
    AudioFormat audioFormat;

    bool operator==(const AudioClipRevisionState&) const = default;
};

class AudioClipRevision {
public:
    AudioClipRevisionID id;
    AudioClipRevisionState state;

    bool operator==(const AudioClipRevision&) const = default;
};

// Owned by its WaveDocument and always held by shared pointer. Callable from any thread: the
// document's workers, the player's and recorder's queues and peak rendering. One revision is
// edited by one thread at a time. Lock order: m_saveLock, m_editLock, m_lock, then a block
// buffer's. An unknown revision id or a channel outside 0..7 throws std::out_of_range.
class AudioClip : public std::enable_shared_from_this<AudioClip> {
public:
    AudioClip() = default;
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Life cycle.
    [[nodiscard]] status createAtPath(const Path& path, const AudioFormat& format);
    // Read-only: no file of the clip directory is appended to, cut or created, and saves fail.
    [[nodiscard]] status loadFromPath(const Path& path, bool readOnly = false);
    // After a read-write load: each slot's samples that no saved index reaches leave the disk
    // (BlockBuffer::cutSamplesNoIndexReaches). False when a sample file could not be cut.
    [[nodiscard]] bool cutSamplesNoIndexReaches();
    // The first slot index that was not read whole (BlockBuffer::indexGap), named with its
    // channel slot, or empty when every one was.
    std::string indexGap() const;
    // Writes the eight slot index files, then the state file, so a failed save leaves the last
    // saved state readable.
    [[nodiscard]] status save();
    void rebaseAtPath(const Path& path);
    void flushBuffersToDisk();
    // For a clip folder about to be removed: its sample files are closed as they are, neither cut
    // nor flushed, by the closer.
    void leaveSampleFilesOnClose(const BlockBuffer::FileCloser& closer);

    // The state file.
    [[nodiscard]] status loadRevisionStateFromFile(const Path& statePath, Int64& numChannelBuffersUsed);
    [[nodiscard]] status saveRevisionStateToFile(const Path& statePath, Int64 numChannelBuffersUsed);

    // Revisions.
    AudioClipRevisionID allocateNewRevision(AudioClipRevisionID parent);
    // Whether the next allocated revision, with its revision of every channel slot, gets ids that
    // a saved clip can be read back with.
    bool canAllocateStoredRevision() const;
    // A discarded revision that a history file on disk may name stays listed in the state file
    // (not readable here) until historyOnDiskNames no longer lists it.
    void discardRevision(AudioClipRevisionID id);
    // The document's history names clip revisions and is written after the clip. Before a save it
    // passes the revisions the history it is about to write names; once a history is on disk (saved
    // or loaded) it passes what that history names, which drops the other discarded revisions and,
    // when the state file listed one, rewrites it without them.
    void keepRevisionsForHistory(const std::set<AudioClipRevisionID>& named);
    [[nodiscard]] status historyOnDiskNames(const std::set<AudioClipRevisionID>& named);
    // A copy of the revision's record.
    AudioClipRevisionState stateForRevision(AudioClipRevisionID id) const;
    std::vector<AudioClipRevisionID> revisionIDs() const;
    AudioFormat audioFormat(AudioClipRevisionID id) const;
    // Formats of more than eight or fewer than zero channels are refused with a warning.
    void setAudioFormat(AudioClipRevisionID id, const AudioFormat& format);
    // A change-detection value; see sameAudio for a reliable answer.
    Int64 checkSumForRevision(AudioClipRevisionID id) const;
    // True when both revisions hold the same audio: equal ids, or equal formats and, per channel,
    // equal block-buffer revisions or equal block mappings.
    bool sameAudio(AudioClipRevisionID a, AudioClipRevisionID b) const;
    Int64 lengthInFrames(AudioClipRevisionID id) const;
    Int64 lengthOfChannelInSamples(AudioClipRevisionID id, int channel) const;

    // Samples.
    Int64 readSamplesFromChannel(AudioClipRevisionID id, int channel, Int64 offset, Int64 length,
                                 std::vector<float>& out) const;
    Int64 readSamples(AudioClipRevisionID id, Int64 offset, Int64 length, SampleChunk& out) const;
    Optional<Int64> writeSamplesToChannel(AudioClipRevisionID id, int channel, Int64 offset,
                                          const std::vector<float>& samples);
    Optional<Int64> writeSamples(AudioClipRevisionID id, Int64 offset, const SampleChunk& samples);
    Int64 insertSamplesToChannel(AudioClipRevisionID id, int channel, Int64 offset,
                                 const std::vector<float>& samples);
    Int64 insertSamples(AudioClipRevisionID id, Int64 offset, const SampleChunk& samples);
    Int64 deleteSamplesFromChannel(AudioClipRevisionID id, int channel, Int64 offset, Int64 length);
    Int64 deleteSamples(AudioClipRevisionID id, Int64 offset, Int64 length);
    bool duplicateDataAndInsert(AudioClipRevisionID source, Int64 srcOffset, Int64 length,
                                AudioClipRevisionID destination, Int64 dstOffset);
    bool duplicateDataAndOverwrite(AudioClipRevisionID source, Int64 srcOffset, Int64 length,
                                   AudioClipRevisionID destination, Int64 dstOffset);

    // Makes what this thread writes into one revision, from its making to keep(), all or nothing:
    // unless kept, the revision's audio is put back as it was, and the samples appended meanwhile
    // leave the sample files where no revision reaches them and no later append follows them (a
    // revision a save wrote meanwhile keeps everything). One made inside another on the same
    // thread hands what it kept to the outer one.
    class WholeEdit {
    public:
        WholeEdit(AudioClip& clip, AudioClipRevisionID id);
        ~WholeEdit();
        WholeEdit(const WholeEdit&) = delete;
        WholeEdit& operator=(const WholeEdit&) = delete;
        void keep() { m_kept = true; }

    private:
        void giveBack();

        AudioClip& m_clip;
        AudioClipRevisionID m_id;
        Int32 m_channels = 0;
        std::array<BlockBufferRevisionState, kAudioClipChannelSlots> m_before;
        AppendJournal m_journal;
        AppendJournal* m_outer = nullptr;
        bool m_kept = false;
    };

    void optimizeBuffers(AudioClipRevisionID id);
    void optimizeBuffersForEveryRevision();

    Path path() const;
    // The slot's block buffer, for the clip's own tests and tools.
    const BlockBuffer& buffer(int channel) const { return m_buffers.at(channel); }

private:
    class EditOfAllChannels;

    AudioClipRevision record(AudioClipRevisionID id) const;
    BlockBufferRevisionID slotRevision(AudioClipRevisionID id, int channel) const;
    // The slot revision to change for an edit of channel; see m_persistedEntries. Callers hold
    // m_editLock shared.
    BlockBufferRevisionID writableSlotRevision(AudioClipRevisionID id, int channel);
    Int64 lengthOfState(const AudioClipRevisionState& state) const;
    bool isOnDisk_nolock(int slot, BlockBufferRevisionID entry) const;
    void retire_nolock(int slot, BlockBufferRevisionID entry);
    void retireSlots_nolock(const AudioClipRevision& revision);
    // The live revisions and the discarded ones a history may still name: what a save lists.
    std::map<AudioClipRevisionID, AudioClipRevision> listedRevisions_nolock() const;
    void releaseRetired_nolock();
    bool duplicate(AudioClipRevisionID source, Int64 srcOffset, Int64 length, AudioClipRevisionID destination,
                   Int64 dstOffset, BlockBuffer::DuplicateOperation op);
    static status writeStateFile(const Path& statePath,
                                 const std::map<AudioClipRevisionID, AudioClipRevision>& revisions,
                                 Int64 numChannelBuffersUsed);

    using SlotSets = std::array<std::set<BlockBufferRevisionID>, kAudioClipChannelSlots>;

    std::map<AudioClipRevisionID, AudioClipRevision> m_revisions;
    std::array<BlockBuffer, kAudioClipChannelSlots> m_buffers;
    mutable std::mutex m_lock;
    Int64 m_nextRevisionID = -1;
    Path m_path;
    // A failed save must leave the state file on disk readable as it was. So slot revisions that it
    // names (m_persistedEntries), or that a save under way writes (m_savingEntries), are never
    // changed: an edit first moves its clip revision to a copy, and discarding only retires them
    // until a finished save no longer names them.
    SlotSets m_persistedEntries;
    SlotSets m_savingEntries;
    std::vector<std::pair<int, BlockBufferRevisionID>> m_retired;
    // The same one level up: a history file on disk (or being written) may name the clip revisions
    // in m_namedByHistory, so discarding one keeps its record in m_discarded, still saved with its
    // slot revisions, until a written history no longer names it.
    std::set<AudioClipRevisionID> m_namedByHistory;
    std::map<AudioClipRevisionID, AudioClipRevision> m_discarded;
    // The records of the state file on disk. Guarded by m_saveLock.
    std::map<AudioClipRevisionID, AudioClipRevision> m_stateOnDisk;
    // Edits and reads hold it shared; a save takes it alone to record what it writes and to drop
    // slot revisions that no state file names any more.
    mutable std::shared_mutex m_editLock;
    // Orders whole saves; readers and allocations do not wait for it.
    std::mutex m_saveLock;
};

} // namespace vesk
