// The waveform view under the mouse: selecting on all or some channels, extending and resizing
// selections, moving the cursor, picking, moving and resizing markers, muting a channel by its
// label, the context menus and the autoscroll while a selection is dragged past an edge.
// The view's lists are copied or written under their locks and the locks are let go before the
// delegate hears of it: the delegate calls straight back into the marker accessors, and drawing
// takes the markers lock before the selections lock.
#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/PopUpMenu.h"
#include "platform/ui/Responder.h"

#include <QCursor>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// A plain press is not among these states, because mouseDown stores nothing new for it until the
// first drag.
bool movesASelection(ZBWaveViewEventState state) {
    return state == ZBWaveViewEventState::DraggingNewSelection ||
           state == ZBWaveViewEventState::DraggingSelectionStart ||
           state == ZBWaveViewEventState::DraggingSelectionEnd;
}

// A pressed caption doesn't count until it is dragged, so a simple click on a marker isn't
// reported as a change at the release.
bool movesMarkers(ZBWaveViewEventState state) {
    return state == ZBWaveViewEventState::MovingMarkers ||
           state == ZBWaveViewEventState::DraggingMarkerLeftHandle ||
           state == ZBWaveViewEventState::DraggingMarkerRightHandle;
}

constexpr double kOuterBandFraction = 0.3;
constexpr double kMarkerStripHeight = 20;
constexpr double kEdgeZoneHalfWidth = 10;
constexpr double kAutoscrollMaximumDistance = 200;

// Exact on purpose: Command together with Shift is neither Command alone nor Shift alone, and such
// a press is handled like a plain one.
bool isAlone(const uip::Event& event, uip::ModifierFlag flag) {
    return uip::hasExactlyOneModifier(event.modifierFlags) && (event.modifierFlags & flag);
}

bool controlHeld(const uip::Event& event) {
    return event.modifierFlags & uip::ControlKeyMask;
}

// The zone reaches 10 points to both sides of the edge, so an edge can be grabbed from just
// outside the selection. In a selection narrower than 20 points the two zones overlap.
QRectF leftEdgeZone(const QRectF& selection) {
    return {selection.x() - kEdgeZoneHalfWidth, selection.y(), 2 * kEdgeZoneHalfWidth, selection.height()};
}

QRectF rightEdgeZone(const QRectF& selection) {
    return {selection.x() + selection.width() - kEdgeZoneHalfWidth, selection.y(), 2 * kEdgeZoneHalfWidth,
            selection.height()};
}

} // namespace

// Hit testing ---------------------------------------------------------------------------------

ZBWaveView::MarkerHit ZBWaveView::markerHitAt(const std::vector<vesk::Marker>& markers, const QPointF& point,
                                              bool captionsOnly) const {
    // The first marker in list order wins where several overlap, and within one marker and channel
    // the caption comes before the handles. The hit carries the marker with it, so callers don't
    // look it up again.
    for (const vesk::Marker& marker : markers) {
        for (Int64 channel = 0; channel < channelCount(); ++channel) {
            const QRectF area = channelRect(channel);
            if (NRUIPointInRect(point, captionRectForMarkerInsideRect(marker, area)))
                return {MarkerHit::Zone::Caption, marker};
            // The context menu opens from captions alone, so its caller skips the handles.
            if (captionsOnly) continue;
            const QRectF markerRect = rectForMarkerInsideRect(marker, area);
            if (NRUIPointInRect(point, leftHandleRectForMarkerRect(markerRect)))
                return {MarkerHit::Zone::LeftHandle, marker};
            if (NRUIPointInRect(point, rightHandleRectForMarkerRect(markerRect)))
                return {MarkerHit::Zone::RightHandle, marker};
        }
    }
    return {};
}

