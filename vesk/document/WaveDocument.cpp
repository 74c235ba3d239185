/*
 * Keeps the document's revisions in memory and answers questions about them, their audio, the
 * cursor and the playback source. A query goes from a document revision id to the clip revision id
 * in its state, and the clip then gives the format or length, so adoptClipAndHistory() has to
 * supply a clip first. m_lock guards the revision records and is released before the transport is
 * called or an error is posted. Marker changes pass through editMarkers(), which checks and edits
 * a record under one hold of that lock.
 */
#include "vesk/document/WaveDocument.h"

#include "vesk/document/DeviceTransport.h"
#include "vesk/document/MarkerIDIssuer.h"
#include "vesk/document/WaveDocument+Operations.h"

#include "vesk/foundation/Log.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Stable, so markers at the same location keep their order: ids 3 and 1, both at frame 500, stay 3
// then 1.
void sortByLocation(std::vector<Marker>& markers) {
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.location < b.location; });
}

// A marker edit that keeps, in their order, the markers whose id is not listed.
std::function<std::optional<pxo::Error>(std::vector<Marker>&)> eraseMarkers(std::vector<Int64> ids) {
    // The closure owns its id list, so it does not depend on the caller's. Ids that match no
    // marker are passed over, so removing an unknown id succeeds and changes nothing.
    return [ids = std::move(ids)](std::vector<Marker>& markers) {
        std::erase_if(markers, [&](const Marker& marker) {
            return std::find(ids.begin(), ids.end(), marker.ID) != ids.end();
        });
        return std::optional<pxo::Error>();
    };
}

} // namespace

Int64 newMarkerID(const std::vector<Marker>& markers) {
    return MarkerIDIssuer(markers).issue();
}

// The transport is set from the start, and setTransport() puts a DeviceTransport in place of null,
// so the other methods call through m_transport without a check.
WaveDocument::WaveDocument() : m_transport(std::make_unique<DeviceTransport>(*this)) {
    initEventMaps();
}

WaveDocument::~WaveDocument() {
    utils::log::log("WaveDocument::~WaveDocument() called");
    // Done here, while the document's members still exist: the default transport holds a reference
    // to this document, and members are destroyed only after this body ends.
    m_transport->destroyPlaybackDeviceAndPlayer();
    m_transport->destroyRecordingDeviceAndRecorder();
}

// Replaces the whole history. The next id ends one above the highest adopted: ids 0, 4 and 7 give
// 8, and a new document holding only revision 0 gives 1. Of two entries with the same id, the
// later one stays.
void WaveDocument::adoptClipAndHistory(std::shared_ptr<AudioClip> clip,
                                       std::vector<WaveDocumentRevision> revisions,
                                       WaveDocumentRevisionID savedRevision) {
    std::lock_guard lock(m_lock);
    m_audioClip = std::move(clip);
    m_revisions.clear();
    m_nextRevisionID = 1;
    for (auto& revision : revisions) {
        m_nextRevisionID = std::max(m_nextRevisionID, revision.UID.value + 1);
        // Copied out first, so the key does not refer into the record being moved.
        const auto id = revision.UID;
        m_revisions.insert_or_assign(id, std::move(revision));
    }
    m_savedRevision = savedRevision;
    m_playbackSourceRevision = savedRevision;
    // Counted from the map rather than the list, so duplicate ids count once and
    // changedSinceSave() is false right after adopting.
    m_revisionCountAtSave = static_cast<Int64>(m_revisions.size());
}

void WaveDocument::setTransport(std::unique_ptr<WaveDocumentTransport> transport) {
    m_transport = transport ? std::move(transport) : std::make_unique<DeviceTransport>(*this);
}

TransportState WaveDocument::transportState() const {
    return m_transport->state();
}

// --- Revisions and queries

const WaveDocumentRevision& WaveDocument::revision_nolock(WaveDocumentRevisionID revision) const {
    // The caller holds m_lock. An unknown id throws std::out_of_range, so callers that are unsure
    // ask hasDocumentRevision() first.
    return m_revisions.at(revision);
}

bool WaveDocument::hasDocumentRevision(WaveDocumentRevisionID revision) const {
    std::lock_guard lock(m_lock);
    return m_revisions.contains(revision);
}

const WaveDocumentRevision& WaveDocument::documentRevisionByID(WaveDocumentRevisionID revision) const {
    std::lock_guard lock(m_lock);
    return revision_nolock(revision);
}

const WaveDocumentState& WaveDocument::documentStateByID(WaveDocumentRevisionID revision) const {
    return documentRevisionByID(revision).state;
}

WaveDocumentState& WaveDocument::mutableDocumentStateByID(WaveDocumentRevisionID revision) {
    std::lock_guard lock(m_lock);
    return m_revisions.at(revision).state;
}

