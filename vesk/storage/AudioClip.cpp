/*
 * Keeps the revisions of a clip of up to eight channels, where a clip revision is a small record
 * of a format and one block buffer revision per channel slot. Edits look up that slot revision,
 * replace it by a copy if a state file may name it, and then change the copy's block list. save()
 * writes the slot indexes and then the state file, and slot revisions nobody names are dropped
 * only after that. Locks are taken in the order m_saveLock, m_editLock, m_lock; reads and edits
 * share m_editLock, while save() takes it exclusively for its snapshot and its cleanup.
 */
#include "vesk/storage/AudioClip.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/PlistFields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace vesk {

namespace {

// Slot 3 lives in the directory "3/" below the channel subpath. createAtPath(), loadFromPath() and
// rebaseAtPath() all build their paths here, so the layout is decided in one place.
Path slotDirectory(const Path& clipDirectory, int slot) {
    return clipDirectory.pathByAppendingPathComponent(kChannelSubpath)
        .pathByAppendingPathComponent(std::to_string(slot) + "/");
}

// Truncation toward zero that saturates where the plain conversion would be undefined.
Int64 truncateToInt64(float value) {
    // A power of two, so the float holds it exactly; the largest Int64 itself has no exact float.
    constexpr float kTwoToThe63 = 9223372036854775808.0f;
    if (std::isnan(value)) return 0;
    if (value >= kTwoToThe63) return std::numeric_limits<Int64>::max();
    // Strictly less: -2^63 is itself a valid Int64 and takes the plain conversion, which turns
    // -3.9 into -3.
    if (value < -kTwoToThe63) return std::numeric_limits<Int64>::min();
    return static_cast<Int64>(value);
}

bool validChannelCount(Int32 channelCount) {
    return channelCount >= 0 && channelCount <= kAudioClipChannelSlots;
}

} // namespace

AudioClip::~AudioClip() {
    utils::log::log("AudioClip::~AudioClip()\n");
}

// Life cycle

void AudioClip::leaveSampleFilesOnClose(const BlockBuffer::FileCloser& closer) {
    // Applied to all eight slots, including those the current format does not use, since each has
    // a buffer of its own.
    for (auto& buffer : m_buffers)
        buffer.leaveFileOnClose(closer);
}

// Stops at the first failure and removes nothing, so directories made up to that point stay
// behind. The revision records are set only after all eight buffers exist.
status AudioClip::createAtPath(const Path& path, const AudioFormat& format) {
    m_path = path;
    if (!utils::fs::createDir(path))
        return PXO_ERROR(1, "Can not create directory at path: " + path.string());
    // Samples are handled as 32-bit floats throughout, so any other width is refused here.
    if (format.bytePerSample != 4)
        return PXO_ERROR(2, "Audio Format is not 32 bit. Only 32 bit is supported.");
    if (!validChannelCount(format.channelCount))
        return PXO_ERROR(4, "Audio Format has " + std::to_string(format.channelCount) +
                                " channels; a clip holds 0 to 8.");
    m_nextRevisionID = 1;
    // All eight slots are created even for a mono clip, because every revision record names a
    // revision in each slot and loadFromPath() insists on eight.
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot) {
        const Path directory = slotDirectory(path, slot);
        if (!utils::fs::createDir(directory))
            return PXO_ERROR(3, "Can not create buffer directory at path: " + path.string());
        auto created = m_buffers[slot].createAtPath(directory);
        if (!created) return created;
    }
    std::lock_guard lock(m_lock);
    // The first revision has ID 0 and names slot revision 0 everywhere, which is why the next ID
    // starts at 1.
    m_revisions[0] = AudioClipRevision{0, AudioClipRevisionState{{0, 0, 0, 0, 0, 0, 0, 0}, format}};
    // Nothing has been saved yet, so no entry counts as being on disk and the first edits change
    // slot revisions in place instead of copying them.
    m_persistedEntries = {};
    m_namedByHistory = {};
    m_discarded = {};
    m_stateOnDisk = {};
    return true;
}

