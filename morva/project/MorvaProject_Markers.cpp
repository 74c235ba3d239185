// Markers of the active revision: adding, deleting, changing them and selecting their ranges.
#include "morva/project/MorvaProject.h"

#include "morva/project/MorvaProjectError.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/support/SelectionManager.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <string_view>

using vesk::Marker;
using vesk::Range;

namespace {

// Adds, changes and deletes markers as undoable edits and turns marked ranges into selections.
// Edits follow one path: get a document that is not recording, refuse while busy, check the input
// where positions come from the caller, then pass a session constant and a function to
// runEditingCommand, which supplies the revision to change. Reads go through allMarkers on the
// active revision. The selecting methods open no session; they change the selection manager and
// then clear the context marker, which takes precedence over selected markers wherever both are
// consulted.
const MorvaProject::EditingSession kAddMarker{"Add Marker", false, "MorvaProject::dropMarker()", false,
                                              false};
const MorvaProject::EditingSession kDetectSilence{"Detect Silence", false,
                                                  "MorvaProject::addMarkersForRanges()", false, false};
const MorvaProject::EditingSession kDeleteMarkers{"Delete Markers", false,
                                                  "MorvaProject::deleteSelectedMarkers()", false, false};
const MorvaProject::EditingSession kDeleteAllMarkers{"Delete All Markers", false,
                                                     "MorvaProject::deleteAllMarkers()", false, false};
const MorvaProject::EditingSession kChangeMarker{"Change Marker(s)", false, "MorvaProject::updateMarker()",
                                                 false, false};
// Moving markers in the waveform keeps what was selected before for undo.
const MorvaProject::EditingSession kChangeMarkers{"Change Marker(s)", false, "MorvaProject::updateMarkers()",
                                                  true, false};

// Used both to build captions and to recognise them when numbering on, so the two stay in step.
// Existing captions with another stem would no longer count towards the highest number.
constexpr std::string_view kCaptionStem = "Marker #";

std::string caption(vesk::Int64 number) {
    return std::string(kCaptionStem) + std::to_string(number);
}

// Captions for `count` new markers: "Marker #" numbered on from `floor` and past the highest number
// a caption of the list already carries, never one that is in use.
std::vector<std::string> newCaptions(const std::vector<Marker>& markers, vesk::Int64 floor, size_t count) {
    constexpr vesk::Int64 kLargest = std::numeric_limits<vesk::Int64>::max();
    // Numbers too close to the largest one to count past are left to the check for captions in use.
    const vesk::Int64 ceiling = kLargest - static_cast<vesk::Int64>(count) - 1;
    // Holds every caption, including those without the stem or with a number that cannot be used,
    // so a new caption can be checked against all of them.
    std::set<std::string> used;
    // The floor is the last number treated as taken: with floor 3 and no numbered captions, the
    // first new one is "Marker #4".
    vesk::Int64 next = std::max<vesk::Int64>(0, floor);
    for (const auto& marker : markers) {
        used.insert(marker.caption);
        const std::string_view text = marker.caption;
        if (!text.starts_with(kCaptionStem)) continue;
        const std::string_view digits = text.substr(kCaptionStem.size());
        vesk::Int64 number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The digits must fill the rest of the caption: "Marker #7" counts as 7, but "Marker #7b"
        // stops early and "Marker #" fails to parse, so neither moves the number on.
        if (error == std::errc() && end == digits.data() + digits.size() && number <= ceiling)
            next = std::max(next, number);
    }
    std::vector<std::string> captions;
    // With "Marker #2" and "Marker #7" present, floor 2 and count 2, this gives "Marker #8" and
    // "Marker #9". The bound on next keeps the increment from overflowing.
    while (captions.size() < count && next < kLargest) {
        std::string candidate = caption(++next);
        // Inserting both tests and reserves the caption. A clash is possible only with numbers
        // above the ceiling, since lower ones have already raised next.
        if (used.insert(candidate).second) captions.push_back(std::move(candidate));
    }
    return captions;
}

// Drops the number from a successful result, so callers can return it as the status an editing
// command expects.
vesk::status added(const Result<vesk::Int64>& result) {
    if (!result) return result.error();
    return true;
}

} // namespace