const std::vector<Marker>& WaveDocument::markers(WaveDocumentRevisionID revision) const {
    return documentStateByID(revision).markers;
}

AudioClipRevisionID
WaveDocument::audioClipRevisionIDByDocumentRevisionID(WaveDocumentRevisionID revision) const {
    std::lock_guard lock(m_lock);
    return revision_nolock(revision).state.audioClipRevisionID;
}

// The format of the audio itself. Its sample rate, not that of the playback format, is the one
// used to convert between frames and seconds.
AudioFormat WaveDocument::clipFormat(WaveDocumentRevisionID revision) const {
    return m_audioClip->audioFormat(audioClipRevisionIDByDocumentRevisionID(revision));
}

Int64 WaveDocument::lengthInFrames(WaveDocumentRevisionID revision) const {
    return m_audioClip->lengthInFrames(audioClipRevisionIDByDocumentRevisionID(revision));
}

double WaveDocument::lengthInSeconds(WaveDocumentRevisionID revision) const {
    return convertFromFramesToSeconds(revision, lengthInFrames(revision));
}

double WaveDocument::convertFromFramesToSeconds(WaveDocumentRevisionID revision, Int64 frames) const {
    return static_cast<double>(frames) / static_cast<double>(clipFormat(revision).sampleRate);
}

Int64 WaveDocument::convertFromSecondsToFrames(WaveDocumentRevisionID revision, double seconds) const {
    const double frames = seconds * static_cast<double>(clipFormat(revision).sampleRate);
    // Truncation toward zero; a product outside the 64-bit range (or not a number) would be
    // undefined to convert, so it is pinned to the nearest representable end instead.
    if (std::isnan(frames)) return 0;
    // The bound is 2^63, one more than the largest Int64, which a double cannot hold exactly.
    // Hence >= and not >: 2^63 itself already does not fit.
    if (frames >= 9.2233720368547758e18) return std::numeric_limits<Int64>::max();
    if (frames <= -9.2233720368547758e18) return std::numeric_limits<Int64>::min();
    return static_cast<Int64>(frames);
}

// --- Cursor

Int64 WaveDocument::cursorPositionInFrames(WaveDocumentRevisionID revision) const {
    // One cursor serves all revisions, so it may lie past the end of this one. It is clamped on
    // reading and the stored value is left alone: a cursor at 48000 reads as 30000 in a revision
    // of 30000 frames.
    return std::clamp<Int64>(m_cursor.load(), 0, lengthInFrames(revision));
}

double WaveDocument::cursorPositionInSeconds(WaveDocumentRevisionID revision) const {
    return convertFromFramesToSeconds(revision, cursorPositionInFrames(revision));
}

status WaveDocument::setCursorPositionInFrames(WaveDocumentRevisionID revision, Int64 frames) {
    const Int64 position = std::clamp<Int64>(frames, 0, lengthInFrames(revision));
    // Stored before the transport is asked to move, so a read of the cursor during the move gives
    // the target. If the move fails, this position stays and no cursor event is sent.
    m_cursor = position;
    if (m_transport->state() != TransportState::Idle) {
        auto moved = m_transport->repositionRun(playbackSourceRevision(), position);
        if (!moved) return postError(moved.error());
    }
    // Stored again, so that a value written while the run was being moved does not outlast it and
    // the cursor is set to what the event reports.
    m_cursor = position;
    dispatchEvent(EventTypeInt64::DidChangeCursorPosition, position);
    return true;
}

// Goes by the number of revisions: 3 at the save and 4 now means changed. An edit inside an
// existing record does not alter the count.
bool WaveDocument::changedSinceSave() const {
    std::lock_guard lock(m_lock);
    return static_cast<Int64>(m_revisions.size()) != m_revisionCountAtSave;
}

// Not necessarily the first revision made: a full save records the revision it was given as the
// initial one, and opening the bundle again starts there.
WaveDocumentRevisionID WaveDocument::initialDocumentRevisionID() const {
    std::lock_guard lock(m_lock);
    return m_savedRevision;
}

std::vector<AudioFileType> WaveDocument::supportedImportAudioFileTypes() {
    return {AudioFileTypeMP3,          AudioFileTypeM4A,         AudioFileTypeMP4,      AudioFileTypeWAV,
            AudioFileTypeCAF,          AudioFileTypeAIFF,        AudioFileTypeOGG,      AudioFileTypeFLAC,
            AudioFileTypeWaveDocument, AudioFileTypeNorvan2File, AudioFileTypeMorvaFile};
}