// Reads in dependency order: the bundle entries, the state file, the eight buffers, and then a
// cross-check that every slot revision named by a clip revision exists. The steps before the
// buffers leave them untouched when they fail.
status AudioClip::loadFromPath(const Path& path, bool readOnly) {
    m_path = path;
    // Cleared first, so the check after reading the state file can tell that the read really set
    // it.
    m_nextRevisionID = -1;
    const Path statePath = path.pathByAppendingPathComponent(kStateFilename);
    for (const auto& [entry, kind] :
         {std::pair{path, foundation::EntryKind::Directory},
          std::pair{path.pathByAppendingPathComponent(kChannelSubpath), foundation::EntryKind::Directory},
          std::pair{statePath, foundation::EntryKind::File}})
        if (auto checked = storage::checkBundleEntry(entry, kind); !checked) return checked;
    Int64 channelBuffers = 0;
    auto read = loadRevisionStateFromFile(statePath, channelBuffers);
    if (!read) return read;
    if (m_nextRevisionID < 1) return PXO_ERROR(1, "m_nextRevisionID is invalid after loading!");
    if (channelBuffers <= 0) return PXO_ERROR(2, "This audio clip does not use any channels!");
    // The count must match exactly: fewer would leave slots without a buffer on disk, more would
    // leave some unread.
    if (channelBuffers != kAudioClipChannelSlots)
        return PXO_ERROR(3, "different amount of channels used " + std::to_string(channelBuffers) +
                                " than this version can handle: " + std::to_string(kAudioClipChannelSlots));
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot) {
        auto loaded = m_buffers[slot].loadFromPath(slotDirectory(path, slot), readOnly);
        if (!loaded) {
            VESK_WARN("couldn't load channel %i", slot);
            return loaded;
        }
        // Two slots on one sample file would each append over what the other saved.
        for (int earlier = 0; earlier < slot; ++earlier)
            if (m_buffers[slot].sharesSampleFileWith(m_buffers[earlier]))
                return PXO_ERROR(30, "The document bundle is damaged: the sample files of channels " +
                                         std::to_string(earlier) + " and " + std::to_string(slot) +
                                         " are one file");
    }

    std::lock_guard lock(m_lock);
    // Collects per slot what the state file names. It serves twice: to find leftovers in the
    // buffers, and as the initial set of entries that count as on disk.
    std::array<std::set<BlockBufferRevisionID>, kAudioClipChannelSlots> named;
    for (const auto& [id, revision] : m_revisions)
        for (int slot = 0; slot < kAudioClipChannelSlots; ++slot) {
            const auto entry = revision.state.channelRevisionIDsByChannelNumber[slot];
            // Unused slots are checked as well, and an entry missing from the file reads as 0, so
            // revision 0 must then exist in that slot.
            if (!m_buffers[slot].hasRevision(entry)) {
                VESK_WARN("revision %lld names revision %lld of channel %i, which does not exist",
                          static_cast<long long>(id.value), static_cast<long long>(entry.value), slot);
                return PXO_ERROR(1, "Can not open revision state file from: " + statePath.string());
            }
            named[slot].insert(entry);
        }
    // Slot revisions that no clip revision names are left over from a save that was cut short.
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot)
        for (const auto& entry : m_buffers[slot].revisionIDs())
            if (!named[slot].contains(entry)) m_buffers[slot].discardRevision(entry);
    // From here on, editing a loaded revision copies its slot revision first, because the state
    // file still names it.
    m_persistedEntries = named;
    m_namedByHistory = {};
    m_discarded = {};
    m_stateOnDisk = m_revisions;
    return true;
}

// Takes a snapshot under the locks, writes it without blocking edits, then locks again to settle
// what is on disk. Suppose slot 0 names entry 5 and an edit arrives during the writing: 5 counts
// as saving, so the edit moves to a copy, 9, and 5 is retired. This save makes 5 persisted and
// keeps it; the next one writes 9 and drops 5.
status AudioClip::save() {
    std::lock_guard saving(m_saveLock);
    std::map<AudioClipRevisionID, AudioClipRevision> snapshot;
    SlotSets written;
    Path statePath;
    {
        // No edit is half done while the snapshot is taken; later edits see its entries as saving.
        std::unique_lock noEdits(m_editLock);
        std::lock_guard lock(m_lock);
        statePath = m_path.pathByAppendingPathComponent(kStateFilename);
        snapshot = listedRevisions_nolock();
        for (const auto& [id, revision] : snapshot)
            for (int slot = 0; slot < kAudioClipChannelSlots; ++slot)
                written[slot].insert(revision.state.channelRevisionIDsByChannelNumber[slot]);
        // Set before the edit lock is released; otherwise an edit could change an entry in place
        // while its index is being written.
        m_savingEntries = written;
    }
    // The slot indexes first and the state file last: until the state file is replaced, the old one
    // names only slot revisions that every index still holds (discards wait for a finished save).
    status result = true;
    // One failing slot ends the loop and skips the state file, so the old state file stays in
    // force.
    for (int slot = 0; slot < kAudioClipChannelSlots && result; ++slot) {
        result = m_buffers[slot].save();
        if (!result) VESK_WARN("couldn't save channel!");
    }
    if (result) result = writeStateFile(statePath, snapshot, kAudioClipChannelSlots);
    // Guarded by m_saveLock, which historyOnDiskNames() also holds while it uses these records.
    if (result) m_stateOnDisk = std::move(snapshot);

    // Readers hold the edit lock shared while they use a slot revision, so none is dropped under them.
    std::unique_lock noReaders(m_editLock);
    std::lock_guard lock(m_lock);
    // Cleared before the release below, or the entries of this save would still count as on disk
    // even when it failed. After a failure m_persistedEntries keeps the older sets, which match
    // the state file still in place.
    m_savingEntries = {};
    if (result) m_persistedEntries = std::move(written);
    releaseRetired_nolock();
    return result;
}