std::vector<Marker> MorvaProject::allMarkers() const {
    auto bound = document();
    if (!bound) return {};
    return bound->allMarkers(activeRevisionID());
}

// Matches the selection manager's choice against the markers of the active revision; without a
// manager the list is empty.
std::vector<Marker> MorvaProject::selectedMarkers() const {
    auto selections = selectionManager();
    if (!selections) return {};
    return selections->selectedMarkers(allMarkers());
}

// Needs a document, which callers must have checked. It posts the error itself, so a caller only
// has to return on false.
bool MorvaProject::fitsActiveRevision(const std::string& subject, Int64 location, Int64 length,
                                      const char* signature) {
    const Int64 documentLength = document()->lengthInFrames(activeRevisionID());
    // Subtracting instead of adding location and length avoids overflow with huge values. In a
    // document of 1000 frames, location 900 with length 100 fits and 101 does not; an empty range
    // at 1000 still fits.
    if (location >= 0 && length >= 0 && length <= documentLength - location) return true;
    postError(morva::outsideDocumentError(signature, subject, location, length, documentLength));
    return false;
}

// Stops at the first bad marker, so at most one error is posted. An empty list passes.
bool MorvaProject::areValidMarkers(const std::vector<Marker>& markers, const char* signature) {
    std::set<Int64> ids;
    for (const auto& marker : markers) {
        if (!fitsActiveRevision("The marker " + std::to_string(marker.ID), marker.location, marker.length,
                                signature))
            return false;
        // Changes are applied by ID, so two entries with the same ID would leave it unclear which
        // one holds.
        if (!ids.insert(marker.ID).second) {
            postError(morva::duplicateMarkerIDError(signature, marker.ID));
            return false;
        }
    }
    return true;
}

// Adds one marker per selection, or a marker of length 0 at the cursor when nothing is selected.
void MorvaProject::dropMarker() {
    auto bound = documentUnlessRecording();
    if (!bound || refuseWhileBusy("add marker")) return;
    // The function captures locals by reference, so it has to run before this method returns. The
    // same holds for the other editing commands here.
    runEditingCommand(activeRevisionID(), kAddMarker, [&](RevisionID revision) -> vesk::status {
        const auto markers = bound->allMarkers(revision);
        const auto count = static_cast<Int64>(markers.size());
        const auto selections = selectionManager()->allSelections(bound->lengthInFrames(revision));
        // The marker count serves as floor, so three markers with custom captions are followed by
        // "Marker #4". At least one caption is requested because the cursor case needs one without
        // any selection.
        const auto captions = newCaptions(markers, count, std::max<size_t>(1, selections.size()));
        if (selections.empty()) {
            (void)bound->addMarkerForRange(revision, bound->cursorPositionInFrames(revision), 0,
                                           captions.at(0));
            return true;
        }
        for (size_t i = 0; i < selections.size(); ++i) {
            const Range& range = selections[i].range;
            auto result =
                added(bound->addMarkerForRange(revision, range.begin(), range.length(), captions.at(i)));
            if (!result) return result;
        }
        return true;
    });
}

// Every range is checked before the session starts, so one range outside the document means no
// marker is added at all.
void MorvaProject::addMarkersForRanges(const std::vector<Range>& ranges) {
    auto bound = documentUnlessRecording();
    if (!bound || ranges.empty() || refuseWhileBusy("add markers")) return;
    for (const auto& range : ranges)
        if (!fitsActiveRevision("The range", range.begin(), range.length(), __PRETTY_FUNCTION__)) return;
    runEditingCommand(activeRevisionID(), kDetectSilence, [&](RevisionID revision) -> vesk::status {
        // Floor 0 starts at "Marker #1" when no numbered caption exists, whereas dropMarker starts
        // after the marker count.
        const auto captions = newCaptions(bound->allMarkers(revision), 0, ranges.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            auto result = added(
                bound->addMarkerForRange(revision, ranges[i].begin(), ranges[i].length(), captions.at(i)));
            if (!result) return result;
        }
        return true;
    });
}