// Built from the type list, so a type added there brings its extensions along.
std::vector<std::string> WaveDocument::supportedImportAudioFileExtensions() {
    std::vector<std::string> extensions;
    for (const auto type : supportedImportAudioFileTypes())
        for (const auto& extension : AudioFileTypeExtensions(type))
            extensions.push_back(extension.string());
    extensions.push_back("aifc"); // read as AIFF, never written
    return extensions;
}

// --- Playback format and source

status WaveDocument::setPlaybackFormat(WaveDocumentRevisionID revision, AudioFormat format) {
    // Checked before the transport is touched, so a refused call does not interrupt playback.
    if (auto refused = refusalOfReadOnly(revision, operations::kReadOnlyRevisionMessage)) return *refused;
    (void)m_transport->stop();
    // The player goes before the format changes, so none made for the old format is kept. m_lock
    // is taken only afterwards, which leaves the transport free to query the document during these
    // calls.
    destroyPlaybackDeviceAndPlayer();
    std::lock_guard lock(m_lock);
    m_revisions.at(revision).state.playbackFormat = format;
    return true;
}

// Rate and channels come from the audio and only the sample size from the playback format: audio
// of 48000 Hz, 2 channels and 4 bytes with a 2-byte playback format gives 48000 Hz, 2 channels and
// 2 bytes.
AudioFormat WaveDocument::proposedExportFormat(WaveDocumentRevisionID revision) const {
    AudioFormat format = clipFormat(revision);
    format.bytePerSample = documentStateByID(revision).playbackFormat.bytePerSample;
    return format;
}

WaveDocumentRevisionID WaveDocument::playbackSourceRevision() const {
    std::lock_guard lock(m_lock);
    return m_playbackSourceRevision;
}

void WaveDocument::setPlaybackSourceRevision(WaveDocumentRevisionID revision) {
    (void)documentRevisionByID(revision); // an unknown id throws before the transport is touched
    const bool wasPlaying = m_transport->state() == TransportState::Playing;
    double seconds = 0;
    if (wasPlaying) {
        // Read while the old revision is still the source, because its frames turn into seconds at
        // its own rate. Frame 44100 at 44100 Hz is 1 second, which becomes frame 48000 in a
        // revision at 48000 Hz.
        const auto previous = playbackSourceRevision();
        seconds = convertFromFramesToSeconds(previous, cursorPositionInFrames(previous));
        (void)m_transport->pause();
    }
    destroyPlaybackDeviceAndPlayer();
    {
        // Switched between destroying the old player and starting again, so the new run finds the
        // new source in place.
        std::lock_guard lock(m_lock);
        m_playbackSourceRevision = revision;
    }
    if (!wasPlaying) return;
    // The same time position in the new revision, compared with its length at its own rate.
    const Int64 resumeAt = convertFromSecondsToFrames(revision, seconds);
    // A position at or past the new end is not played: 30 seconds into the old revision, a new one
    // of 20 seconds stays silent.
    if (resumeAt < lengthInFrames(revision)) (void)m_transport->playFromSampleOffset(revision, resumeAt);
}

void WaveDocument::destroyPlaybackDeviceAndPlayer() {
    m_transport->destroyPlaybackDeviceAndPlayer();
}

void WaveDocument::destroyRecordingDeviceAndRecorder() {
    m_transport->destroyRecordingDeviceAndRecorder();
}

// --- Markers and metadata

std::optional<pxo::Error> WaveDocument::refusalOfReadOnly(WaveDocumentRevisionID revision,
                                                          const char* message, Int32 code,
                                                          std::source_location where) const {
    // An empty result means the revision may be edited. The lock is released again before this
    // returns, so editMarkers() makes its own check under the lock it edits with.
    if (!documentRevisionByID(revision).readonly) return std::nullopt;
    return postError(pxo::Error(code, pxo::errorContext(where), message));
}

// The edit runs with m_lock held and must not call methods that take it, such as markers().
// Nothing is rolled back when it returns an error, so an edit has to refuse before it changes the
// list.
status WaveDocument::editMarkers(WaveDocumentRevisionID revision,
                                 const std::function<std::optional<pxo::Error>(std::vector<Marker>&)>& edit,
                                 std::source_location where) {
    std::optional<pxo::Error> refusal;
    {
        std::lock_guard lock(m_lock);
        auto& record = m_revisions.at(revision);
        if (record.readonly)
            refusal = pxo::Error(56, pxo::errorContext(where), operations::kReadOnlyRevisionMessage);
        else
            refusal = edit(record.state.markers);
    }
    // Posted after the lock is released, so code that reacts to the error can query the document.
    if (refusal) return postError(std::move(*refusal));
    return true;
}