// Changes the clip's path and those of its slots under one lock, so path() cannot return the new
// path while the slots are still being moved over.
void AudioClip::rebaseAtPath(const Path& path) {
    std::lock_guard lock(m_lock);
    m_path = path;
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot)
        m_buffers[slot].rebaseAtPath(slotDirectory(path, slot));
}

bool AudioClip::cutSamplesNoIndexReaches() {
    std::lock_guard lock(m_lock);
    bool cut = true;
    // The call stands left of &&, so every buffer gets its turn even after an earlier one has
    // failed.
    for (auto& buffer : m_buffers)
        cut = buffer.cutSamplesNoIndexReaches() && cut;
    return cut;
}

// Reports the first slot with a gap, prefixed with its number, as in "channel 3: ...". An empty
// string means that no slot reported one.
std::string AudioClip::indexGap() const {
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot)
        if (std::string gap = m_buffers[slot].indexGap(); !gap.empty())
            return "channel " + std::to_string(slot) + ": " + gap;
    return {};
}

void AudioClip::flushBuffersToDisk() {
    std::lock_guard lock(m_lock);
    // A buffer that cannot be flushed is logged and the remaining ones are still flushed.
    for (auto& buffer : m_buffers)
        if (!buffer.flushToDisk()) VESK_WARN("couldn't flush %s", buffer.path().c_str());
}

Path AudioClip::path() const {
    std::lock_guard lock(m_lock);
    return m_path;
}

// Revisions

AudioClipRevisionID AudioClip::allocateNewRevision(AudioClipRevisionID parent) {
    std::lock_guard lock(m_lock);
    // An unknown parent throws here, before an ID is used up or a slot revision allocated.
    const AudioClipRevisionState parentState = m_revisions.at(parent).state;
    const AudioClipRevisionID id = m_nextRevisionID++;
    AudioClipRevision revision{id, {{}, parentState.audioFormat}};
    // Every slot gets a revision of its own derived from the parent's, unused slots included, so
    // later edits of the child do not reach the parent.
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot)
        revision.state.channelRevisionIDsByChannelNumber[slot] =
            m_buffers[slot].allocateNewRevision(parentState.channelRevisionIDsByChannelNumber[slot]);
    m_revisions[id] = revision;
    return id;
}

// A new clip revision uses up one clip ID and one ID in each slot, so all nine counters must still
// be within the limit. A next ID equal to the limit is still allowed.
bool AudioClip::canAllocateStoredRevision() const {
    std::lock_guard lock(m_lock);
    if (m_nextRevisionID > storage::kLargestStoredRevisionID) return false;
    return std::all_of(std::begin(m_buffers), std::end(m_buffers), [](const BlockBuffer& buffer) {
        return buffer.nextRevisionID() <= storage::kLargestStoredRevisionID;
    });
}

// Removes the revision from view at once but keeps its record in m_discarded while a history names
// it. The record then still goes into the state file, so an undo history on disk finds its
// revision.
void AudioClip::discardRevision(AudioClipRevisionID id) {
    std::lock_guard lock(m_lock);
    const AudioClipRevision revision = m_revisions.at(id);
    // The record was copied above because its slot entries are needed after the erase.
    m_revisions.erase(id);
    if (m_namedByHistory.contains(id))
        m_discarded.emplace(id, revision);
    else
        retireSlots_nolock(revision);
}