std::pair<size_t, ZBWaveViewEventState>
ZBWaveView::selectionEdgeAt(const std::vector<vesk::Selection>& selections, const QPointF& point) const {
    // The earlier selection wins, and its start is tried before its end, which settles overlapping
    // zones in a short selection.
    for (size_t index = 0; index < selections.size(); ++index) {
        const QRectF area = rectForSelection(selections[index]);
        if (NRUIPointInRect(point, leftEdgeZone(area)))
            return {index, ZBWaveViewEventState::DraggingSelectionStart};
        if (NRUIPointInRect(point, rightEdgeZone(area)))
            return {index, ZBWaveViewEventState::DraggingSelectionEnd};
    }
    // Idle means that no edge was hit; the index of 0 then has no meaning and must not be used.
    return {0, ZBWaveViewEventState::Idle};
}

// The strip is the 20 points at the end of the channel with the larger y.
bool ZBWaveView::pointInMarkerStrip(const QPointF& point) const {
    for (Int64 channel = 0; channel < channelCount(); ++channel) {
        const QRectF area = channelRect(channel);
        const QRectF strip(area.x(), area.y() + area.height() - kMarkerStripHeight, area.width(),
                           kMarkerStripHeight);
        if (NRUIPointInRect(point, strip)) return true;
    }
    return false;
}

// Gives 0 in a channel's outer band, where the pointer picks that channel, and 1 elsewhere, where
// it picks them all.
int32_t ZBWaveView::selRegionForMouseLocation(const QPointF& point) const {
    const QRectF wave = waveFormRect();
    const double middle = wave.y() + wave.height() * 0.5;
    for (Int64 channel = 0; channel < channelCount(); ++channel) {
        const QRectF area = channelRect(channel);
        if (!NRUIPointInRect(point, area)) continue;
        const double bandHeight = area.height() * kOuterBandFraction;
        // The band lies on the side away from the waveform's middle. With two channels at y 0 to
        // 100 and 100 to 200, the bands are 0 to 30 and 170 to 200, so a point at y 20 gives 0 and
        // one at y 60 gives 1.
        const double bandBottom = area.y() >= middle ? area.y() + area.height() - bandHeight : area.y();
        if (NRUIPointInRect(point, {area.x(), bandBottom, area.width(), bandHeight})) return 0;
    }
    return 1;
}

void ZBWaveView::setChannelsFromPointer(ZBWaveViewSelectionData& data, const QPointF& point) const {
    // With a single channel there is nothing to choose between, so the outer band has no effect.
    if (channelCount() == 1 || selRegionForMouseLocation(point) == 1) {
        data.selectingOverAllChannels = true;
        return;
    }
    data.selectingOverAllChannels = false;
    // The same data passes through here repeatedly during a drag, so the channels of the previous
    // pointer position have to go first.
    data.validForChannels.clear();
    for (Int64 channel = 0; channel < channelCount(); ++channel) {
        if (NRUIPointInRect(point, channelRect(channel))) data.validForChannels.push_back(channel);
    }
}

// Answers from the event state alone: true from a press on an edge, or from the first drag of a
// new selection, until the release or abandonGesture.
bool ZBWaveView::dragOwnsSelections() const {
    return movesASelection(m_eventState);
}

bool ZBWaveView::dragOwnsMarkers() const {
    return movesMarkers(m_eventState);
}

// Press ---------------------------------------------------------------------------------------