Result<Int64> WaveDocument::addMarkerForRange(WaveDocumentRevisionID revision, Int64 location, Int64 length,
                                              const std::string& caption) {
    Int64 id = 0;
    auto added = editMarkers(revision, [&](std::vector<Marker>& markers) {
        // Chosen under the same lock as the append, so two threads adding markers cannot both pick
        // an id from the same list.
        id = newMarkerID(markers);
        markers.push_back(Marker{id, location, length, caption});
        return std::optional<pxo::Error>();
    });
    if (!added) return added.error();
    return id;
}

// One issuer serves the whole batch. newMarkerID() builds its issuer from the list as it stands,
// so it would have to be called again after each append.
status WaveDocument::addMarkers(WaveDocumentRevisionID revision, const std::vector<Marker>& added) {
    return editMarkers(revision, [&](std::vector<Marker>& markers) {
        // The given ids are ignored: each marker gets a fresh one, in list order.
        MarkerIDIssuer ids(markers);
        markers.reserve(markers.size() + added.size());
        for (const auto& marker : added)
            markers.push_back(Marker{ids.issue(), marker.location, marker.length, marker.caption});
        return std::optional<pxo::Error>();
    });
}

status WaveDocument::removeMarkerByID(WaveDocumentRevisionID revision, Int64 markerID) {
    return editMarkers(revision, eraseMarkers({markerID}));
}

// Only the ids count; a marker whose location or caption has changed since the caller read it is
// still removed.
status WaveDocument::removeMarkers(WaveDocumentRevisionID revision, const std::vector<Marker>& removed) {
    std::vector<Int64> ids;
    for (const auto& marker : removed)
        ids.push_back(marker.ID);
    return editMarkers(revision, eraseMarkers(std::move(ids)));
}

status WaveDocument::removeMarkersByID(WaveDocumentRevisionID revision, const std::vector<Int64>& markerIDs) {
    return editMarkers(revision, eraseMarkers(markerIDs));
}

status WaveDocument::updateMarker(WaveDocumentRevisionID revision, const Marker& marker) {
    // Taken outside the lambda, where it would name the lambda instead of this method.
    const auto where = std::source_location::current();
    return editMarkers(revision, [&](std::vector<Marker>& markers) {
        // Works on a copy, so an unknown id leaves the stored list and its order untouched. The
        // new marker takes the old one's place without another sort: moving the first of 100, 200,
        // 300 to 250 stores 250, 200, 300, and allMarkers() returns them in order.
        auto sorted = markers;
        sortByLocation(sorted);
        auto found =
            std::find_if(sorted.begin(), sorted.end(), [&](const Marker& m) { return m.ID == marker.ID; });
        if (found == sorted.end())
            return std::optional<pxo::Error>(
                pxo::Error(57, pxo::errorContext(where),
                           "Marker with given ID doesn't exist in document and can't be replaced!"));
        *found = marker;
        markers = std::move(sorted);
        return std::optional<pxo::Error>();
    });
}

// Takes the list as it is, ids included, unlike addMarkers(), which issues new ones.
status WaveDocument::replaceMarkers(WaveDocumentRevisionID revision, const std::vector<Marker>& replacement) {
    return editMarkers(revision, [&](std::vector<Marker>& markers) {
        markers = replacement;
        return std::optional<pxo::Error>();
    });
}

std::vector<Marker> WaveDocument::allMarkers(WaveDocumentRevisionID revision) const {
    std::vector<Marker> sorted;
    {
        // Only the copy needs the lock; the sort then works on the caller's own list and leaves
        // the stored order alone.
        std::lock_guard lock(m_lock);
        sorted = revision_nolock(revision).state.markers;
    }
    sortByLocation(sorted);
    return sorted;
}

// Next means strictly later: from 200 in 100, 200, 200, 300 the answer is 300, not the other
// marker at 200. The given marker need not be in the list, and with nothing after it the result is
// a default one.
Result<Marker> WaveDocument::findNextMarkerForMarkerInMarkerList(const std::vector<Marker>& markers,
                                                                 const Marker& marker) {
    auto sorted = markers;
    sortByLocation(sorted);
    for (const auto& candidate : sorted)
        if (candidate.location > marker.location) return candidate;
    return {};
}

WaveDocumentMetadata WaveDocument::metadata(WaveDocumentRevisionID revision) const {
    std::lock_guard lock(m_lock);
    return revision_nolock(revision).state.metadata;
}

// Replaces the whole block, so a caller changing one field starts from metadata() to keep the
// others.
status WaveDocument::updateMetadata(WaveDocumentRevisionID revision, const WaveDocumentMetadata& metadata) {
    std::lock_guard lock(m_lock);
    m_revisions.at(revision).state.metadata = metadata;
    return true;
}

} // namespace vesk