void AudioClip::keepRevisionsForHistory(const std::set<AudioClipRevisionID>& named) {
    std::lock_guard lock(m_lock);
    // Added to, not replaced: until that history is written, the one on disk is still in force.
    m_namedByHistory.insert(named.begin(), named.end());
}

// Call once the history on disk names exactly these revisions. Discarded revisions outside the set
// give up their slot revisions, and the state file is rewritten without those that are neither
// live nor still held back.
status AudioClip::historyOnDiskNames(const std::set<AudioClipRevisionID>& named) {
    std::lock_guard saving(m_saveLock);
    std::map<AudioClipRevisionID, AudioClipRevision> listed;
    Path statePath;
    {
        std::lock_guard lock(m_lock);
        statePath = m_path.pathByAppendingPathComponent(kStateFilename);
        m_namedByHistory = named;
        // A retired slot revision that the state file still names is only queued here;
        // releaseRetired_nolock() drops it after a later save.
        std::erase_if(m_discarded, [&](const auto& discarded) {
            if (named.contains(discarded.first)) return false;
            retireSlots_nolock(discarded.second);
            return true;
        });
        // The state file is rewritten from its own records, whose slot revisions the indexes on
        // disk hold; the clip's newer records are not saved yet.
        for (const auto& [id, revision] : m_stateOnDisk)
            if (m_revisions.contains(id) || m_discarded.contains(id)) listed.emplace(id, revision);
    }
    // The list is a subset of m_stateOnDisk, so an equal size means nothing was dropped and the
    // file needs no rewrite.
    if (listed.size() == m_stateOnDisk.size()) return true;
    auto written = writeStateFile(statePath, listed, kAudioClipChannelSlots);
    if (written) m_stateOnDisk = std::move(listed);
    return written;
}

// The live revisions plus the discarded ones that a history still names: what a state file has to
// list. Should an ID be in both maps, insert() keeps the live record. The caller holds m_lock.
std::map<AudioClipRevisionID, AudioClipRevision> AudioClip::listedRevisions_nolock() const {
    auto listed = m_revisions;
    listed.insert(m_discarded.begin(), m_discarded.end());
    return listed;
}

void AudioClip::retireSlots_nolock(const AudioClipRevision& revision) {
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot)
        retire_nolock(slot, revision.state.channelRevisionIDsByChannelNumber[slot]);
}

// Entries of a running save count too, since its state file may be replaced at any moment.
// Whatever is true here must be neither changed in place nor discarded.
bool AudioClip::isOnDisk_nolock(int slot, BlockBufferRevisionID entry) const {
    return m_persistedEntries[slot].contains(entry) || m_savingEntries[slot].contains(entry);
}

// A slot revision that no clip revision names any more: gone now, or once no state file names it.
void AudioClip::retire_nolock(int slot, BlockBufferRevisionID entry) {
    if (isOnDisk_nolock(slot, entry))
        m_retired.emplace_back(slot, entry);
    else
        m_buffers[slot].discardRevision(entry);
}

// Goes through the queue again after the on-disk sets have changed. Callers hold m_editLock
// exclusively as well as m_lock, because a reader may still be using a queued slot revision.
void AudioClip::releaseRetired_nolock() {
    std::erase_if(m_retired, [&](const auto& retired) {
        const auto& [slot, entry] = retired;
        if (isOnDisk_nolock(slot, entry)) return false;
        m_buffers[slot].discardRevision(entry);
        return true;
    });
}

// Every edit gets its slot revision here. The returned entry is not on disk, so it may be changed
// in place; the caller holds m_editLock shared until the edit is done, otherwise a save could
// start in between and write it half changed.
BlockBufferRevisionID AudioClip::writableSlotRevision(AudioClipRevisionID id, int channel) {
    std::lock_guard lock(m_lock);
    // A reference into the record, so assigning the copy below redirects this clip revision and no
    // other. Both at() calls throw on an unknown revision or a channel outside 0..7.
    auto& entry = m_revisions.at(id).state.channelRevisionIDsByChannelNumber.at(static_cast<size_t>(channel));
    if (isOnDisk_nolock(channel, entry)) {
        // Copy-on-write: the copy shares every sample, only its block list is new.
        const BlockBufferRevisionID copy = m_buffers[channel].allocateNewRevision(entry);
        m_retired.emplace_back(channel, entry);
        entry = copy;
    }
    return entry;
}

