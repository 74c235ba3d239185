// Where the cursor stands: the document's one cursor on the active revision.
#include "morva/project/MorvaProject.h"

#include "vesk/document/WaveDocument.h"

#include <algorithm>

using vesk::Int64;

// The position stored in the document, which stays the base for commands even while playback runs;
// 0 when there is no document.
Int64 MorvaProject::cursorPosition() const {
    auto bound = document();
    return bound ? bound->cursorPositionInFrames(activeRevisionID()) : 0;
}

// What to draw, as opposed to cursorPosition: during playback the estimated playhead, otherwise
// the stored cursor. Asking changes neither.
Int64 MorvaProject::shownCursorPosition() const {
    auto bound = document();
    if (!bound) return 0;
    const RevisionID revision = activeRevisionID();
    const Int64 cursor = bound->cursorPositionInFrames(revision);
    if (bound->transportState() != vesk::TransportState::Playing) return cursor;
    const auto heard = m_playhead.at(PlayheadEstimate::Clock::now());
    // The estimate runs on the clock and may overshoot, so it is held inside the revision; without
    // an estimate the stored cursor is shown.
    return heard ? std::clamp<Int64>(*heard, 0, bound->lengthInFrames(revision)) : cursor;
}

// The length itself is allowed, so the cursor can stand just after the last frame: in 1000 frames,
// -5 becomes 0 and 1200 becomes 1000. The other moves go through here and rely on this clamp.
void MorvaProject::moveCursorToPosition(Int64 frame) {
    auto bound = boundDocument();
    if (!bound) return;
    const RevisionID revision = activeRevisionID();
    (void)bound->setCursorPositionInFrames(revision,
                                           std::clamp<Int64>(frame, 0, bound->lengthInFrames(revision)));
}

void MorvaProject::moveCursorToDocumentBeginning() {
    moveCursorToPosition(0);
}

void MorvaProject::moveCursorToDocumentEnd() {
    auto bound = boundDocument();
    if (bound) moveCursorToPosition(bound->lengthInFrames(activeRevisionID()));
}

void MorvaProject::moveCursorToSecondsPosition(double seconds) {
    auto bound = boundDocument();
    if (bound) moveCursorToPosition(bound->convertFromSecondsToFrames(activeRevisionID(), seconds));
}

// Markers come sorted by location, so the first one past the cursor is the nearest.
void MorvaProject::moveCursorToNextMarker() {
    if (!boundDocument()) return;
    const auto markers = allMarkers();
    const Int64 cursor = cursorPosition();
    // Strictly past the cursor, so repeated calls advance: with markers at 100, 200 and 300 and
    // the cursor at 200, the next is 300. After the last marker the cursor stays put.
    const auto next = std::find_if(markers.begin(), markers.end(),
                                   [&](const vesk::Marker& marker) { return marker.location > cursor; });
    if (next != markers.end()) moveCursorToPosition(next->location);
}

void MorvaProject::moveCursorToPrevMarker() {
    if (!boundDocument()) return;
    const auto markers = allMarkers();
    const Int64 cursor = cursorPosition();
    // Searching from the back makes the first marker before the cursor the nearest one; from 200
    // in the same example it is 100.
    const auto previous = std::find_if(markers.rbegin(), markers.rend(),
                                       [&](const vesk::Marker& marker) { return marker.location < cursor; });
    if (previous != markers.rend()) moveCursorToPosition(previous->location);
}