void ZBWaveView::mouseDown(const uip::Event& event) {
    // A Control-click is a secondary click: its menu opens at the release.
    if (controlHeld(event)) return uip::View::rightMouseDown(event);
    if (mode() != ZBWaveDisplayMode::Normal || m_isLocked) return;
    // A timer may still be running from a gesture whose release was not handled here.
    stopAutoscroll();

    const QPointF point = event.location;
    const std::vector<vesk::Marker> markerList = markers();
    std::vector<Int64> selectedIDs;
    {
        std::lock_guard markerLock(m_markersLock);
        selectedIDs = m_selectedMarkerIDs;
    }
    // Marker drags measure their movement from this frame.
    m_markerGrabOriginSampleOffset = m_clickLocation = pointToSampleOffset(point);
    const bool commandAlone = isAlone(event, uip::CommandKeyMask);

    // Markers are tried before selections, so a marker lying over a selection's edge is the one
    // that gets grabbed.
    const MarkerHit hit = markerHitAt(markerList, point, false);
    if (hit.zone == MarkerHit::Zone::LeftHandle || hit.zone == MarkerHit::Zone::RightHandle) {
        m_eventState = hit.zone == MarkerHit::Zone::LeftHandle
                           ? ZBWaveViewEventState::DraggingMarkerLeftHandle
                           : ZBWaveViewEventState::DraggingMarkerRightHandle;
        // Keeping the ID rather than the copy lets dragMarkersTo find the marker in the current
        // list, under its lock.
        m_grabbedHandleMarkerID = hit.marker.ID;
        return;
    }
    if (hit.zone == MarkerHit::Zone::Caption) {
        const vesk::Marker& marker = hit.marker;
        // A double click on a range marker selects its frames on all channels: location 1000 with
        // length 500 gives 1000 to 1500. A point marker has no frames to select.
        if (event.clickCount == 2) {
            if (marker.length <= 0) return;
            m_selectionData.selectionStart = marker.location;
            m_selectionData.selectionEnd = marker.location + marker.length;
            m_selectionData.selectingOverAllChannels = true;
            std::vector<vesk::Selection> updated;
            {
                std::lock_guard selectionLock(m_selectionsLock);
                // With Command alone the marker's range joins the existing selections; otherwise
                // it replaces them.
                if (!commandAlone) m_selections.clear();
                m_selections.push_back(m_selectionData.to_selection());
                updated = m_selections;
            }
            m_waveLayer->setNeedsDisplay();
            tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidUpdateSelections(*this, updated); });
            return;
        }
        m_eventState = ZBWaveViewEventState::PressedOnMarkerCaption;
        m_waveLayer->setNeedsDisplay();
        // A marker that is already selected isn't announced again, so a press on one of several
        // selected markers keeps the group together for the drag that may follow.
        if (std::find(selectedIDs.begin(), selectedIDs.end(), marker.ID) == selectedIDs.end()) {
            tellDelegate([&](ZBWaveViewDelegate& d) {
                d.waveViewDidSelectMarkerAddToExistingSelection(marker, commandAlone);
            });
        }
        return;
    }

    if (event.clickCount == 2 && pointInsideWaveRect(point)) {
        // A double click between the outer bands, or in a single channel, asks for a selection
        // over all channels; in an outer band it asks for that channel alone. The action's
        // receiver does the selecting.
        if (selRegionForMouseLocation(point) == 1 || channelCount() == 1) {
            uip::sendAction("selectVisibleRangeBetweenMarkers:", nullptr, this);
            return;
        }
        if (NRUIPointInRect(point, channelRect(0)))
            uip::sendAction("selectVisibleRangeChannel0BetweenMarkers:", nullptr, this);
        if (NRUIPointInRect(point, channelRect(1)))
            uip::sendAction("selectVisibleRangeChannel1BetweenMarkers:", nullptr, this);
        return;
    }

    // The press that clears the marker selection does nothing else: the state stays as it was, and
    // no selection begins until the next press.
    if (!selectedIDs.empty() && pointInMarkerStrip(point)) {
        setSelectedMarkerIDs({});
        tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidDeselectAllMarkers(*this); });
        return;
    }
    // A press beside the waveform leaves the state idle, and the release then looks for a channel
    // label to mute.
    if (!pointInsideWaveRect(point)) return;

    const std::vector<vesk::Selection> current = selections();
    if (const auto [index, edgeState] = selectionEdgeAt(current, point);
        edgeState != ZBWaveViewEventState::Idle) {
        m_eventState = edgeState;
        // The index belongs to the copy taken above. The list may change before the drag arrives,
        // so storeManipulatedSelection checks it again.
        m_manipulatedSelectionIndex = static_cast<Int64>(index);
        // Both ends are loaded because the drag overwrites one of them and must keep the other.
        m_selectionData.selectionStart = current[index].range.begin();
        m_selectionData.selectionEnd = current[index].range.end();
        m_selectionData.selectingOverAllChannels = true;
        return;
    }

    const Int64 frame = pointToSampleOffset(point);
    // With no selection to extend, a Shift-press starts a new one like a plain press.
    const bool extending = isAlone(event, uip::ShiftKeyMask) && !current.empty();
    ZBWaveViewSelectionData pressed;
    if (extending) {
        // Extending acts on the last selection in the list.
        m_manipulatedSelectionIndex = static_cast<Int64>(current.size()) - 1;
        pressed = m_selectionData;
        // The ends may be in either order after a drag to the left, hence the sorting. For 1000 to
        // 3000, a press at 1500 keeps 3000 as the anchor and moves the other end to 1500; a press
        // at 4000 keeps 1000.
        const Int64 low = std::min(pressed.selectionStart, pressed.selectionEnd);
        const Int64 high = std::max(pressed.selectionStart, pressed.selectionEnd);
        // The end nearer the press moves; at the very middle the far end is the upper one.
        pressed.selectionStart = frame <= low + (high - low) / 2 ? high : low;
        pressed.selectionEnd = frame;
    } else {
        // Both ends start on the same frame, and a drag moves the second one.
        pressed.selectionStart = pressed.selectionEnd = frame;
    }
    setChannelsFromPointer(pressed, point);
    // An Option-press keeps the previous anchor: a drag that follows selects from there.
    if (!isAlone(event, uip::AlternateKeyMask)) m_selectionData = pressed;
    // The selection list changes for a new selection only when mouseDragged leaves this state; a
    // release in this state is a click.
    m_eventState = ZBWaveViewEventState::Pressed;
    if (!extending) return;

    const auto updated = storeManipulatedSelection();
    m_waveLayer->setNeedsDisplay();
    // Nothing was stored if the index no longer fits the list, so there is nothing to report.
    if (!updated) return;
    const vesk::Selection proposed = m_selectionData.to_selection();
    tellDelegate([&](ZBWaveViewDelegate& d) {
        d.waveViewDidChangeProposedSelection(*this, proposed);
        d.waveViewDidUpdateSelections(*this, *updated);
    });
}

