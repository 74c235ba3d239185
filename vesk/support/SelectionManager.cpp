/*
 * Keeps the selections of a document as a list that most edits pass through a per-channel merge,
 * and tells the owner about changes. An edit takes the mutex, changes the list, releases the mutex
 * and then queues a notification, which locks again by itself. The merge turns selections into
 * spans per channel, joins those that meet, and sweeps over the endpoints of all channels to
 * rebuild slices labelled with the channels they cover. Snapshots by revision and the selected
 * marker ids share the same mutex, while the proposed selection lives outside it.
 */
#include "vesk/support/SelectionManager.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/foundation/Log.h"

#include <algorithm>
#include <tuple>

namespace vesk {

namespace {

struct Span {
    Int64 begin;
    Int64 end;
};

// The all-channels flag wins; the channel list matters only when the flag is off.
bool coversChannel(const Range& range, Int64 channel) {
    return range.m_validForAllChanels || std::find(range.m_validChannels.begin(), range.m_validChannels.end(),
                                                   channel) != range.m_validChannels.end();
}

// Merges overlapping and touching spans (one that begins where another ends joins it).
std::vector<Span> mergedSpans(std::vector<Span> spans) {
    // Sorted by begin, a span can only meet the last merged one. Spans 0-10, 10-20 and 30-40 give
    // 0-20 and 30-40; taking the larger end keeps 0-100 whole when 20-30 follows it.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Span> merged;
    for (const Span& span : spans) {
        if (!merged.empty() && span.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

struct Endpoint {
    Int64 position;
    Int64 channel;
    bool isStart;
};

// Cuts the merged spans of every channel at each endpoint and labels each slice by the channels
// open over it: all of them gives an all-channel selection, some a selection on those channels.
std::vector<Selection> joinChannels(const std::vector<std::vector<Span>>& channels) {
    // Example: channel 0 holds 0-100 and channel 1 holds 50-150. The sweep yields 0-50 on channel
    // 0, 50-100 on all channels and 100-150 on channel 1, given that these two are the only
    // channels.
    std::vector<Endpoint> endpoints;
    for (size_t c = 0; c < channels.size(); ++c)
        for (const Span& span : channels[c]) {
            endpoints.push_back({span.begin, Int64(c), true});
            endpoints.push_back({span.end, Int64(c), false});
        }
    // At one position, lower channels first and, within a channel, starts before ends; this only
    // decides the order of zero-length slices, which are dropped anyway.
    std::sort(endpoints.begin(), endpoints.end(), [](const Endpoint& a, const Endpoint& b) {
        return std::tuple(a.position, a.channel, !a.isStart) < std::tuple(b.position, b.channel, !b.isStart);
    });

    std::vector<Selection> result;
    // Counts the open spans per channel. Merged spans of one channel never meet, so a count is 0
    // or 1 as long as starts sort before ends at the same position.
    std::vector<Int64> open(channels.size(), 0);
    // Each slice runs to the next endpoint, so the last endpoint starts none. Writing i + 1 < size
    // also keeps an empty list from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < endpoints.size(); ++i) {
        open[size_t(endpoints[i].channel)] += endpoints[i].isStart ? 1 : -1;
        std::vector<Int64> label;
        for (size_t c = 0; c < open.size(); ++c)
            if (open[c] > 0) label.push_back(Int64(c));
        // Nothing is open here: this is a gap between selections.
        if (label.empty()) continue;
        const Int64 begin = endpoints[i].position;
        const Int64 length = endpoints[i + 1].position - begin;
        Selection slice;
        slice.range =
            label.size() == open.size() ? Range(begin, length) : Range(begin, length, std::move(label));
        result.push_back(std::move(slice));
    }
    return result;
}

} // namespace

std::vector<Selection> SelectionManager::unifySelections(const std::vector<Selection>& selections,
                                                         Int64 channelCount) {
    // A lone selection keeps its length even when that is zero, whereas in a longer list
    // zero-length selections are dropped at the end.
    if (selections.size() <= 1) return selections;
    channelCount = std::clamp<Int64>(channelCount, 1, kMaxChannels);

    std::vector<std::vector<Span>> channels(static_cast<size_t>(channelCount));
    for (Int64 c = 0; c < channelCount; ++c) {
        std::vector<Span> spans;
        for (const auto& selection : selections) {
            // Channels at or above channelCount are never asked about, which is how selections
            // lying only on them disappear.
            if (!coversChannel(selection.range, c)) continue;
            // A negative length would leave an end before its start; read it as the span it
            // bounds.
            const Int64 a = selection.range.begin(), b = selection.range.end();
            spans.push_back({std::min(a, b), std::max(a, b)});
        }
        channels[size_t(c)] = mergedSpans(std::move(spans));
    }

    std::vector<Selection> result = joinChannels(channels);
    // Endpoints that share a position leave empty slices between them, for example when two
    // channels both begin at 0.
    std::erase_if(result, [](const Selection& s) { return s.range.length() <= 0; });
    return result;
}

// The caller holds m_mutex, which also guards m_channelCount. Calling channelCount() here would
// lock the non-recursive mutex a second time.
std::vector<Selection> SelectionManager::unified_nolock(const std::vector<Selection>& selections) const {
    return unifySelections(selections, m_channelCount);
}

void SelectionManager::setUpdateCallback(std::function<void()> callback) {
    std::lock_guard lock(m_mutex);
    m_updateCallback = std::move(callback);
}

// Call it with m_mutex released, since it locks the mutex itself; this is why the editing methods
// close their locked block first.
void SelectionManager::performUpdateCallback() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_updateCallback) return;
    }
    // The task holds the manager weakly and runs whatever callback is installed when it runs, so
    // a notification queued before the callback was removed or the manager went does nothing.
    dispatch::mainQueue()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        std::function<void()> callback;
        {
            std::lock_guard lock(self->m_mutex);
            callback = self->m_updateCallback;
        }
        // Runs on a copy with the mutex released, so the callback may call back into the manager.
        if (callback) callback();
    });
}

