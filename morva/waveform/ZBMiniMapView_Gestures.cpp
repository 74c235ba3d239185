// The overview strip's mouse and wheel: each gesture works out the display range it wants and
// reports it; the box moves only when the controller hands the project's range back.
#include "morva/waveform/ZBDisplayRangeArithmetic.h"
#include "morva/waveform/ZBMiniMapView.h"

#include <algorithm>
#include <cmath>

void ZBMiniMapView::mouseDown(const uip::Event& event) {
    if (m_isLocked) return;
    const QPointF p = event.location;
    const Int64 begin = m_displayRange.begin();
    const Int64 length = m_displayRange.length();
    m_mouseState = Idle;
    // The box first: its own first and last points grab the whole box, not a side.
    if (isPointInsideCenterSelectionHandle(p)) {
        m_mouseState = DraggingBox;
        m_grabPixelDifference = sampleOffsetToPoint(begin + length / 2).x() - p.x();
    } else if (isPointInsideLeftSelectionHandle(p)) {
        m_mouseState = DraggingLeftSide;
        m_grabPixelDifference = sampleOffsetToPoint(begin).x() - p.x();
    } else if (isPointInsideRightSelectionHandle(p)) {
        m_mouseState = DraggingRightSide;
        m_grabPixelDifference = sampleOffsetToPoint(begin + length).x() - p.x();
    } else {
        // Beside the box: its middle jumps to the click and the gesture is over.
        m_grabPixelDifference = 0;
        changeSelectionLocationWithEventIsFinal(event, true);
    }
}

void ZBMiniMapView::mouseDragged(const uip::Event& event) {
    if (m_isLocked) return;
    changeSelectionForMouseStateWithEventIsFinal(event, false);
}

void ZBMiniMapView::mouseUp(const uip::Event& event) {
    if (m_isLocked) return;
    changeSelectionForMouseStateWithEventIsFinal(event, true);
    m_mouseState = Idle;
}

void ZBMiniMapView::changeSelectionForMouseStateWithEventIsFinal(const uip::Event& event, bool isFinal) {
    switch (m_mouseState) {
    case DraggingLeftSide:
        changeSelectionLeftEdgeWithEventIsFinal(event, isFinal);
        break;
    case DraggingRightSide:
        changeSelectionRightEdgeWithEventIsFinal(event, isFinal);
        break;
    case DraggingBox:
        changeSelectionLocationWithEventIsFinal(event, isFinal);
        break;
    case Idle:
        break;
    }
}

vesk::Int64 ZBMiniMapView::grabbedSampleOffset(const uip::Event& event) const {
    return pointToSampleOffset(QPointF(event.location.x() + m_grabPixelDifference, 0));
}

void ZBMiniMapView::changeSelectionLeftEdgeWithEventIsFinal(const uip::Event& event, bool isFinal) {
    const Int64 offset = grabbedSampleOffset(event);
    const Int64 end = m_displayRange.end();
    Int64 begin = offset;
    Int64 length = end - offset;
    if (length < kMinimumSelectionLength) {
        begin = end - kMinimumSelectionLength;
        length = kMinimumSelectionLength;
    }
    if (begin < 0) {
        length += begin;
        begin = 0;
    }
    // A document shorter than the shortest box still begins at its start.
    if (begin > m_documentLength - kMinimumSelectionLength)
        begin = std::max<Int64>(0, m_documentLength - kMinimumSelectionLength);
    if (begin + length > m_documentLength) length = m_documentLength - begin;
    report(begin, length, isFinal);
}

void ZBMiniMapView::changeSelectionRightEdgeWithEventIsFinal(const uip::Event& event, bool isFinal) {
    const Int64 begin = m_displayRange.begin();
    Int64 length = std::max(grabbedSampleOffset(event) - begin, kMinimumSelectionLength);
    if (begin + length > m_documentLength) length = m_documentLength - begin;
    report(begin, length, isFinal);
}

void ZBMiniMapView::changeSelectionLocationWithEventIsFinal(const uip::Event& event, bool isFinal) {
    const Int64 length = m_displayRange.length();
    Int64 begin = std::max<Int64>(0, grabbedSampleOffset(event) - length / 2);
    // The box's end stays the shortest box's length before the document's end.
    if (begin + length > m_documentLength - kMinimumSelectionLength)
        begin = std::max<Int64>(0, m_documentLength - length - kMinimumSelectionLength);
    report(begin, length, isFinal);
}

void ZBMiniMapView::scrollWheel(const uip::Event& event) {
    if (m_isLocked) return;
    const double dx = event.scrollingDeltaX;
    const double dy = event.scrollingDeltaY;
    if (std::abs(dx) <= std::abs(dy)) {
        magnifyAroundPointerWithEventAndFactor(event, static_cast<float>(-dy / bounds().height()));
        return;
    }
    // dx points of the strip, in frames of the whole document.
    const Int64 shift = pointToSampleOffset(QPointF(dx, 0));
    reportIfChanged(shiftedInsideDocument(m_displayRange, shift), event);
}

void ZBMiniMapView::magnifyAroundPointerWithEventAndFactor(const uip::Event& event, float factor) {
    if (factor < 0 && zbdisplay::magnification(m_displayRange.length(), m_documentLength) == 1.0f) return;
    const vesk::Range zoomed = zbdisplay::magnifyRange(m_displayRange, factor, m_documentLength);
    // The box keeps its middle.
    const Int64 shift = m_displayRange.length() / 2 - zoomed.length() / 2;
    reportIfChanged(shiftedInsideDocument(zoomed, shift), event);
}

vesk::Range ZBMiniMapView::shiftedInsideDocument(const vesk::Range& range, Int64 shift) const {
    vesk::Range moved = zbdisplay::moveDisplayRange(range, static_cast<double>(shift), m_documentLength);
    if (moved.end() > m_documentLength) moved.m_length = m_documentLength - moved.m_begin;
    return moved;
}

void ZBMiniMapView::reportIfChanged(const vesk::Range& range, const uip::Event& event) {
    if (range.begin() == m_displayRange.begin() && range.length() == m_displayRange.length()) return;
    // Qt's end of a scroll ends both the fingers and the momentum; momentum steps are changes.
    report(range.begin(), range.length(), event.phase == uip::ScrollPhase::Ended);
}

void ZBMiniMapView::report(Int64 begin, Int64 length, bool isFinal) {
    const auto answerer = delegate();
    if (!answerer) return;
    vesk::Range wanted = m_displayRange;
    wanted.m_begin = begin;
    wanted.m_length = length;
    answerer->miniMapDidChangeDisplayRangeIsFinalSelection(*this, wanted, isFinal);
}