// Returns a copy, so callers can go on without m_lock. They hold m_editLock shared when they go on
// to use the slot revisions in it, which keeps save() from dropping those.
AudioClipRevision AudioClip::record(AudioClipRevisionID id) const {
    std::lock_guard lock(m_lock);
    return m_revisions.at(id);
}

BlockBufferRevisionID AudioClip::slotRevision(AudioClipRevisionID id, int channel) const {
    std::lock_guard lock(m_lock);
    return m_revisions.at(id).state.channelRevisionIDsByChannelNumber.at(static_cast<size_t>(channel));
}

AudioClipRevisionState AudioClip::stateForRevision(AudioClipRevisionID id) const {
    return record(id).state;
}

std::vector<AudioClipRevisionID> AudioClip::revisionIDs() const {
    std::lock_guard lock(m_lock);
    return storage::keysOf(m_revisions);
}

AudioFormat AudioClip::audioFormat(AudioClipRevisionID id) const {
    std::lock_guard lock(m_lock);
    return m_revisions.at(id).state.audioFormat;
}

// An unknown revision throws, while a bad channel count is logged and leaves the old format in
// place. The limit matters because channel loops use the count to index the eight buffers.
void AudioClip::setAudioFormat(AudioClipRevisionID id, const AudioFormat& format) {
    std::lock_guard lock(m_lock);
    auto& revision = m_revisions.at(id);
    if (!validChannelCount(format.channelCount)) {
        VESK_WARN("refused a format of %i channels; a clip holds 0 to 8", format.channelCount);
        return;
    }
    revision.state.audioFormat = format;
}

// The shortest channel decides, so every frame counted has a sample in each channel: lengths of
// 1000 and 980 give 980. Slot 0 is read first, whatever the channel count. Callers hold
// m_editLock.
Int64 AudioClip::lengthOfState(const AudioClipRevisionState& state) const {
    const auto& entries = state.channelRevisionIDsByChannelNumber;
    Int64 length = m_buffers[0].size(entries[0]);
    for (int channel = 1; channel < state.audioFormat.channelCount; ++channel)
        length = std::min(length, m_buffers[channel].size(entries[channel]));
    return length;
}

Int64 AudioClip::lengthInFrames(AudioClipRevisionID id) const {
    std::shared_lock reading(m_editLock);
    return lengthOfState(record(id).state);
}

Int64 AudioClip::lengthOfChannelInSamples(AudioClipRevisionID id, int channel) const {
    std::shared_lock reading(m_editLock);
    const BlockBufferRevisionID entry = slotRevision(id, channel);
    return m_buffers[channel].size(entry);
}

// Adds the sample rate, the channels' block checksums, the channel count and the length. With
// 44100 Hz, two channels with checksums 10 and 20, and 1000 frames, that is 44130 + 2 + 1000 =
// 45132.
Int64 AudioClip::checkSumForRevision(AudioClipRevisionID id) const {
    std::shared_lock reading(m_editLock);
    const AudioClipRevisionState state = record(id).state;
    const Int32 channelCount = state.audioFormat.channelCount;
    // Sums wrap rather than overflow: the value only tells revisions apart.
    uint64_t sum = 0;
    for (int channel = 0; channel < channelCount; ++channel)
        sum += static_cast<uint64_t>(
            m_buffers[channel].checksum(state.channelRevisionIDsByChannelNumber[channel]));
    const float blockSum = channelCount > 0 ? static_cast<float>(static_cast<Int64>(sum)) : 0.0f;
    // This sum is a float and may be NaN or beyond the Int64 range, hence the saturating
    // truncation below.
    const float withRate = state.audioFormat.sampleRate + blockSum;
    return static_cast<Int64>(static_cast<uint64_t>(truncateToInt64(withRate)) +
                              static_cast<uint64_t>(channelCount) +
                              static_cast<uint64_t>(lengthOfState(state)));
}

// Formats must be equal before any channel is compared, which also makes one channel count valid
// for both revisions. Slots beyond that count are ignored, even if they differ.
bool AudioClip::sameAudio(AudioClipRevisionID a, AudioClipRevisionID b) const {
    if (a == b) return true;
    std::shared_lock reading(m_editLock);
    const AudioClipRevisionState first = record(a).state;
    const AudioClipRevisionState second = record(b).state;
    if (!(first.audioFormat == second.audioFormat)) return false;
    for (int channel = 0; channel < first.audioFormat.channelCount; ++channel)
        if (!m_buffers[channel].sameAudio(first.channelRevisionIDsByChannelNumber[channel],
                                          second.channelRevisionIDsByChannelNumber[channel]))
            return false;
    return true;
}

