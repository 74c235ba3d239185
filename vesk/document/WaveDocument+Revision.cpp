// Editing sessions, undo and redo, and the history queries.
#include "vesk/document/WaveDocument.h"

#include "vesk/foundation/Log.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/storage/PlistFields.h"

#include <algorithm>
#include <set>

namespace vesk {

namespace {

// Ids above what a bundle stores would make the next save unreadable, so the edit goes instead.
pxo::Error historyFullError() {
    return PXO_ERROR(10, "The document's revision ids have reached the largest one a bundle stores")
        .because(pxo::Cause::File,
                 "The document's history has used every revision number Morva can save, so it cannot "
                 "take another edit. The document is as it was.",
                 "Save it as a sound file with Save As\u2026 and open that file to go on editing.");
}

} // namespace

// The audio is looked up by the clip revision the document revision names, not by the document
// revision's own id, so revisions that share audio ask for the same checksum. A clip that no
// longer exists gives 0.
Int64 calculateChecksumForWaveDocumentRevision(const WaveDocumentRevision& revision,
                                               std::weak_ptr<AudioClip> clip) {
    const auto audioClip = clip.lock();
    return audioClip ? audioClip->checkSumForRevision(revision.state.audioClipRevisionID) : 0;
}

// Opens a session as a new record based on a read-only stem. The stem is not linked forward here.
// finishEditingSession does that, so a session that is discarded leaves the stem's redo link as it
// was.
Result<WaveDocumentRevisionID> WaveDocument::beginEditingSession(WaveDocumentRevisionID stem,
                                                                 const std::string& label,
                                                                 bool allocateNewAudioClipRevision,
                                                                 const std::string& writer) {
    WaveDocumentRevisionID id;
    {
        std::unique_lock lock(m_lock);
        const WaveDocumentRevision& stemRecord = revision_nolock(stem);
        if (!stemRecord.readonly) {
            // Copied before the unlock, because stemRecord refers into m_revisions and that entry
            // may change once the lock is released.
            const std::string openedBy = stemRecord.writer;
            lock.unlock();
            return postError(
                PXO_ERROR(6, "A revision must be read only to base an editing session on it! This "
                             "revision has been marked readwrite by:" +
                                 openedBy));
        }
        // Both limits are checked before an id is taken, so a refusal leaves the history and its
        // counter untouched. The largest storable id may itself be used: were it 100, a next id of
        // 100 would pass and 101 would be refused.
        if (m_nextRevisionID > storage::kLargestStoredRevisionID ||
            (allocateNewAudioClipRevision && !m_audioClip->canAllocateStoredRevision())) {
            lock.unlock();
            return postError(historyFullError());
        }
        WaveDocumentRevision session;
        session.UID = m_nextRevisionID;
        session.previousRevisionUID = stem;
        session.writer = writer;
        session.label = label;
        session.state = stemRecord.state;
        // The clip never calls back into the document, so asking it under our lock is safe.
        if (allocateNewAudioClipRevision)
            session.state.audioClipRevisionID =
                m_audioClip->allocateNewRevision(stemRecord.state.audioClipRevisionID);
        id = session.UID;
        // Discarding a session does not lower this counter, so its id is not handed out again to a
        // later session.
        ++m_nextRevisionID;
        m_revisions.emplace(id, std::move(session));
    }
    // Sent once the block above has released m_lock and stored the record, so a handler can look
    // up the new id.
    dispatchEvent(EventTypeDocRevIDDocRevIDBool::DidBeginEditingSession, id, stem,
                  allocateNewAudioClipRevision);
    return id;
}

// Makes the session read-only and links it from its stem under the lock, then works out whether
// the audio changed. Playback and recording devices are rebuilt only in that case, so an edit that
// leaves the audio alone does not interrupt a running transport.
Result<WaveDocumentRevisionID> WaveDocument::finishEditingSession(WaveDocumentRevisionID revision,
                                                                  const std::string& label) {
    WaveDocumentRevisionID previous;
    AudioClipRevisionID audio;
    std::optional<AudioClipRevisionID> previousAudio;
    {
        std::unique_lock lock(m_lock);
        auto& record = m_revisions.at(revision);
        if (record.readonly) {
            lock.unlock();
            return postError(PXO_ERROR(8, "The editing session needs to be read-write to finish it!"));
        }
        previous = record.previousRevisionUID;
        // An id other than none must be in the map, since at() throws for a missing one. The
        // lookup comes before the record is changed, so a throw leaves the session open.
        WaveDocumentRevision* stem = previous.isNone() ? nullptr : &m_revisions.at(previous);
        record.readonly = true;
        if (!label.empty()) record.label = label;
        audio = record.state.audioClipRevisionID;
        if (stem) {
            // This overwrites any earlier redo link. If sessions 2 and 3 are both based on 1 and
            // finish in that order, 1 leads forward to 3, while 2 stays in the map and still names
            // 1 as its predecessor.
            stem->nextRevisionUID = revision;
            previousAudio = stem->state.audioClipRevisionID;
        }
    }

    // A revision without a predecessor (only from a damaged bundle) has nothing to compare with:
    // its audio counts as changed.
    const bool audioChanged = !previousAudio || !m_audioClip->sameAudio(audio, *previousAudio);
    if (audioChanged) {
        const bool wasPlaying = m_transport->state() == TransportState::Playing;
        Int64 frames = 0;
        double seconds = 0;
        // The position is read while the transport still plays. The frame decides whether there is
        // anything left to play, the seconds where to start.
        if (wasPlaying) {
            frames = cursorPositionInFrames(revision);
            seconds = cursorPositionInSeconds(revision);
            (void)m_transport->pause();
        }
        // Whatever ran, the next run must be built on the new audio.
        destroyPlaybackDeviceAndPlayer();
        destroyRecordingDeviceAndRecorder();
        // If the cursor stood at frame 90,000 and the finished revision has 80,000, playback stays
        // stopped.
        if (wasPlaying && frames < lengthInFrames(revision))
            (void)m_transport->playFromSampleOffset(revision, convertFromSecondsToFrames(revision, seconds));
    }
    dispatchEvent(EventTypeDocRevIDDocRevIDBool::DidFinishEditingSession, revision, previous, audioChanged);
    return revision;
}

// Drops an open session and returns its predecessor, so the caller has a revision to go on with. A
// finished revision is refused, since its stem links forward to it.
Result<WaveDocumentRevisionID> WaveDocument::discardEditingSession(WaveDocumentRevisionID revision) {
    WaveDocumentRevisionID previous;
    {
        std::unique_lock lock(m_lock);
        const auto& record = m_revisions.at(revision);
        if (record.readonly) {
            lock.unlock();
            return postError(PXO_ERROR(7, "A read only revision can not be discarded!"));
        }
        // Both ids are copied out, because `record` no longer exists after the erase below.
        previous = record.previousRevisionUID;
        const auto audio = record.state.audioClipRevisionID;
        // A session begun without a new clip revision shares its stem's, which must stay; so does
        // any clip revision another revision names (a loaded history may share one oddly).
        const bool ownsAudio = std::none_of(m_revisions.begin(), m_revisions.end(), [&](const auto& entry) {
            return entry.first != revision && entry.second.state.audioClipRevisionID == audio;
        });
        // If stem 4 and session 5 both name audio 2, the search finds the stem and audio 2 stays.
        // If session 5 alone names audio 3, audio 3 is discarded with it.
        if (ownsAudio) m_audioClip->discardRevision(audio);
        m_revisions.erase(revision);
    }
    dispatchEvent(EventTypeDocRevIDDocRevIDBool::DidDiscardEditingSession, revision, previous, true);
    return previous;
}

// Leaves `revision` as the only one in the history, with nothing to undo or redo.
status WaveDocument::startHistoryAt(WaveDocumentRevisionID revision) {
    std::unique_lock lock(m_lock);
    auto& first = m_revisions.at(revision);
    // The search includes `revision` itself, so a session that is still open cannot become the new
    // start either.
    const bool sessionOpen = std::any_of(m_revisions.begin(), m_revisions.end(),
                                         [](const auto& entry) { return !entry.second.readonly; });
    if (sessionOpen) {
        lock.unlock();
        return postError(PXO_ERROR(9, "The history can not start anew while an editing session is open!"));
    }
    const auto audio = first.state.audioClipRevisionID;
    // A set, because several dropped revisions may name the same clip revision, which is to be
    // discarded once. With 1 and 2 on audio 1, and 3 and 4 on audio 2, keeping 4 drops three
    // revisions but discards only audio 1.
    std::set<AudioClipRevisionID> droppedAudio;
    const auto dropped = std::erase_if(m_revisions, [&](const auto& entry) {
        if (entry.first == revision) return false;
        if (entry.second.state.audioClipRevisionID != audio)
            droppedAudio.insert(entry.second.state.audioClipRevisionID);
        return true;
    });
    for (const auto& clipRevision : droppedAudio)
        m_audioClip->discardRevision(clipRevision);
    // Both links may name revisions that were just erased. `first` is still valid here, since
    // erasing other entries of a map does not disturb the kept one.
    first.previousRevisionUID = WaveDocumentRevisionID();
    first.nextRevisionUID = WaveDocumentRevisionID();
    // The earlier source may have been one of the dropped revisions.
    m_playbackSourceRevision = revision;
    // The bundle's history still holds what went.
    if (dropped > 0) m_revisionCountAtSave = 0;
    return true;
}

bool WaveDocument::canUndo(WaveDocumentRevisionID revision) const {
    return !documentRevisionByID(revision).previousRevisionUID.isNone();
}

bool WaveDocument::canRedo(WaveDocumentRevisionID revision) const {
    return !documentRevisionByID(revision).nextRevisionUID.isNone();
}

// Only answers which revision comes before; the history is not changed. With nothing to undo it
// returns the id it was given, so a caller can tell by comparing the two.
WaveDocumentRevisionID WaveDocument::undo(WaveDocumentRevisionID revision) const {
    if (canUndo(revision)) return documentRevisionByID(revision).previousRevisionUID;
    VESK_WARN("can't undo!");
    return revision;
}

WaveDocumentRevisionID WaveDocument::redo(WaveDocumentRevisionID revision) const {
    if (canRedo(revision)) return documentRevisionByID(revision).nextRevisionUID;
    VESK_WARN("can't redo!");
    return revision;
}

// An edit's label sits on the revision it produced. If 2 was made from 1 as "Fade", undoLabel(2)
// and redoLabel(1) both give "Fade".
std::string WaveDocument::undoLabel(WaveDocumentRevisionID revision) const {
    std::lock_guard lock(m_lock);
    const auto& record = revision_nolock(revision);
    return record.previousRevisionUID.isNone() ? std::string() : record.label;
}

std::string WaveDocument::redoLabel(WaveDocumentRevisionID revision) const {
    std::lock_guard lock(m_lock);
    const auto next = revision_nolock(revision).nextRevisionUID;
    return next.isNone() ? std::string() : revision_nolock(next).label;
}

// Returns copies made under the lock, so the caller can read them without it but does not see
// later changes.
std::vector<WaveDocumentRevision> WaveDocument::allDocumentRevisions() const {
    std::lock_guard lock(m_lock);
    std::vector<WaveDocumentRevision> revisions;
    revisions.reserve(m_revisions.size());
    for (const auto& [id, record] : m_revisions)
        revisions.push_back(record);
    return revisions;
}

// Walks forward to the last redo step, then back along the predecessors, and returns the line
// oldest first. If 2 and 3 both come from 1 and 1 leads forward to 3, asking for 1 gives 1, 3 and
// asking for 2 gives 1, 2.
std::vector<WaveDocumentRevision>
WaveDocument::documentRevisionsInUndoChain(WaveDocumentRevisionID revision) const {
    std::lock_guard lock(m_lock);
    // Links come from loaded files too: a link to a missing revision ends the walk, and a
    // revision met twice (a loop) ends it as well.
    std::set<WaveDocumentRevisionID> seen;
    const WaveDocumentRevision* end = &revision_nolock(revision);
    seen.insert(end->UID);
    for (;;) {
        auto next = m_revisions.find(end->nextRevisionUID);
        if (next == m_revisions.end() || !seen.insert(next->first).second) break;
        end = &next->second;
    }
    std::vector<WaveDocumentRevision> chain{*end};
    // Started afresh, because the walk back passes through the revisions the walk forward has
    // already recorded.
    seen = {end->UID};
    for (;;) {
        auto previous = m_revisions.find(chain.back().previousRevisionUID);
        if (previous == m_revisions.end() || !seen.insert(previous->first).second) break;
        chain.push_back(previous->second);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// A revision missing from the history counts as changed, since there is nothing to compare. Equal
// ids are answered before the lookup, so a missing id compared with itself gives false.
bool WaveDocument::didAudioDataChangeBetweenRevisions(WaveDocumentRevisionID a,
                                                      WaveDocumentRevisionID b) const {
    if (a == b) return false;
    AudioClipRevisionID audioA, audioB;
    {
        std::lock_guard lock(m_lock);
        auto foundA = m_revisions.find(a);
        auto foundB = m_revisions.find(b);
        if (foundA == m_revisions.end() || foundB == m_revisions.end()) return true;
        audioA = foundA->second.state.audioClipRevisionID;
        audioB = foundB->second.state.audioClipRevisionID;
    }
    return !m_audioClip->sameAudio(audioA, audioB);
}

} // namespace vesk
