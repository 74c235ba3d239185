// Record, play, play selection, pause, stop and loop of the active revision, and the playback
// settings the document keeps across runs.
#include "morva/project/MorvaProject.h"

#include "vesk/document/WaveDocument.h"

#include <algorithm>

using vesk::TransportState;

void MorvaProject::record(Moment pressed) {
    auto bound = boundDocument();
    if (!bound) return;
    if (bound->transportState() == TransportState::Recording) {
        pause(pressed);
        return;
    }
    // A queued paste or import would end the take at once and leave it off the undo chain.
    if (refuseWhileBusy("record")) return;
    const RevisionID base = activeRevisionID();
    const Int64 start = std::min(bound->cursorPositionInFrames(base), bound->lengthInFrames(base));
    m_recordingStartFrame = start;
    m_stoppedRecordingEndFrame.reset();
    auto begun = bound->beginEditingSession(base, "Recording", true, "MorvaProject::record()");
    if (!begun) return; // the document has posted why
    m_recordingRevision = begun.value();
    m_recordingBegan = false;
    auto recording = bound->recordAtSampleOffset(m_recordingRevision, start);
    if (recording) {
        setActiveRevisionID(m_recordingRevision);
        return;
    }
    (void)bound->discardEditingSession(m_recordingRevision);
    // No recording runs into the discarded revision, whatever end event the document reports.
    m_recordingRevision = RevisionID();
    if (recording.has_error()) postError(recording.error());
}

void MorvaProject::play() {
    auto bound = boundDocument();
    if (!bound) return;
    if (bound->transportState() != TransportState::Idle) {
        pause();
        return;
    }
    const RevisionID revision = activeRevisionID();
    const Int64 length = bound->lengthInFrames(revision);
    if (length == 0) return;
    Int64 start = bound->cursorPositionInFrames(revision);
    if (start < 0 || start >= length) start = 0;
    (void)bound->playFromSampleOffset(revision, start);
}

void MorvaProject::playSelection() {
    auto bound = boundDocument();
    if (!bound) return;
    const RevisionID revision = activeRevisionID();
    const Int64 length = bound->lengthInFrames(revision);
    const Int64 cursor = bound->cursorPositionInFrames(revision);
    const auto selections = allSelections();
    if (selections.empty()) return;
    vesk::Range range = selections.front().range;
    if (range.length() == 0) { // the whole document, on the selection's channels
        range.m_begin = 0;
        range.m_length = length;
    }
    const Int64 start = range.begin() < cursor && cursor < range.end() ? cursor : range.begin();
    if (bound->transportState() == TransportState::Playing) (void)bound->stop();
    (void)bound->playRange(revision, range, start);
}

void MorvaProject::pause(Moment pressed) {
    auto bound = boundDocument();
    if (!bound) return;
    // A player or recorder that fails to stop is not posted by the document.
    if (auto paused = bound->pause(pressed); paused.has_error()) postError(paused.error());
}

void MorvaProject::stop(Moment pressed) {
    auto bound = boundDocument();
    if (!bound) return;
    // The take is selected as after a pause: ended there first, it ends where the recording got to.
    if (bound->transportState() == TransportState::Recording) {
        if (auto paused = bound->pause(pressed); paused.has_error()) return postError(paused.error());
        // A recording whose start was refused has no revision of its own.
        if (!m_recordingRevision.isNone() && bound->hasDocumentRevision(m_recordingRevision))
            m_stoppedRecordingEndFrame = bound->cursorPositionInFrames(m_recordingRevision);
    }
    if (auto stopped = bound->stop(); stopped.has_error()) postError(stopped.error());
}

void MorvaProject::toggleLoop() {
    if (auto bound = boundDocument()) bound->setLooping(!bound->looping());
}

vesk::TransportState MorvaProject::transportState() const {
    const auto bound = document();
    return bound ? bound->transportState() : TransportState::Idle;
}

void MorvaProject::stopTransport() {
    const auto bound = writableDocument();
    if (bound && bound->transportState() != TransportState::Idle) (void)bound->stop();
}

bool MorvaProject::looping() const {
    const auto bound = document();
    return bound && bound->looping();
}

float MorvaProject::playbackVolume() const {
    const auto bound = document();
    return bound ? bound->playbackVolume() : 1.0f;
}

void MorvaProject::setPlaybackVolume(float volume) {
    if (const auto bound = writableDocument()) bound->setPlaybackVolume(volume);
}

float MorvaProject::playbackRate() const {
    const auto bound = document();
    return bound ? bound->playbackRate() : 1.0f;
}

void MorvaProject::setPlaybackRate(float rate) {
    if (const auto bound = writableDocument()) bound->setPlaybackRate(rate);
}

bool MorvaProject::isChannelMuted(Int64 channel) const {
    const auto bound = document();
    return bound && bound->isChannelMuted(channel);
}

void MorvaProject::setChannelMuted(Int64 channel, bool muted) {
    if (const auto bound = writableDocument()) bound->setChannelMuted(channel, muted);
}

void MorvaProject::audioDevicesDidChange(bool input, bool output) {
    const auto bound = writableDocument();
    if (!bound) return;
    if (input) bound->inputDeviceDidChange(activeRevisionID());
    if (output) bound->outputDeviceDidChange(activeRevisionID());
    if (input && m_inputReady) bound->keepInputReady(activeRevisionID(), true);
}

void MorvaProject::audioDevicesDidChangeElsewhere(bool input, bool output) {
    const auto bound = writableDocument();
    if (!bound) return;
    if (bound->transportState() == TransportState::Idle) return audioDevicesDidChange(input, output);
    if (input && m_inputReady) bound->keepInputReady(activeRevisionID(), true);
}

void MorvaProject::keepInputReady(bool ready) {
    m_inputReady = ready;
    if (const auto bound = writableDocument()) bound->keepInputReady(activeRevisionID(), ready);
}