void AudioClip::optimizeBuffers(AudioClipRevisionID id) {
    std::lock_guard lock(m_lock);
    const auto& entries = m_revisions.at(id).state.channelRevisionIDsByChannelNumber;
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot)
        m_buffers[slot].optimize(entries[slot]);
}

void AudioClip::optimizeBuffersForEveryRevision() {
    std::lock_guard lock(m_lock);
    for (auto& buffer : m_buffers)
        buffer.optimizeAllRevisions();
}

// Samples

// An edit of every channel of a revision is all or nothing: should one channel fail (a full
// disk), the channels already changed get their block lists back, so no channel ends up longer.
class AudioClip::EditOfAllChannels {
public:
    // Makes each channel writable first and remembers its block list afterwards, so what is
    // restored belongs to the entry the edit will change and not to one on disk.
    EditOfAllChannels(AudioClip& clip, AudioClipRevisionID id, Int32 channelCount) : m_clip(clip) {
        for (int channel = 0; channel < channelCount; ++channel) {
            const BlockBufferRevisionID entry = clip.writableSlotRevision(id, channel);
            m_before.push_back({entry, clip.m_buffers[channel].stateForRevision(entry)});
        }
    }
    // Restores on every way out that did not reach keep(), including early returns and exceptions.
    // The revision may stay on its copied slot entries, which then hold the old audio again.
    ~EditOfAllChannels() {
        if (m_kept) return;
        for (size_t channel = 0; channel < m_before.size(); ++channel)
            m_clip.m_buffers[channel].restoreStateForRevision(m_before[channel].first,
                                                              std::move(m_before[channel].second));
    }
    EditOfAllChannels(const EditOfAllChannels&) = delete;
    EditOfAllChannels& operator=(const EditOfAllChannels&) = delete;

    // The entry that was made writable for this edit; edits must go through it so that the
    // rollback hits the same slot revision.
    BlockBufferRevisionID slot(int channel) const { return m_before[static_cast<size_t>(channel)].first; }
    void keep() { m_kept = true; }

private:
    // The object must not outlive the clip, nor the shared hold on m_editLock under which it was
    // made.
    AudioClip& m_clip;
    std::vector<std::pair<BlockBufferRevisionID, BlockBufferRevisionState>> m_before;
    bool m_kept = false;
};

// Covers a series of edits to one revision, where EditOfAllChannels covers a single one. It notes
// the block lists without copying any slot revision and opens a journal of the samples appended
// from now on.
AudioClip::WholeEdit::WholeEdit(AudioClip& clip, AudioClipRevisionID id) : m_clip(clip), m_id(id) {
    const AudioClipRevisionState record = clip.record(id).state;
    m_channels = std::clamp<Int32>(record.audioFormat.channelCount, 0, kAudioClipChannelSlots);
    for (int slot = 0; slot < m_channels; ++slot)
        m_before[slot] =
            clip.m_buffers[slot].stateForRevision(record.channelRevisionIDsByChannelNumber[slot]);
    // The journal that was open before is kept, so these objects can be nested and must end in
    // reverse order.
    m_outer = BlockBuffer::openAppendJournal(&m_journal);
}

// Puts the outer journal back first. A kept inner edit then hands its appends to the outer one, so
// that undoing the outer edit can give those samples back as well.
AudioClip::WholeEdit::~WholeEdit() {
    BlockBuffer::openAppendJournal(m_outer);
    if (!m_kept)
        giveBack();
    else if (m_outer)
        m_outer->appends.insert(m_outer->appends.end(), m_journal.appends.begin(), m_journal.appends.end());
}