// Pointer shape -------------------------------------------------------------------------------

void ZBWaveView::mouseMoved(const uip::Event& event) {
    if (mode() != ZBWaveDisplayMode::Normal) return;
    // The tests follow the order of mouseDown, so the pointer's shape tells what a press here
    // would grab.
    if (markerHitAt(markers(), event.location, false).zone != MarkerHit::Zone::None) {
        setCursor(Qt::OpenHandCursor);
    } else if (selectionEdgeAt(selections(), event.location).second != ZBWaveViewEventState::Idle) {
        setCursor(Qt::SizeHorCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

// Drag ----------------------------------------------------------------------------------------

std::optional<std::vector<vesk::Selection>> ZBWaveView::storeManipulatedSelection() {
    // Writes the current gesture's selection into its place and returns a copy of the whole list,
    // so that the caller can pass it to the delegate without the lock.
    std::lock_guard selectionLock(m_selectionsLock);
    // The list can shrink while a drag is under way, and the drag's index may then point past its
    // end. Callers take the empty result as the end of the gesture.
    if (m_manipulatedSelectionIndex < 0 ||
        static_cast<size_t>(m_manipulatedSelectionIndex) >= m_selections.size())
        return std::nullopt;
    m_selections[static_cast<size_t>(m_manipulatedSelectionIndex)] = m_selectionData.to_selection();
    return m_selections;
}

std::optional<std::vector<vesk::Selection>> ZBWaveView::dropManipulatedSelection() {
    std::lock_guard selectionLock(m_selectionsLock);
    if (m_manipulatedSelectionIndex < 0 ||
        static_cast<size_t>(m_manipulatedSelectionIndex) >= m_selections.size())
        return std::nullopt;
    m_selections.erase(m_selections.begin() + static_cast<std::ptrdiff_t>(m_manipulatedSelectionIndex));
    // With the index at -1, a later store or drop finds nothing and can't touch the selection that
    // moved into the freed place.
    m_manipulatedSelectionIndex = -1;
    return m_selections;
}

void ZBWaveView::abandonGesture() {
    // In the idle state, further drag events of the same press fall through to the default case
    // and change nothing.
    m_eventState = ZBWaveViewEventState::Idle;
    stopAutoscroll();
}

// Moves or resizes by the distance since the previous call, not since the press: with the origin
// at 1000 and the pointer at 1200, a marker at 5000 goes to 5200 and the origin becomes 1200. The
// delegate hears of the result at the release.
void ZBWaveView::dragMarkersTo(Int64 frame) {
    const Int64 length = m_documentLength;
    const Int64 origin = m_markerGrabOriginSampleOffset;
    {
        std::lock_guard markerLock(m_markersLock);
        for (vesk::Marker& marker : m_markers) {
            if (m_eventState == ZBWaveViewEventState::MovingMarkers) {
                if (std::find(m_selectedMarkerIDs.begin(), m_selectedMarkerIDs.end(), marker.ID) ==
                    m_selectedMarkerIDs.end())
                    continue;
                // Each on its own: a group squeezes together at the document's ends.
                marker.location = std::max<Int64>(0, marker.location + frame - origin);
                // In a document of 10000 frames, a marker at 9000 with length 800 moved by 500
                // would end at 10300, so it is put back to 9200 with its length kept.
                if (marker.location + marker.length > length) marker.location = length - marker.length;
            } else if (marker.ID != m_grabbedHandleMarkerID) {
                continue;
            } else if (m_eventState == ZBWaveViewEventState::DraggingMarkerLeftHandle) {
                // The location and length change by opposite amounts, so the right end stays put:
                // a marker at 5000 with length 1000, dragged from 5000 to 5200, becomes 5200 with
                // length 800.
                const Int64 newLength = marker.length + origin - frame;
                if (newLength < 0) {
                    // Dragged past its right end: a point there.
                    marker.location += marker.length;
                    marker.length = 0;
                    continue;
                }
                marker.location = std::max<Int64>(0, marker.location - (origin - frame));
                marker.length = newLength;
                if (marker.location + newLength > length) marker.location = length - newLength;
            } else {
                // The location is fixed here: the length stops at 0 when the handle is dragged
                // past the start, and at the document's end on the other side.
                marker.length = std::max<Int64>(0, marker.length + frame - origin);
                if (marker.location + marker.length > length) marker.length = length - marker.location;
            }
        }
    }
    // The origin follows the pointer even where a marker was held back at a limit, so the marker
    // moves again as soon as the pointer turns round.
    m_markerGrabOriginSampleOffset = frame;
    m_waveLayer->setNeedsDisplay();
    // For a move, mouseDragged has already set this shape on leaving the pressed state.
    if (m_eventState != ZBWaveViewEventState::MovingMarkers) setCursor(Qt::ClosedHandCursor);
}

void ZBWaveView::mouseDragged(const uip::Event& event) {
    if (mode() != ZBWaveDisplayMode::Normal || m_isLocked) return;
    const QPointF point = event.location;
    const Int64 frame = pointToSampleOffset(point);
    m_clickLocation = frame;
    // The channels follow the pointer throughout the drag, so a selection can switch between one
    // channel and all of them. The first drag after a press still uses the channels of the press.
    if (movesASelection(m_eventState)) setChannelsFromPointer(m_selectionData, point);

    switch (m_eventState) {
    case ZBWaveViewEventState::PressedOnMarkerCaption:
        // The first drag turns the press into a move, which also makes the release report the
        // markers as altered.
        m_eventState = ZBWaveViewEventState::MovingMarkers;
        setCursor(Qt::ClosedHandCursor);
        [[fallthrough]];
    case ZBWaveViewEventState::MovingMarkers:
    case ZBWaveViewEventState::DraggingMarkerLeftHandle:
    case ZBWaveViewEventState::DraggingMarkerRightHandle:
        dragMarkersTo(frame);
        return;
    case ZBWaveViewEventState::DraggingSelectionStart:
    case ZBWaveViewEventState::DraggingSelectionEnd:
        (m_eventState == ZBWaveViewEventState::DraggingSelectionStart ? m_selectionData.selectionStart
                                                                      : m_selectionData.selectionEnd) = frame;
        setCursor(Qt::ClosedHandCursor);
        break;
    case ZBWaveViewEventState::Pressed: {
        // The lock covers this block alone and must be released before the store below, which
        // takes the same lock.
        std::lock_guard selectionLock(m_selectionsLock);
        // Without Command the new selection replaces the others. This waits for the first drag, so
        // a mere press doesn't lose them.
        if (!isAlone(event, uip::CommandKeyMask)) m_selections.clear();
        // The size before the append is the index the new selection is about to get.
        m_manipulatedSelectionIndex = static_cast<Int64>(m_selections.size());
        m_selections.push_back(m_selectionData.to_selection());
        m_eventState = ZBWaveViewEventState::DraggingNewSelection;
    }
        [[fallthrough]];
    case ZBWaveViewEventState::DraggingNewSelection:
        m_selectionData.selectionEnd = frame;
        break;
    default:
        return;
    }

    // If the selection was removed from the list during the drag, there is nothing left to resize.
    if (!storeManipulatedSelection()) return abandonGesture();
    startAutoscroll();
    m_waveLayer->setNeedsDisplay();
    const vesk::Selection proposed = m_selectionData.to_selection();
    // During the drag the delegate gets the proposed selection; the complete list follows at the
    // release.
    tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidChangeProposedSelection(*this, proposed); });
}

// Autoscroll ----------------------------------------------------------------------------------

void ZBWaveView::startAutoscroll() {
    // Drags call this repeatedly, and the first timer stays in use until stopAutoscroll.
    if (m_autoScrollTimer) return;
    m_autoScrollTimer = new QTimer(this);
    m_autoScrollTimer->setTimerType(Qt::PreciseTimer);
    m_autoScrollTimer->setInterval(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<float>(1.0f / 30.0f)));
    // The timer reads the pointer's position itself, because a pointer held still past the edge
    // sends no drag events.
    QObject::connect(m_autoScrollTimer, &QTimer::timeout, this,
                     [this] { autoscrollTick(mapToBounds(mapFromGlobal(QCursor::pos()))); });
    m_autoScrollTimer->start();
}

