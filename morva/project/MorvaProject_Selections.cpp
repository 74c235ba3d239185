// What is selected: single ranges, the visible range, the range between markers, seconds.
#include "morva/project/MorvaProject.h"

#include "morva/project/MorvaProjectError.h"
#include "morva/project/RangeChannels.h"
#include "morva/project/VisibleRangeBetweenMarkers.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/support/SelectionManager.h"

#include <algorithm>

using vesk::Int64;
using vesk::Range;

using morva::onAllChannels;
using morva::onChannel;

// A refusal also posts an error carrying the given signature, so callers just return on false and
// report nothing themselves.
bool MorvaProject::isValidSelection(const Range& range, const char* signature) {
    const auto selections = selectionManager();
    // With no selection manager the count is 0: a range that lists any channel is then refused,
    // while one valid for all channels can still pass.
    const Int64 channels = selections ? selections->channelCount() : 0;
    // With two channels, {0, 1} passes and {2} or {-1} fails. An empty list passes as well,
    // because all_of holds for no elements.
    const bool channelsValid = range.m_validForAllChanels ||
                               std::all_of(range.m_validChannels.begin(), range.m_validChannels.end(),
                                           [&](Int64 channel) { return channel >= 0 && channel < channels; });
    // A length of 0 is accepted, so a bare position can be a selection; selectionsHoldingAudio()
    // filters those out again.
    if (range.begin() >= 0 && range.length() >= 0 && channelsValid) return true;
    postError(morva::invalidRangeError(signature, range, channels));
    return false;
}

std::vector<vesk::Selection> MorvaProject::allSelections() const {
    auto bound = document();
    auto selections = selectionManager();
    if (!bound || !selections) return {};
    return selections->allSelections(bound->lengthInFrames(activeRevisionID()));
}

std::vector<vesk::Selection> MorvaProject::selectionsHoldingAudio() const {
    std::vector<vesk::Selection> holding = allSelections();
    // This works on the copy returned by allSelections(), so the manager's own selections stay as
    // they are.
    std::erase_if(holding, [](const vesk::Selection& selection) { return selection.range.length() == 0; });
    return holding;
}

void MorvaProject::deselectAll() {
    if (!boundDocument()) return;
    (void)writableSelectionManager()->removeAllSelections();
}

void MorvaProject::selectAll() {
    auto bound = boundDocument();
    if (!bound) return;
    // For an empty document this is Range(0, 0), which the validity check lets through.
    selectRange(Range(0, bound->lengthInFrames(activeRevisionID())));
}

void MorvaProject::selectRange(Range range) {
    // The check comes before the removal below, so a refused range leaves the existing selection
    // in place.
    if (!boundDocument() || !isValidSelection(range, __PRETTY_FUNCTION__)) return;
    auto selections = writableSelectionManager();
    (void)selections->removeAllSelections();
    (void)selections->setSelection(vesk::Selection{std::move(range)});
}

void MorvaProject::selectVisibleRange() {
    selectRange(onAllChannels(visibleRange()));
}

// The channel is not checked here; selectRange() refuses one the document does not have and posts
// the error under its own signature.
void MorvaProject::selectVisibleRange(Int64 channel) {
    selectRange(onChannel(visibleRange(), channel));
}

void MorvaProject::selectVisibleRangeBetweenMarkers(Int64 frame) {
    if (!boundDocument()) return;
    selectRange(onAllChannels(morva::visibleRangeBetweenMarkers(visibleRange(), allMarkers(), frame)));
}

void MorvaProject::selectVisibleRangeBetweenMarkers(Int64 frame, Int64 channel) {
    if (!boundDocument()) return;
    selectRange(onChannel(morva::visibleRangeBetweenMarkers(visibleRange(), allMarkers(), frame), channel));
}

// The two times may come in either order; the smaller becomes the beginning.
void MorvaProject::selectSecondsRange(double beginSeconds, double endSeconds) {
    auto bound = boundDocument();
    if (!bound) return;
    const RevisionID revision = activeRevisionID();
    const Int64 a = bound->convertFromSecondsToFrames(revision, beginSeconds);
    const Int64 b = bound->convertFromSecondsToFrames(revision, endSeconds);
    const Int64 length = bound->lengthInFrames(revision);
    // A time before the document's start counts from its start; the range still ends at the
    // other time.
    const Int64 begin = std::max<Int64>(0, std::min(a, b));
    // With a length of 1000, times at frames 1200 and -50 give begin 0 and end 1000.
    const Int64 end = std::min(std::max(a, b), length);
    // Times wholly outside the document select nothing and keep the old selection: frames -50 and
    // -20 give begin 0 and end -20, and a begin of 1000 in 1000 frames is past the last one. Equal
    // times inside it pass as a zero-length range.
    if (begin >= length || end < begin) return;
    selectRange(Range(begin, end - begin));
}

void MorvaProject::selectToBegin() {
    const Int64 cursor = cursorPosition();
    // At frame 0 there is nothing before the cursor, so the current selection stays instead of
    // becoming empty.
    if (cursor > 0) selectRange(Range(0, cursor));
}

void MorvaProject::selectToEnd() {
    auto bound = boundDocument();
    if (!bound) return;
    const Int64 cursor = cursorPosition();
    const Int64 length = bound->lengthInFrames(activeRevisionID());
    // With a length of 1000 and the cursor at 400 this selects 600 frames from 400; at or past the
    // end the selection is left alone.
    if (cursor < length) selectRange(Range(cursor, length - cursor));
}

void MorvaProject::setSelections(std::vector<vesk::Selection> selections) {
    if (!boundDocument()) return;
    // Every range is checked before anything is replaced, so one bad range refuses the whole list.
    // An empty list passes and goes on to replaceSelections().
    for (const auto& selection : selections)
        if (!isValidSelection(selection.range, __PRETTY_FUNCTION__)) return;
    (void)writableSelectionManager()->replaceSelections(std::move(selections));
}

void MorvaProject::addSelection(vesk::Selection selection) {
    if (!boundDocument() || !isValidSelection(selection.range, __PRETTY_FUNCTION__)) return;
    (void)writableSelectionManager()->addSelection(std::move(selection));
}

void MorvaProject::setProposedSelection(vesk::Selection selection) {
    if (auto selections = writableSelectionManager()) selections->setProposedSelection(std::move(selection));
}

void MorvaProject::selectMarker(Int64 markerID, bool addToExistingSelection) {
    auto selections = writableSelectionManager();
    if (!selections) return;
    // Cleared first, so that without the add flag this marker ends up as the only one selected.
    if (!addToExistingSelection) selections->clearMarkerSelection();
    selections->addMarkerToSelection(markerID);
}

void MorvaProject::deselectAllMarkers() {
    if (auto selections = writableSelectionManager()) selections->clearMarkerSelection();
}

std::vector<Int64> MorvaProject::selectedMarkerIDs() const {
    auto selections = selectionManager();
    return selections ? selections->selectedMarkerIDs() : std::vector<Int64>{};
}
