// Revisions of the older document: saving, switching, undo and redo, the history line, the audio
// checksum, and reading the active revision's samples and markers.
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace v1_vesk {

namespace {

// Float to unsigned 64 bits, truncating toward zero and saturating where the value has no
// unsigned 64-bit form (negative, too large, not a number).
uint64_t saturatingToUnsigned(float value) {
    // Written as a negated comparison so that a value that is not a number, for which every
    // comparison is false, also ends up as 0.
    if (!(value > 0)) return 0;
    // This limit is 2 to the power 64, the first float too large for the type. Converting it or
    // anything above would be undefined behaviour, hence the test before the cast.
    if (value >= 18446744073709551616.0f) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

} // namespace

// Sums channel count, length, sample rate and all block offsets, then mixes in the first block's
// offset. One channel with blocks at 0 and 4096, 48000 Hz and 8192 frames gives 4096 + 48000 =
// 52096, then 1 + 8192 + 52096 = 60289, and XOR with 0 leaves 60289. Markers and metadata take no
// part, so a revision that changes only those counts as unchanged audio.
uint64_t calculateChecksumForWaveDocumentRevision(const WaveDocumentRevision& revision) {
    const auto& state = revision.state;
    const Int32 channels = std::clamp(state.format.channelCount, 0, kChannelSlots);
    uint64_t offsets = 0;
    for (Int32 i = 0; i < channels; ++i)
        for (const auto& block : state.channels[static_cast<size_t>(i)].blocks)
            offsets += static_cast<uint64_t>(block.fileOffset);
    const uint64_t rated = saturatingToUnsigned(static_cast<float>(offsets) + state.format.sampleRate);
    const uint64_t total = static_cast<uint64_t>(static_cast<Int64>(state.format.channelCount)) +
                           static_cast<uint64_t>(state.lengthInFrames) + rated;
    const auto& first = state.channels[0].blocks;
    return total ^ (first.empty() ? 0 : static_cast<uint64_t>(first.front().fileOffset));
}

// Records the clip's present state as a new revision after the active one, makes it active and
// returns its id, or -1 if nothing was recorded. It changes memory only; v1_save writes the
// revisions to disk.
Int32 WaveDocument::saveRevision(const std::string& label) {
    if (!m_audioClip) {
        VESK_WARN("no audio clip to record a revision of");
        return -1;
    }
    // The counter holds the last id issued and is raised before use, so it must stop short of the
    // type's maximum to avoid signed overflow.
    if (m_nextRevisionUID >= std::numeric_limits<Int32>::max()) {
        VESK_WARN("no revision id left");
        return -1;
    }
    const AudioClipState clipState = m_audioClip->state();
    WaveDocumentRevision revision;
    revision.state.channels = clipState.channels;
    revision.state.format = clipState.format;
    revision.state.lengthInFrames = m_audioClip->lengthInFrames();
    revision.state.markers = m_markers;
    revision.state.metadata = m_metadata;

    revision.UID = ++m_nextRevisionUID;
    revision.previousRevisionUID = m_activeRevisionUID;
    revision.nextRevisionUID = -1;
    const uint64_t newSum = calculateChecksumForWaveDocumentRevision(revision);
    // The comparison needs the revision that was active until now, so it is made before
    // m_activeRevisionUID moves. With no active revision the audio counts as changed.
    const auto active = m_revisions.find(m_activeRevisionUID);
    const bool audioChanged =
        active == m_revisions.end() || calculateChecksumForWaveDocumentRevision(active->second) != newSum;
    revision.label = label.empty() ? "Revision " + std::to_string(revision.UID) : label;

    // Both ids are copied out first because the revision is moved into the map on the next step.
    const Int32 id = revision.UID;
    const Int32 previous = revision.previousRevisionUID;
    m_revisions.insert_or_assign(id, std::move(revision));
    m_activeRevisionUID = id;
    if (previous >= 0) {
        // Overwrites any earlier forward link. With 0, 1 and 2 saved and an undo back to 1, saving
        // 3 makes 1 point to 3: redo can no longer reach 2, though 2 stays in the map.
        if (auto it = m_revisions.find(previous); it != m_revisions.end()) it->second.nextRevisionUID = id;
    }
    performEventCallback(m_onRevisionChanged, audioChanged);
    return id;
}

// Puts a recorded state back into the clip, markers and metadata, and makes that revision active.
// An unknown id changes nothing. Undo, redo, loading, creating and a failed import all come
// through here. Restoring the revision that is already active is allowed, and discards clip
// changes made since it was recorded.
void WaveDocument::restoreRevision(Int32 id) {
    const auto target = m_revisions.find(id);
    if (target == m_revisions.end() || !m_audioClip) {
        VESK_WARN("there is no revision %d to restore", id);
        return;
    }
    const WaveDocumentRevision& revision = target->second;
    const uint64_t targetSum = calculateChecksumForWaveDocumentRevision(revision);
    const auto active = m_revisions.find(m_activeRevisionUID);
    const bool audioChanged =
        active == m_revisions.end() || calculateChecksumForWaveDocumentRevision(active->second) != targetSum;
    const AudioFormat clipFormat = m_audioClip->audioFormat();
    const AudioFormat& format = revision.state.format;
    // Compared with the clip rather than the active revision, and needed beside the checksum,
    // which does not cover the bytes per sample.
    const bool formatChanged = format.sampleRate != clipFormat.sampleRate ||
                               format.channelCount != clipFormat.channelCount ||
                               format.bytePerSample != clipFormat.bytePerSample;

    bool stoppedPlayback = false;
    Int64 positionInFrames = 0;
    double positionInSeconds = 0;
    if (m_transport->transportState() == WaveDocumentTransport::State::Playing &&
        (audioChanged || formatChanged)) {
        // Both positions have to be read before the transport stops and the clip gets its new
        // state.
        positionInFrames = m_transport->playbackPositionInFrames();
        positionInSeconds = m_transport->playbackPositionInSeconds();
        m_transport->stop();
        stoppedPlayback = true;
    }
    if (audioChanged || formatChanged) {
        destroyPlaybackDeviceAndPlayer();
        destroyRecordingDeviceAndRecorder();
    }
    m_audioClip->setState(revision.state.clipState());
    m_activeRevisionUID = revision.UID;
    m_markers = revision.state.markers;
    m_metadata = revision.state.metadata;
    // Playback resumes from the time in seconds because the sample rate may differ: frame 96000 at
    // 48000 Hz is 2.0 seconds, which is frame 88200 at 44100 Hz.
    if (stoppedPlayback && positionInFrames < lengthInFrames())
        m_transport->playFromSampleOffset(
            static_cast<Int64>(positionInSeconds * m_audioClip->audioFormat().sampleRate));
    performEventCallback(m_onRevisionChanged, audioChanged);
}

WaveDocumentRevision WaveDocument::activeDocumentRevision() const {
    return documentRevisionByID(m_activeRevisionUID);
}

WaveDocumentRevision WaveDocument::documentRevisionByID(Int32 id) const {
    // An unknown id throws std::out_of_range, and so does activeDocumentRevision when no revision
    // is active.
    return m_revisions.at(id);
}

std::vector<WaveDocumentRevision> WaveDocument::allDocumentRevisions() const {
    std::vector<WaveDocumentRevision> revisions;
    revisions.reserve(m_revisions.size());
    for (const auto& [id, revision] : m_revisions)
        revisions.push_back(revision);
    return revisions;
}

// Follows the next links from the active revision to the newest, then the previous links back to
// the oldest, and reverses the result so the oldest comes first. If 3 was saved after an undo from
// 2 to 1, the line is 0, 1, 3 and leaves 2 out.
std::vector<WaveDocumentRevision> WaveDocument::documentRevisionsInUndoChain() const {
    std::vector<WaveDocumentRevision> chain;
    const auto active = m_revisions.find(m_activeRevisionUID);
    if (active == m_revisions.end()) return chain;
    // A stored history may link in a circle or to nothing: the walk stops at a repeat or a gap.
    std::set<Int32> seen{active->first};
    const WaveDocumentRevision* current = &active->second;
    for (;;) {
        const auto next = m_revisions.find(current->nextRevisionUID);
        if (current->nextRevisionUID == -1 || next == m_revisions.end() || !seen.insert(next->first).second)
            break;
        current = &next->second;
    }
    chain.push_back(*current);
    // Starts the set afresh, since the way back passes through the revisions already met on the
    // way forward and would otherwise stop at once.
    seen = {current->UID};
    for (;;) {
        const auto previous = m_revisions.find(current->previousRevisionUID);
        if (current->previousRevisionUID == -1 || previous == m_revisions.end() ||
            !seen.insert(previous->first).second)
            break;
        current = &previous->second;
        chain.push_back(*current);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

bool WaveDocument::canUndo() const {
    const auto active = m_revisions.find(m_activeRevisionUID);
    return active != m_revisions.end() && active->second.previousRevisionUID >= 0 &&
           m_revisions.contains(active->second.previousRevisionUID);
}

bool WaveDocument::canRedo() const {
    const auto active = m_revisions.find(m_activeRevisionUID);
    return active != m_revisions.end() && active->second.nextRevisionUID != -1 &&
           m_revisions.contains(active->second.nextRevisionUID);
}

void WaveDocument::undo() {
    if (!canUndo()) {
        VESK_WARN("can't undo!");
        return;
    }
    restoreRevision(m_revisions.at(m_activeRevisionUID).previousRevisionUID);
}

void WaveDocument::redo() {
    if (!canRedo()) {
        VESK_WARN("can't redo!");
        return;
    }
    restoreRevision(m_revisions.at(m_activeRevisionUID).nextRevisionUID);
}

// Undo takes back the active revision, so its own label is shown; redoLabel takes the label of the
// revision that would be entered.
std::string WaveDocument::undoLabel() const {
    return canUndo() ? m_revisions.at(m_activeRevisionUID).label : std::string();
}

std::string WaveDocument::redoLabel() const {
    return canRedo() ? m_revisions.at(m_revisions.at(m_activeRevisionUID).nextRevisionUID).label
                     : std::string();
}

Int64 WaveDocument::lengthInFrames() const {
    return m_audioClip ? m_audioClip->lengthInFrames() : 0;
}

double WaveDocument::lengthInSeconds() const {
    return m_audioClip ? m_audioClip->lengthInSeconds() : 0.0;
}

// Returns the frame count of the first channel. With 1000 frames in the channel, start 900 and
// count 200, the test 200 <= 100 fails and the list is emptied; comparing with length - start also
// avoids overflow in start + count.
Int64 WaveDocument::readSamples(Int64 start, Int64 count, SampleChunk& outData) const {
    if (count < 1 || !m_audioClip) {
        outData.clear();
        return 0;
    }
    const Int32 channels = std::clamp(m_audioClip->audioFormat().channelCount, 0, kChannelSlots);
    outData.resize(static_cast<size_t>(channels));
    for (Int32 i = 0; i < channels; ++i) {
        std::vector<float>& samples = outData[static_cast<size_t>(i)];
        const Int64 length = m_audioClip->lengthOfChannelInSamples(i);
        // All or nothing: a range past the channel's end reads nothing, so nothing is allocated.
        if (start >= 0 && start < length && count <= length - start) {
            samples.resize(static_cast<size_t>(count)); // no work when the size is the last read's
            samples.resize(
                static_cast<size_t>(m_audioClip->readSamplesFromChannel(i, start, count, samples.data())));
        } else {
            samples.clear();
        }
    }
    return outData.empty() ? 0 : static_cast<Int64>(outData[0].size());
}

std::vector<Marker> WaveDocument::markers() const {
    std::vector<Marker> sorted = m_markers;
    // Sorts a copy, so m_markers keeps its stored order, and markers at the same location stay in
    // the order they were added to the list.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Marker& a, const Marker& b) { return a.location < b.location; });
    return sorted;
}

} // namespace v1_vesk
