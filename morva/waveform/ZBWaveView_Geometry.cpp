// Where everything of the waveform view lies, and how frames map onto points.
#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "morva/waveform/ZBWaveAxis.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewLayout.h"

#include <algorithm>
#include <cmath>

using namespace ZBWaveViewLayout;

// The wave takes what the level scale leaves: bounds 828 points wide give a wave of 800.
QRectF ZBWaveView::waveFormRect() const {
    QRectF area = bounds();
    area.setWidth(area.width() - kScalaWidth);
    return area;
}

QRectF ZBWaveView::scalaRect() const {
    const QRectF area = bounds();
    return {area.width() - kScalaWidth, area.y(), kScalaWidth, area.height()};
}

// The inverse of sampleOffsetToPoint, with fractions of a frame cut off. The result may equal the
// document length, the position just behind the last frame, so it is not always the index of an
// existing frame.
vesk::Int64 ZBWaveView::pointToSampleOffset(const QPointF& point) const {
    const double frame = std::trunc(zbaxis::frameAtX(point.x(), waveFormRect(), m_representedRange));
    // Limited in double first, so a point far outside cannot overflow the conversion.
    return static_cast<Int64>(
        std::clamp(frame, 0.0, static_cast<double>(std::max<Int64>(m_documentLength, 0))));
}

QPointF ZBWaveView::sampleOffsetToPoint(Int64 frame) const {
    const QRectF wave = waveFormRect();
    // An empty range has no scale to map by, so every frame falls on the wave's left edge.
    if (m_representedRange.length() == 0) return {wave.x(), wave.y()};
    const double x = zbaxis::xOfFrame(frame, wave, m_representedRange);
    // Frames outside the visible range are pinned to the nearer edge. Selections and markers built
    // from two such points are thereby cut to the visible part, and have no width when they lie
    // wholly to one side.
    return {std::max(0.0, std::min(x, wave.x() + wave.width())), wave.y()};
}

bool ZBWaveView::pointInsideWaveRect(const QPointF& point) const {
    return NRUIPointInRect(point, waveFormRect());
}

QRectF ZBWaveView::channelRectWithChannelCount(Int64 index, Int64 count) const {
    return zbaxis::channelSlot(waveFormRect(), index, count, kChannelInset);
}

// Here y grows upward, so the strip lies above the channel. Its height equals kChannelInset, the
// space kept free there.
QRectF ZBWaveView::timestampRectForChannel(int32_t index) const {
    const QRectF channel = channelRect(index);
    return {channel.x(), channel.y() + channel.height(), channel.width(), kTimestampHeight};
}

QRectF ZBWaveView::rectForSelection(const vesk::Selection& selection) const {
    const QRectF wave = waveFormRect();
    const double x0 = sampleOffsetToPoint(selection.range.begin()).x();
    const double width = sampleOffsetToPoint(selection.range.end()).x() - x0;
    if (selection.range.m_validForAllChanels) return aligned({x0, wave.y(), width, wave.height()});
    // No channel is listed: the rectangle keeps its place and width but has no height.
    if (selection.range.m_validChannels.empty()) return aligned({x0, wave.y(), width, 0});
    double bottom = 0, top = 0;
    bool first = true;
    // The result is one rectangle from the lowest to the highest listed channel, so channels 0 and
    // 2 also enclose channel 1.
    for (const Int64 index : selection.range.m_validChannels) {
        const QRectF channel = channelRect(index);
        bottom = first ? channel.y() : std::min(bottom, channel.y());
        // The first channel sets both edges, since a starting value of 0 would hold the minimum at
        // 0.
        top = first ? channel.y() + channel.height() : std::max(top, channel.y() + channel.height());
        first = false;
    }
    return aligned({x0, bottom, width, top - bottom});
}

QRectF ZBWaveView::rectForMarkerInsideRect(const vesk::Marker& marker, const QRectF& rect) const {
    double x = sampleOffsetToPoint(marker.location).x();
    // A point marker at the document's end would be drawn just past the wave: its line stays inside.
    if (marker.length == 0) x = std::min(x, waveFormRect().x() + waveFormRect().width() - 1);
    const double width =
        marker.length == 0 ? 1.0 : sampleOffsetToPoint(marker.location + marker.length).x() - x;
    return aligned({x, rect.y(), width, rect.height()});
}

QRectF ZBWaveView::captionRectForMarkerInsideRect(const vesk::Marker& marker, const QRectF& rect) const {
    const QRectF markerRect = rectForMarkerInsideRect(marker, rect);
    const QSizeF text = ZBWaveTextSize(QString::fromStdString(marker.caption), m_captionAttributes.font);
    const double height = std::max(text.height(), kCaptionMinimumHeight);
    // The caption may be wider than its marker: a text of 60 over a marker of 20 gives 65.
    const double width = std::max(markerRect.width(), text.width() + 5);
    double x = markerRect.x();
    // A point marker's flag (the caption and 5 more) that would run past the wave's end, as one at
    // the document's last frame does, hangs to the left of its line instead.
    const double waveEnd = waveFormRect().x() + waveFormRect().width();
    // With the wave ending at 800, a point marker at 799 and a width of 65, 799 + 65 + 5 passes
    // the end, so x becomes 799 + 1 - 65 - 5 = 730.
    if (marker.length == 0 && x + width + 5 > waveEnd)
        x = std::max(waveFormRect().x(), markerRect.x() + markerRect.width() - width - 5);
    return aligned({x, markerRect.y() + markerRect.height() - height, width, height});
}

// The handle lies outside the marker and is centred on its height: a marker 200 high from y 0 puts
// it at 100 - 24 = 76.
QRectF ZBWaveView::leftHandleRectForMarkerRect(const QRectF& markerRect) {
    return {markerRect.x() - kHandleWidth, markerRect.y() + markerRect.height() / 2 - kHandleHeight / 2,
            kHandleWidth, kHandleHeight};
}

QRectF ZBWaveView::rightHandleRectForMarkerRect(const QRectF& markerRect) {
    return {markerRect.x() + markerRect.width(), markerRect.y() + markerRect.height() / 2 - kHandleHeight / 2,
            kHandleWidth, kHandleHeight};
}

QRectF ZBWaveView::cursorRect() const {
    const QRectF wave = waveFormRect();
    const Int64 begin = m_representedRange.begin();
    const Int64 length = m_representedRange.length();
    double fraction = 0;
    // A cursor at or behind the range's end stays on the right edge, and one at or before its
    // beginning on the left, as does any cursor in an empty range.
    if (length != 0 && m_cursorPosition >= begin + length) {
        fraction = 1;
    } else if (length != 0 && m_cursorPosition > begin) {
        fraction =
            std::clamp(static_cast<double>(m_cursorPosition - begin) / static_cast<double>(length), 0.0, 1.0);
    }
    QRectF line = aligned({fraction * wave.width() - 1 + wave.x() - 0.5, wave.y(), 1, wave.height()});
    // At fraction 0 the line is computed to start 1.5 points left of the wave, so it is moved back
    // in to stay visible.
    if (line.x() < wave.x()) line.moveLeft(wave.x());
    if (line.x() + line.width() >= wave.x() + wave.width())
        line.moveLeft(wave.x() + wave.width() - line.width());
    return line;
}
