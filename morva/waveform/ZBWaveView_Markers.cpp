// Markers on one channel of the waveform: a flag and a line for a point marker, a framed range
// with its caption box (the caption cut off at the range's end) for a range marker, handles on the
// selected ones.
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Path.h"

#include <algorithm>

namespace {

uip::Path polygon(std::initializer_list<QPointF> corners) {
    uip::Path path;
    bool first = true;
    for (const QPointF& corner : corners) {
        if (first) {
            path.moveTo(corner);
        } else {
            path.lineTo(corner);
        }
        first = false;
    }
    path.closePath();
    return path;
}

// Tabs whose outer corners are cut off 2 points across and 4 points down.
uip::Path leftHandle(const QRectF& r) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    return polygon(
        {{x + w, y}, {x + w - 2, y}, {x, y + 4}, {x, y + h - 4}, {x + w - 2, y + h}, {x + w, y + h}});
}

uip::Path rightHandle(const QRectF& r) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    return polygon({{x, y}, {x + 2, y}, {x + w, y + 4}, {x + w, y + h - 4}, {x + 2, y + h}, {x, y + h}});
}

} // namespace

void ZBWaveView::drawMarkersSelectedMarkerIDsInRect(uip::Canvas& canvas,
                                                    const std::vector<vesk::Marker>& markers,
                                                    const std::vector<Int64>& selectedMarkerIDs,
                                                    const QRectF& rect) {
    canvas.saveGraphicsState();
    canvas.setAntialiasing(true);
    for (const vesk::Marker& marker : markers) {
        const bool selected = std::count(selectedMarkerIDs.begin(), selectedMarkerIDs.end(), marker.ID) > 0;
        const uip::Color& color =
            selected || marker.ID == m_contextMarkerID ? m_markerActiveFillColor : m_markerNormalFillColor;
        QRectF markerRect = rectForMarkerInsideRect(marker, rect);
        const QRectF caption = captionRectForMarkerInsideRect(marker, rect);
        const auto fillFlag = [&] {
            canvas.fill(uip::Path::roundedRect(
                            {caption.x(), caption.y(), caption.width() + 5, caption.height()}, 2, 2),
                        color);
        };
        if (marker.length == 0) {
            fillFlag();
            canvas.fillRect(markerRect, color);
        } else {
            markerRect = {markerRect.x(), markerRect.y() + 2, markerRect.width(), markerRect.height() - 3};
            const QRectF inner = aligned({markerRect.x() + 1, markerRect.y() + 1, markerRect.width() - 2,
                                          markerRect.height() - caption.height() - 1});
            uip::Path frame = uip::Path::roundedRect(markerRect, 4, 4);
            frame.appendReversed(uip::Path::roundedRect(inner, 3.5, 3.5));
            canvas.fill(frame, color);
        }
        if (selected) {
            canvas.fill(leftHandle(aligned(leftHandleRectForMarkerRect(markerRect))), color);
            canvas.fill(rightHandle(aligned(rightHandleRectForMarkerRect(markerRect))), color);
        }
        // A range's caption stays inside the range: running on, it covered its neighbours.
        if (marker.length != 0) {
            canvas.saveGraphicsState();
            canvas.clipToRect(markerRect);
        }
        m_texts.draw(canvas, QString::fromStdString(marker.caption), m_captionAttributes,
                     {caption.x() + 6, caption.y() + 1});
        if (marker.length != 0) canvas.restoreGraphicsState();
    }
    canvas.restoreGraphicsState();
}