void ZBWaveView::stopAutoscroll() {
    delete m_autoScrollTimer;
    // The null pointer is what lets startAutoscroll create a timer again, and it makes a second
    // stop harmless.
    m_autoScrollTimer = nullptr;
}

void ZBWaveView::autoscrollTick(const QPointF& pointer) {
    const QRectF wave = waveFormRect();
    const double left = wave.x(), right = wave.x() + wave.width();
    // Back inside the waveform the ticks do nothing, but the timer runs on in case the pointer
    // leaves again.
    if (pointer.x() >= left && pointer.x() <= right) return;
    if (!movesASelection(m_eventState)) return;

    const double edge = pointer.x() < right ? left : right;
    const double distance = std::min(std::abs(edge - pointer.x()), kAutoscrollMaximumDistance);
    const bool towardsEnd = pointer.x() > left;
    // The speed grows with the distance up to 200 points. With 100000 frames visible, 40 points
    // past the edge give 2000 frames a tick, and 200 points or more give 10000, a tenth of the
    // view.
    const double step = static_cast<double>(m_representedRange.length()) * distance * 0.005 *
                        static_cast<double>(0.1f) * (towardsEnd ? 1 : -1);
    const vesk::Range scrolled = rangeScrolledBy(step);
    // At either end of the document the range can't move any further, so nothing is redrawn or
    // reported.
    if (scrolled.begin() == m_representedRange.begin() && scrolled.length() == m_representedRange.length())
        return;

    // The moving end follows the visible edge on the pointer's side.
    const Int64 end = towardsEnd ? scrolled.end() : scrolled.begin();
    (m_eventState == ZBWaveViewEventState::DraggingSelectionStart ? m_selectionData.selectionStart
                                                                  : m_selectionData.selectionEnd) = end;
    // The selection is stored before the view moves, so a gesture whose selection has gone doesn't
    // scroll.
    if (!storeManipulatedSelection()) return abandonGesture();
    showRepresentedRange(scrolled);
    m_waveLayer->setNeedsDisplay();
    const vesk::Selection proposed = m_selectionData.to_selection();
    tellDelegate([&](ZBWaveViewDelegate& d) {
        d.waveViewDidChangeProposedSelection(*this, proposed);
        d.waveViewDidChangeDisplayRange(*this, scrolled);
    });
}

