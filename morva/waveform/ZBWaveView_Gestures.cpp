// Zooming and scrolling the waveform with the wheel, the trackpad and a pinch: a mostly vertical
// scroll zooms around the frame under the pointer, a mostly horizontal one pans, a pinch zooms
// like a vertical scroll. The view shows the new range at once and reports it to its delegate.
#include "morva/waveform/ZBDisplayRangeArithmetic.h"
#include "morva/waveform/ZBWaveView.h"

#include <algorithm>
#include <cmath>

namespace {

// Trackpad pans move the content this much faster than the fingers.
constexpr float kPanSpeedDivisor = 0.3f;
// One wheel notch zooms by this fraction of the view's height in notches, or pans this fraction
// of the visible length.
constexpr float kZoomPerNotchDivisor = -0.1f;
constexpr double kPanPerNotch = 0.05;

} // namespace

float ZBWaveView::magnification() const {
    return zbdisplay::magnification(m_representedRange.length(), m_documentLength);
}

vesk::Range ZBWaveView::rangeScrolledBy(double frames) const {
    const Int64 length = m_representedRange.length();
    // Limited in double first, so a wild shift cannot overflow the conversion.
    const double moved = std::clamp(static_cast<double>(m_representedRange.begin()) + std::trunc(frames), 0.0,
                                    static_cast<double>(std::max<Int64>(m_documentLength, 0)));
    vesk::Range scrolled = m_representedRange;
    scrolled.m_begin = static_cast<Int64>(moved);
    if (scrolled.m_begin + length > m_documentLength)
        scrolled.m_begin = std::max<Int64>(0, m_documentLength - length);
    if (scrolled.m_begin + length > m_documentLength) scrolled.m_length = m_documentLength - scrolled.m_begin;
    return scrolled;
}

void ZBWaveView::showRepresentedRange(const vesk::Range& range) {
    {
        // A refresh's load reads the range on a worker.
        std::lock_guard pyramid(m_mipMaplock);
        m_representedRange = range;
    }
    m_timestampsDirty = true;
    updateCursorLayerAnimate(false);
}

void ZBWaveView::beginGestureWithEvent(const uip::Event& event) {
    const QRectF wave = waveFormRect();
    if (m_isLocked || !(wave.width() > 0)) return;
    m_magnificationCenterOffset = static_cast<Int64>(static_cast<double>(m_representedRange.begin()) +
                                                     static_cast<double>(m_representedRange.length()) *
                                                         (event.location.x() - wave.x()) / wave.width());
}

void ZBWaveView::magnifyWithEvent(const uip::Event& event) {
    magnifyAroundPointerWithEvent(event, static_cast<float>(event.magnification * 0.5));
}

void ZBWaveView::magnifyAroundPointerWithEvent(const uip::Event& event, float factor) {
    if (factor < 0 && magnification() == 1.0f) return;
    const QRectF wave = waveFormRect();
    if (!(wave.width() > 0)) return;
    const vesk::Range zoomed = zbdisplay::magnifyRange(m_representedRange, factor, m_documentLength);
    // The frame the pointer would have over the zoomed range, moved to the anchor.
    const auto underPointer =
        std::trunc(static_cast<double>(zoomed.begin()) +
                   static_cast<double>(zoomed.length()) * (event.location.x() - wave.x()) / wave.width());
    const double middle = static_cast<double>(zoomed.begin()) + static_cast<double>(zoomed.length()) * 0.5;
    const double centre = static_cast<double>(m_magnificationCenterOffset) - (underPointer - middle);
    const vesk::Range shown = zbdisplay::moveDisplayRangeToCenter(zoomed, centre, m_documentLength);
    showRepresentedRange(shown);
    tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidChangeDisplayRange(*this, shown); });
}

void ZBWaveView::scrollWheel(const uip::Event& event) {
    if (mode() == ZBWaveDisplayMode::RecordingHidden || m_isLocked) return;
    beginGestureWithEvent(event);
    const bool precise = event.hasPreciseScrollingDeltas;
    // A plain wheel counts in notches, a trackpad in points.
    const double notchOrPoint = precise ? 1.0 : uip::kPointsPerWheelNotch;
    const double dy = event.scrollingDeltaY / notchOrPoint;
    const double dx = event.scrollingDeltaX / notchOrPoint;
    const double height = bounds().height();

    if (std::abs(dy) >= std::abs(dx)) {
        const double factor =
            precise ? -dy / height : dy / (height * static_cast<double>(kZoomPerNotchDivisor));
        magnifyAroundPointerWithEvent(event, static_cast<float>(factor));
        return;
    }

    const auto length = static_cast<double>(m_representedRange.length());
    const double width = bounds().width();
    double shift = dx;
    if (!precise) {
        shift = dx * length * kPanPerNotch;
    } else if (length > width) {
        // More than one frame per point: the content keeps pace with the fingers.
        shift = dx * length / (width * static_cast<double>(kPanSpeedDivisor));
    }
    // The content follows the fingers: a positive dx shows earlier frames.
    const vesk::Range scrolled = rangeScrolledBy(-shift);
    if (scrolled.begin() == m_representedRange.begin() && scrolled.length() == m_representedRange.length())
        return;
    showRepresentedRange(scrolled);
    tellDelegate([&](ZBWaveViewDelegate& d) { d.waveViewDidChangeDisplayRange(*this, scrolled); });
}
