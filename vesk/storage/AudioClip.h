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
// document's workers, the player's and recorder's queues and peak rendering. m_lock guards the
// revision map and is taken before a block buffer's lock; one revision is edited by one thread at
// a time. An unknown revision id or a channel outside 0..7 throws std::out_of_range.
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
    // Writes the eight slot index files, then the state file, so a failed save leaves the last
    // saved state readable.
    [[nodiscard]] status save();
    void rebaseAtPath(const Path& path);
    void flushBuffersToDisk();

    // The state file.
    [[nodiscard]] status loadRevisionStateFromFile(const Path& statePath, Int64& numChannelBuffersUsed);
    [[nodiscard]] status saveRevisionStateToFile(const Path& statePath, Int64 numChannelBuffersUsed);

    // Revisions.
    AudioClipRevisionID allocateNewRevision(AudioClipRevisionID parent);
    void discardRevision(AudioClipRevisionID id);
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

    void optimizeBuffers(AudioClipRevisionID id);
    void optimizeBuffersForEveryRevision();

    Path path() const;
    // The slot's block buffer, for the clip's own tests and tools.
    const BlockBuffer& buffer(int channel) const { return m_buffers.at(channel); }

private:
    AudioClipRevision record(AudioClipRevisionID id) const;
    BlockBufferRevisionID slotRevision(AudioClipRevisionID id, int channel) const;
    bool duplicate(AudioClipRevisionID source, Int64 srcOffset, Int64 length, AudioClipRevisionID destination,
                   Int64 dstOffset, BlockBuffer::DuplicateOperation op);
    void releasePendingDiscards_nolock();
    static status writeStateFile(const Path& statePath, const std::map<AudioClipRevisionID, AudioClipRevision>& revisions,
                                 Int64 numChannelBuffersUsed);

    std::map<AudioClipRevisionID, AudioClipRevision> m_revisions;
    std::array<BlockBuffer, kAudioClipChannelSlots> m_buffers;
    mutable std::mutex m_lock;
    Int64 m_nextRevisionID = -1;
    Path m_path;
    // A discarded revision that the state file on disk (or a save under way) still names keeps its
    // slot revisions until a finished save no longer names it, so a failed save stays reloadable.
    std::vector<AudioClipRevision> m_pendingDiscards;
    std::set<AudioClipRevisionID> m_persistedIDs;
    std::set<AudioClipRevisionID> m_savingIDs;
    // Orders whole saves; readers and allocations do not wait for it.
    std::mutex m_saveLock;
};

} // namespace vesk