// Restores the block lists before giving back the appended samples, so the revision no longer
// refers to those samples when they go.
void AudioClip::WholeEdit::giveBack() {
    {
        // The shared hold keeps save() from taking its snapshot while only some of the channels
        // are restored.
        std::shared_lock editing(m_clip.m_editLock);
        std::lock_guard lock(m_clip.m_lock);
        const auto& entries = m_clip.m_revisions.at(m_id).state.channelRevisionIDsByChannelNumber;
        std::array<bool, kAudioClipChannelSlots> changed{};
        // First only compares. If a changed slot is already on disk the function returns with
        // nothing restored and the journal unused, so the edit stays whole.
        for (int slot = 0; slot < m_channels; ++slot) {
            changed[slot] = m_clip.m_buffers[slot].stateForRevision(entries[slot]) != m_before[slot];
            // A save wrote the edit meanwhile: its samples are the document's now.
            if (changed[slot] && m_clip.isOnDisk_nolock(slot, entries[slot])) return;
        }
        // A slot moved to a copy meanwhile (copy-on-write) gets the old audio on that copy.
        for (int slot = 0; slot < m_channels; ++slot)
            if (changed[slot])
                m_clip.m_buffers[slot].restoreStateForRevision(entries[slot], std::move(m_before[slot]));
    }
    // Newest first, so an append is given back only after those that came later. The result is
    // ignored: samples that cannot be given back just stay in the file.
    for (auto append = m_journal.appends.rbegin(); append != m_journal.appends.rend(); ++append)
        (void)append->buffer->giveBackAppend(append->offset, append->count);
}

Int64 AudioClip::readSamplesFromChannel(AudioClipRevisionID id, int channel, Int64 offset, Int64 length,
                                        std::vector<float>& out) const {
    // Held across both the lookup and the read; without it a save could drop the slot revision
    // between the two.
    std::shared_lock reading(m_editLock);
    const BlockBufferRevisionID entry = slotRevision(id, channel);
    return m_buffers[channel].readData(entry, offset, length, out);
}

// Fits the chunk to the channel count and reads the same range from each channel. The count
// returned is that of channel 0, and 0 for a format without channels.
Int64 AudioClip::readSamples(AudioClipRevisionID id, Int64 offset, Int64 length, SampleChunk& out) const {
    std::shared_lock reading(m_editLock);
    const AudioClipRevisionState state = record(id).state;
    const Int32 channelCount = std::max<Int32>(state.audioFormat.channelCount, 0);
    if (out.size() != static_cast<size_t>(channelCount)) out.resize(static_cast<size_t>(channelCount));
    Int64 frames = 0;
    for (int channel = 0; channel < channelCount; ++channel) {
        const Int64 read = m_buffers[channel].readData(state.channelRevisionIDsByChannelNumber[channel],
                                                       offset, length, out[channel]);
        if (channel == 0) frames = read;
    }
    return frames;
}

// Changes one channel alone and has no rollback of its own; WholeEdit is the way to undo a series
// of such calls.
Optional<Int64> AudioClip::writeSamplesToChannel(AudioClipRevisionID id, int channel, Int64 offset,
                                                 const std::vector<float>& samples) {
    std::shared_lock editing(m_editLock);
    const BlockBufferRevisionID entry = writableSlotRevision(id, channel);
    return m_buffers[channel].writeData(entry, offset, samples);
}

Optional<Int64> AudioClip::writeSamples(AudioClipRevisionID id, Int64 offset, const SampleChunk& samples) {
    // One shared hold for all channels, so a save records the edit whole or not at all.
    std::shared_lock editing(m_editLock);
    // audioFormat() takes m_lock itself, so this method holds only m_editLock.
    const Int32 channelCount = audioFormat(id).channelCount;
    if (samples.size() != static_cast<size_t>(std::max<Int32>(channelCount, 0)))
        return PXO_ERROR(333, "channel count and data.size() size doesn't match!");
    Int64 written = 0;
    EditOfAllChannels edit(*this, id, channelCount);
    for (int channel = 0; channel < channelCount; ++channel) {
        written = m_buffers[channel].writeData(edit.slot(channel), offset, samples[channel]);
        // Returning without keep() undoes the channels already written. An optional holding 0 thus
        // means that nothing changed, while a wrong number of channels is an error.
        if (written == 0) return Int64{0};
    }
    edit.keep();
    return written;
}

// Lengthens this channel only; lengthInFrames() does not grow until the other channels in use are
// as long.
Int64 AudioClip::insertSamplesToChannel(AudioClipRevisionID id, int channel, Int64 offset,
                                        const std::vector<float>& samples) {
    std::shared_lock editing(m_editLock);
    const BlockBufferRevisionID entry = writableSlotRevision(id, channel);
    return m_buffers[channel].insertData(entry, offset, samples);
}

