// The selection state of one open document: current selections, the selection being dragged,
// selected markers and a snapshot of the selections per document revision.
// Owned (through a shared pointer) by the document controller; the waveform display and the
// toolbar read it. Selections, snapshots and marker ids may be used from any thread; the proposed
// selection is main-thread only. Change notifications always arrive on the main queue.
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

class SelectionManager : public std::enable_shared_from_this<SelectionManager> {
public:
    static constexpr Int64 kMaxChannels = 8;

    SelectionManager() = default;
    SelectionManager(const SelectionManager&) = delete;
    SelectionManager& operator=(const SelectionManager&) = delete;

    // Replaces the owner's notification; an empty function switches notifications off, also for
    // those already queued.
    void setUpdateCallback(std::function<void()> callback);
    // Queues one call of the callback on the main queue when one is installed.
    void performUpdateCallback();

    // The document's channel count (1 to 8, 2 until told): a slice of selection that covers every
    // one of these channels becomes a selection on all channels, and channels beyond it are
    // dropped when selections are unified. The owner sets it when it binds the document and
    // whenever the document's channel count changes.
    void setChannelCount(Int64 channelCount);
    Int64 channelCount() const;

    // The selections inside [0, maxLength), sorted by begin.
    std::vector<Selection> allSelections(Int64 maxLength) const;

    // Makes selection the only one, as it is (not unified).
    vesk::status setSelection(Selection selection);
    vesk::status replaceSelections(std::vector<Selection> selections);
    vesk::status addSelection(Selection selection);
    // Drops every selection that overlaps or touches [begin, begin + length).
    vesk::status removeSelectionsOverlappingWithRange(Int64 begin, Int64 length);
    vesk::status removeAllSelections();
    // Moves the selections that begin at or after offset by count frames.
    void moveSelectionsAfterOffsetByNumSamples(Int64 offset, Int64 count);

    void saveCurrentSelectionsForRevisionID(WaveDocumentRevisionID revisionID);
    // Brings back the snapshot of revisionID; nothing happens when there is none.
    void restoreSelectionsForRevisionID(WaveDocumentRevisionID revisionID);
    // Forgets every snapshot; the current selections stay.
    void eraseSelectionsSafe();

    // Main thread only.
    void setProposedSelection(Selection selection);
    Selection proposedSelection() const;
    bool hasProposedSelection() const;

    void addMarkerToSelection(Int64 markerID);
    void clearMarkerSelection();
    std::vector<Int64> selectedMarkerIDs() const;
    // The markers of the list whose id is selected, in the list's order.
    std::vector<Marker> selectedMarkers(const std::vector<Marker>& markers) const;

    // Merges overlapping and touching selections per channel and splits the result into slices
    // that are on all channels or on a list of channels below channelCount. Lists of zero or one
    // selection come back unchanged.
    static std::vector<Selection> unifySelections(const std::vector<Selection>& selections,
                                                  Int64 channelCount);

private:
    std::vector<Selection> unified_nolock(const std::vector<Selection>& selections) const;

    std::function<void()> m_updateCallback;
    std::map<WaveDocumentRevisionID, std::vector<Selection>> m_selectionsByRevision;
    std::vector<Selection> m_currentSelections;
    std::vector<Int64> m_markerSelectionIDs;
    Selection m_proposedSelection;
    std::atomic<bool> m_hasProposedSelection{false};
    Int64 m_channelCount = 2;
    mutable std::mutex m_mutex;
};

} // namespace vesk