// Leaves the current selections as they are; the new count takes effect at the next merge.
void SelectionManager::setChannelCount(Int64 channelCount) {
    std::lock_guard lock(m_mutex);
    m_channelCount = std::clamp<Int64>(channelCount, 1, kMaxChannels);
}

Int64 SelectionManager::channelCount() const {
    std::lock_guard lock(m_mutex);
    return m_channelCount;
}

// A selection reaching past either bound is left out whole, not trimmed: with maxLength 1000, one
// ending at 1000 is returned and one ending at 1001 is not.
std::vector<Selection> SelectionManager::allSelections(Int64 maxLength) const {
    std::vector<Selection> inside;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& selection : m_currentSelections)
            if (selection.range.begin() >= 0 && selection.range.end() <= maxLength)
                inside.push_back(selection);
    }
    std::sort(inside.begin(), inside.end(),
              [](const Selection& a, const Selection& b) { return a.range.begin() < b.range.begin(); });
    return inside;
}

vesk::status SelectionManager::setSelection(Selection selection) {
    {
        std::lock_guard lock(m_mutex);
        m_currentSelections = {std::move(selection)};
        m_hasProposedSelection = false;
    }
    performUpdateCallback();
    return true;
}

vesk::status SelectionManager::replaceSelections(std::vector<Selection> selections) {
    {
        std::lock_guard lock(m_mutex);
        m_currentSelections = unified_nolock(selections);
        m_hasProposedSelection = false;
    }
    performUpdateCallback();
    return true;
}

vesk::status SelectionManager::addSelection(Selection selection) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_currentSelections.empty()) {
            // Signature and line are fixed so that existing log filters keep matching.
            vesk::utils::log::fflog(
                "[WARN] %s [%d] {\n\tWarning! Multiple selections adding is not correctly implemented yet!!! "
                "Overlapping selections will create undefined behavior!!!\n}\n",
                "vesk::status vesk::SelectionManager::addSelection(vesk::Selection)", 449);
        }
        // A committed selection ends any drag in progress. The first one added to an empty list is
        // stored as given, because the merge returns single entries unchanged.
        m_hasProposedSelection = false;
        m_currentSelections.push_back(std::move(selection));
        m_currentSelections = unified_nolock(m_currentSelections);
    }
    performUpdateCallback();
    return true;
}