// Unlike writeSamples(), a chunk with the wrong number of channels gives 0 and a log entry, the
// same result as a failed insert.
Int64 AudioClip::insertSamples(AudioClipRevisionID id, Int64 offset, const SampleChunk& samples) {
    std::shared_lock editing(m_editLock);
    const Int32 channelCount = audioFormat(id).channelCount;
    if (samples.size() != static_cast<size_t>(std::max<Int32>(channelCount, 0))) {
        VESK_WARN("channel count and data size doesn't match!");
        return 0;
    }
    Int64 inserted = 0;
    EditOfAllChannels edit(*this, id, channelCount);
    for (int channel = 0; channel < channelCount; ++channel) {
        inserted = m_buffers[channel].insertData(edit.slot(channel), offset, samples[channel]);
        if (inserted == 0) {
            VESK_WARN("insertData failed to channel %i!", channel);
            return 0;
        }
    }
    edit.keep();
    return inserted;
}

Int64 AudioClip::deleteSamplesFromChannel(AudioClipRevisionID id, int channel, Int64 offset, Int64 length) {
    std::shared_lock editing(m_editLock);
    const BlockBufferRevisionID entry = writableSlotRevision(id, channel);
    return m_buffers[channel].deleteData(entry, offset, length);
}

// All channels lose the same range or none does. If channel 1 deletes nothing, channel 0 gets its
// block list back and the result is 0.
Int64 AudioClip::deleteSamples(AudioClipRevisionID id, Int64 offset, Int64 length) {
    std::shared_lock editing(m_editLock);
    const Int32 channelCount = audioFormat(id).channelCount;
    Int64 deleted = 0;
    EditOfAllChannels edit(*this, id, channelCount);
    for (int channel = 0; channel < channelCount; ++channel) {
        deleted = m_buffers[channel].deleteData(edit.slot(channel), offset, length);
        if (deleted == 0) {
            VESK_WARN("deleteData failed to channel %i!", channel);
            return 0;
        }
    }
    edit.keep();
    return deleted;
}

bool AudioClip::duplicateDataAndInsert(AudioClipRevisionID source, Int64 srcOffset, Int64 length,
                                       AudioClipRevisionID destination, Int64 dstOffset) {
    return duplicate(source, srcOffset, length, destination, dstOffset,
                     BlockBuffer::DuplicateOperation::Insert);
}

bool AudioClip::duplicateDataAndOverwrite(AudioClipRevisionID source, Int64 srcOffset, Int64 length,
                                          AudioClipRevisionID destination, Int64 dstOffset) {
    return duplicate(source, srcOffset, length, destination, dstOffset,
                     BlockBuffer::DuplicateOperation::Overwrite);
}

// Shared by the insert and overwrite variants. Formats must agree because channels are paired by
// number and no samples are converted.
bool AudioClip::duplicate(AudioClipRevisionID source, Int64 srcOffset, Int64 length,
                          AudioClipRevisionID destination, Int64 dstOffset,
                          BlockBuffer::DuplicateOperation op) {
    std::shared_lock editing(m_editLock);
    const AudioClipRevisionState from = record(source).state;
    const AudioClipRevisionState to = record(destination).state;
    // Float comparison on purpose: a NaN rate never matches.
    if (from.audioFormat.bytePerSample != to.audioFormat.bytePerSample ||
        from.audioFormat.channelCount != to.audioFormat.channelCount ||
        !(from.audioFormat.sampleRate == to.audioFormat.sampleRate))
        return false;
    // The sources are read before the destination can move to copies: both may be one revision.
    std::array<BlockBufferRevisionID, kAudioClipChannelSlots> sourceEntries{};
    for (int channel = 0; channel < from.audioFormat.channelCount; ++channel)
        sourceEntries[channel] = slotRevision(source, channel);
    // If source and destination are one revision on disk, this moves the destination to copies
    // while sourceEntries still name the old slot revisions. Those are only queued for removal,
    // and the shared hold on m_editLock keeps them alive until the end.
    EditOfAllChannels edit(*this, destination, from.audioFormat.channelCount);
    for (int channel = 0; channel < from.audioFormat.channelCount; ++channel)
        if (!m_buffers[channel].duplicateData(sourceEntries[channel], srcOffset, length, edit.slot(channel),
                                              dstOffset, op))
            return false;
    // Reached only when every channel succeeded; a failure on channel 1 has already left the loop
    // and given channel 0 its old block list back.
    edit.keep();
    return true;
}

} // namespace vesk