// Release -------------------------------------------------------------------------------------

void ZBWaveView::changeCursorLocationWithEvent(const uip::Event& event) {
    const Int64 frame = pointToSampleOffset(event.location);
    // The view doesn't set a cursor here; it passes the frame on and leaves the change to the
    // delegate.
    tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidChangeCursorPosition(*this, frame); });
}

void ZBWaveView::toggleMuteAt(const QPointF& point) {
    const QRectF scala = scalaRect();
    for (const auto& [channel, labelSize] : m_scalaChannelLabelSizes) {
        // The measured labels may include channels that the current audio doesn't have.
        if (channel >= channelCount()) continue;
        const QRectF area = channelRect(channel);
        // The target spans the full width of the scale but only the label's height, centred in the
        // channel: a 14 point label in a channel from y 100 to 200 reacts from 143 to 157.
        const QRectF label(scala.x(), area.y() + area.height() / 2 - labelSize.height() / 2, scala.width(),
                           labelSize.height());
        if (!NRUIPointInRect(point, label)) continue;
        const bool muted = isChannelMuted(channel);
        // The delegate receives the new state, the opposite of the one just read.
        tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidSetChannelMuted(*this, channel, !muted); });
        m_scalaLayer->setNeedsDisplay();
        m_waveLayer->setNeedsDisplay();
    }
}