// Both comparisons are strict, so touching counts as overlap: for begin 100 and length 50,
// selections ending at 99 or beginning at 151 stay, while those ending at 100 or beginning at 150
// go. A proposed selection is left alone.
vesk::status SelectionManager::removeSelectionsOverlappingWithRange(Int64 begin, Int64 length) {
    {
        std::lock_guard lock(m_mutex);
        std::vector<Selection> kept;
        for (const auto& selection : m_currentSelections)
            if (selection.range.begin() > begin + length || selection.range.end() < begin)
                kept.push_back(selection);
        m_currentSelections = unified_nolock(kept);
    }
    performUpdateCallback();
    return true;
}

vesk::status SelectionManager::removeAllSelections() {
    {
        std::lock_guard lock(m_mutex);
        m_currentSelections.clear();
        m_hasProposedSelection = false;
    }
    performUpdateCallback();
    return true;
}

// Only the begin is tested: with offset 100 and count 50, a selection at 100 moves to 150, while
// one at 99 stays put even if it extends past the offset. The merge follows because a shift can
// bring selections together.
void SelectionManager::moveSelectionsAfterOffsetByNumSamples(Int64 offset, Int64 count) {
    {
        std::lock_guard lock(m_mutex);
        for (auto& selection : m_currentSelections)
            if (selection.range.m_begin >= offset) selection.range.m_begin += count;
        m_currentSelections = unified_nolock(m_currentSelections);
    }
    performUpdateCallback();
}

// Saving again under the same revision replaces its earlier snapshot.
void SelectionManager::saveCurrentSelectionsForRevisionID(WaveDocumentRevisionID revisionID) {
    std::lock_guard lock(m_mutex);
    m_selectionsByRevision[revisionID] = m_currentSelections;
}

// Copies the snapshot, so it can be restored again later. An unknown revision returns before the
// notification.
void SelectionManager::restoreSelectionsForRevisionID(WaveDocumentRevisionID revisionID) {
    {
        std::lock_guard lock(m_mutex);
        const auto snapshot = m_selectionsByRevision.find(revisionID);
        if (snapshot == m_selectionsByRevision.end()) return;
        m_currentSelections = snapshot->second;
    }
    performUpdateCallback();
}

void SelectionManager::eraseSelectionsSafe() {
    std::lock_guard lock(m_mutex);
    m_selectionsByRevision.clear();
}

// Takes no lock. The flag is atomic because the editing methods clear it from whichever thread
// they run on; they leave the stored selection in place, so ask hasProposedSelection() before
// using it.
void SelectionManager::setProposedSelection(Selection selection) {
    m_proposedSelection = std::move(selection);
    m_hasProposedSelection = true;
}

Selection SelectionManager::proposedSelection() const {
    return m_proposedSelection;
}

bool SelectionManager::hasProposedSelection() const {
    return m_hasProposedSelection;
}

// Ids stay unique and in the order they were added. Marker changes queue no notification.
void SelectionManager::addMarkerToSelection(Int64 markerID) {
    std::lock_guard lock(m_mutex);
    if (std::find(m_markerSelectionIDs.begin(), m_markerSelectionIDs.end(), markerID) ==
        m_markerSelectionIDs.end())
        m_markerSelectionIDs.push_back(markerID);
}

void SelectionManager::clearMarkerSelection() {
    std::lock_guard lock(m_mutex);
    m_markerSelectionIDs.clear();
}

std::vector<Int64> SelectionManager::selectedMarkerIDs() const {
    std::lock_guard lock(m_mutex);
    return m_markerSelectionIDs;
}

// Selected ids without a marker in the list are skipped but remain selected.
std::vector<Marker> SelectionManager::selectedMarkers(const std::vector<Marker>& markers) const {
    std::lock_guard lock(m_mutex);
    std::vector<Marker> selected;
    for (const auto& marker : markers)
        if (std::find(m_markerSelectionIDs.begin(), m_markerSelectionIDs.end(), marker.ID) !=
            m_markerSelectionIDs.end())
            selected.push_back(marker);
    return selected;
}

} // namespace vesk