void MorvaProject::deleteSelectedMarkers() {
    auto bound = documentUnlessRecording();
    if (!bound) return;
    auto selections = selectionManager();
    const auto context = contextMarker();
    const auto selectedIDs = selections->selectedMarkerIDs();
    // The check for something to delete comes first, so a call with nothing to do never reaches
    // the busy refusal.
    if ((selectedIDs.empty() && !context) || refuseWhileBusy("delete markers")) return;
    // The second function clears the context marker, which may be the one that was just deleted.
    runEditingCommand(
        activeRevisionID(), kDeleteMarkers,
        [&](RevisionID revision) {
            // The marker under the context click wins over the selected ones.
            if (context) return bound->removeMarkerByID(revision, context.value().ID);
            return bound->removeMarkersByID(revision, selectedIDs);
        },
        [&](RevisionID) { setContextMarker({}); });
}

void MorvaProject::deleteAllMarkers() {
    auto bound = documentUnlessRecording();
    if (!bound) return;
    // Read before the command starts, so an empty document opens no session and leaves no undo
    // step.
    const auto markers = allMarkers();
    if (markers.empty() || refuseWhileBusy("delete all markers")) return;
    runEditingCommand(activeRevisionID(), kDeleteAllMarkers,
                      [&](RevisionID revision) { return bound->removeMarkers(revision, markers); });
}

// Wraps the marker in a list to share the range check with updateMarkers. The ID selects which
// marker is changed, so it must be kept.
void MorvaProject::updateMarker(const Marker& marker) {
    auto bound = documentUnlessRecording();
    if (!bound || refuseWhileBusy("change marker") || !areValidMarkers({marker}, __PRETTY_FUNCTION__)) return;
    runEditingCommand(activeRevisionID(), kChangeMarker,
                      [&](RevisionID revision) { return bound->updateMarker(revision, marker); });
}

void MorvaProject::updateMarkers(const std::vector<Marker>& markers) {
    auto bound = documentUnlessRecording();
    if (!bound || refuseWhileBusy("change markers") || !areValidMarkers(markers, __PRETTY_FUNCTION__)) return;
    runEditingCommand(activeRevisionID(), kChangeMarkers,
                      [&](RevisionID revision) { return bound->replaceMarkers(revision, markers); });
}

// Replaces the selection with the ranges of all markers. Markers of length 0 have no range and are
// skipped, so a document with only those ends up with nothing selected.
void MorvaProject::selectMarkedRanges() {
    if (!boundDocument()) return;
    auto selections = writableSelectionManager();
    (void)selections->removeAllSelections();
    for (const auto& marker : allMarkers())
        if (marker.length > 0)
            (void)selections->addSelection(vesk::Selection{Range(marker.location, marker.length)});
    setContextMarker({});
}

// Does nothing when no marker is selected and there is no context marker, so the current selection
// survives even with replace set. Without replace, the ranges are added to it.
void MorvaProject::selectActiveMarkedRanges(bool replace) {
    if (!boundDocument()) return;
    auto selections = writableSelectionManager();
    const auto context = contextMarker();
    if (selections->selectedMarkerIDs().empty() && !context) return;
    if (replace) (void)selections->removeAllSelections();
    // The context marker stands alone here: selected markers are used only when it is absent.
    const auto markers = context ? std::vector<Marker>{context.value()} : selectedMarkers();
    for (const auto& marker : markers)
        if (marker.length > 0)
            (void)selections->addSelection(vesk::Selection{Range(marker.location, marker.length)});
    setContextMarker({});
}