void ZBWaveView::mouseUp(const uip::Event& event) {
    if (controlHeld(event)) return rightMouseUp(event);
    if (mode() != ZBWaveDisplayMode::Normal || m_isLocked) return;
    stopAutoscroll();
    setCursor(Qt::ArrowCursor);

    const ZBWaveViewEventState state = m_eventState;
    // Reset before the delegate is told, so that dragOwnsSelections and dragOwnsMarkers already
    // answer false if it calls back.
    m_eventState = ZBWaveViewEventState::Idle;
    if (movesMarkers(state)) {
        // This is also sent when a handle was pressed and let go without moving, since the press
        // alone enters a marker state.
        tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidAlterMarkers(*this); });
        return;
    }
    const QPointF point = event.location;
    m_clickLocation = pointToSampleOffset(point);
    switch (state) {
    case ZBWaveViewEventState::Idle:
        toggleMuteAt(point);
        return;
    case ZBWaveViewEventState::Pressed: {
        const std::vector<vesk::Selection> current = selections();
        // An Option click moves the cursor and keeps the selections; with no selections there is
        // nothing to clear either.
        if (isAlone(event, uip::AlternateKeyMask) || current.empty())
            return changeCursorLocationWithEvent(event);
        // Shift has done its extending at the press, and a Command click without a drag adds
        // nothing, so both leave the cursor alone.
        if (isAlone(event, uip::ShiftKeyMask) || isAlone(event, uip::CommandKeyMask)) return;
        // A click on a selection's edge keeps the selections.
        if (selectionEdgeAt(current, point).second != ZBWaveViewEventState::Idle) return;
        // A plain click places the cursor first and then drops all selections.
        changeCursorLocationWithEvent(event);
        {
            std::lock_guard selectionLock(m_selectionsLock);
            m_selections.clear();
        }
        m_waveLayer->setNeedsDisplay();
        tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidUpdateSelections(*this, {}); });
        return;
    }
    case ZBWaveViewEventState::DraggingNewSelection:
    case ZBWaveViewEventState::DraggingSelectionStart:
    case ZBWaveViewEventState::DraggingSelectionEnd: {
        // A new selection ends at the release point. A dragged edge keeps the frame from the last
        // drag or autoscroll step.
        if (state == ZBWaveViewEventState::DraggingNewSelection)
            m_selectionData.selectionEnd = m_clickLocation;
        const vesk::Range place = m_selectionData.to_selection().range;
        // A selection dragged down to nothing holds no audio: it goes, and places the cursor as a
        // click does, leaving neither an outline nor a selection label of no length behind.
        const auto updated = place.length() == 0 ? dropManipulatedSelection() : storeManipulatedSelection();
        // The selection vanished from the list before the release, so neither a list nor a cursor
        // position is reported.
        if (!updated) return;
        m_waveLayer->setNeedsDisplay();
        tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidUpdateSelections(*this, *updated); });
        if (place.length() == 0)
            tellDelegate(
                [&](ZBWaveViewDelegate& d) { d.waveViewDidChangeCursorPosition(*this, place.begin()); });
        return;
    }
    // A caption that was pressed and not dragged ends up here: its marker was already selected at
    // the press.
    default:
        return;
    }
}

// Context menus -------------------------------------------------------------------------------

QMenu* ZBWaveView::menuForMarker(const vesk::Marker&) {
    // The marker isn't passed along: the delegate has been given it by waveViewDidSetContextMarker
    // just before. Without a delegate there is no menu.
    const auto answerer = delegate();
    return answerer ? answerer->markerContextMenuForWaveView(*this) : nullptr;
}

void ZBWaveView::menuDidClose() {
    // An ID of -1 stands for no context marker, so the next drawing gives the marker its usual
    // colour back, unless it is selected.
    m_contextMarkerID = -1;
    m_waveLayer->setNeedsDisplay();
}

void ZBWaveView::rightMouseUp(const uip::Event& event) {
    if (mode() != ZBWaveDisplayMode::Normal || m_isLocked) return;
    const MarkerHit hit = markerHitAt(markers(), event.location, true);
    if (hit.zone == MarkerHit::Zone::Caption) {
        // The delegate must know the marker before it is asked for the menu.
        tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidSetContextMarker(hit.marker); });
        QMenu* menu = menuForMarker(hit.marker);
        if (!menu) {
            // No menu will open, so the marker just announced is withdrawn with an empty one.
            tellDelegate([](ZBWaveViewDelegate& d) { d.waveViewDidSetContextMarker({}); });
            return;
        }
        // Set before the menu opens, because the redraw that highlights the marker happens while
        // the menu is up.
        m_contextMarkerID = hit.marker.ID;
        m_waveLayer->setNeedsDisplay();
        // The menu runs to its end inside the call, the marker drawn as the context marker meanwhile.
        uip::popUpContextMenu(*menu, event, *this);
        menuDidClose();
        return;
    }
    // Away from the captions the general menu opens, and a missing delegate or menu means that
    // nothing happens.
    const auto answerer = delegate();
    if (QMenu* menu = answerer ? answerer->contextMenuForWaveView(*this) : nullptr)
        uip::popUpContextMenu(*menu, event, *this);
}
