// The wave layer: per channel the selection shading, the waveform as min/max bars (pyramid peaks
// or averages) or as a line through raw samples, the ornaments of wide pyramid bars and the
// markers; or the banner of a recording shown without its waveform.
#include "morva/waveform/ZBWaveBars.h"
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Path.h"

#include <algorithm>
#include <cmath>

namespace {

// A linear search per selection and channel, reached only for ranges that are not valid for all
// channels.
bool listsChannel(const vesk::Range& range, vesk::Int64 channel) {
    return std::find(range.m_validChannels.begin(), range.m_validChannels.end(), channel) !=
           range.m_validChannels.end();
}

// Both edges count as inside. Callers pass a bar's left edge, so a bar that begins before a
// selection and reaches into it keeps the normal colour.
bool startsInside(double x, const std::vector<QRectF>& selections) {
    return std::any_of(selections.begin(), selections.end(), [&](const QRectF& selection) {
        return selection.x() <= x && x <= selection.x() + selection.width();
    });
}

} // namespace

void ZBWaveView::drawWaveFormWithDataRenderingMode(uip::Canvas& canvas, ChannelSlices data,
                                                   ZBWaveRenderingMode mode) {
    // Only the first channel is checked here; a later channel with fewer than two peaks is turned
    // away by the drawing methods themselves.
    if (data.empty() || data.front().empty()) return;
    for (size_t channel = 0; channel < data.size(); ++channel)
        drawChannelWithDataRenderingMode(canvas, static_cast<Int64>(channel), data[channel], mode);
}

void ZBWaveView::drawChannelWithDataRenderingMode(uip::Canvas& canvas, Int64 channel,
                                                  std::span<const vesk::Peak> data,
                                                  ZBWaveRenderingMode mode) {
    const QRectF rect = channelRect(channel);
    const Int64 begin = m_representedRange.begin();
    const Int64 end = m_representedRange.end();
    std::vector<vesk::Selection> visibleSelections;
    for (const vesk::Selection& selection : m_selections) {
        const vesk::Range& range = selection.range;
        // With 100 to 200 visible, a selection beginning at 200 is left out, while one whose end()
        // is exactly 100 is kept.
        if (range.begin() < end && range.end() >= begin &&
            (range.m_validForAllChanels || listsChannel(range, channel)))
            visibleSelections.push_back(selection);
    }
    std::vector<vesk::Marker> visibleMarkers;
    for (const vesk::Marker& marker : m_markers) {
        // The same edges as for selections, so a marker of length 0 at the first visible frame is
        // still drawn.
        if (marker.location < end && marker.location + marker.length >= begin)
            visibleMarkers.push_back(marker);
    }
    const bool greyOut = isChannelMuted(channel);
    if (mode == ZBWaveRenderingMode::RawSamples) {
        drawRawDataInRectSelectionsMarkersSelectedMarkerIDsGreyOut(
            canvas, data, rect, visibleSelections, visibleMarkers, m_selectedMarkerIDs, greyOut);
    } else {
        // Both the pyramid peaks and the averages come here; only PeakLevels asks for ornaments.
        drawDataMinMaxInRectSelectionsMarkersSelectedMarkerIDsDrawMipMapOrnamentsGreyOut(
            canvas, data, rect, visibleSelections, visibleMarkers, m_selectedMarkerIDs,
            mode == ZBWaveRenderingMode::PeakLevels, greyOut);
    }
}

// Paints back to front: selection shading, optional outline, fill, ornaments, markers. Everything
// is clipped to the pixel-aligned channel rectangle.
void ZBWaveView::drawDataMinMaxInRectSelectionsMarkersSelectedMarkerIDsDrawMipMapOrnamentsGreyOut(
    uip::Canvas& canvas, std::span<const vesk::Peak> data, const QRectF& rect,
    const std::vector<vesk::Selection>& selections, const std::vector<vesk::Marker>& markers,
    const std::vector<Int64>& selectedMarkerIDs, bool drawMipMapOrnaments, bool greyOut) {
    // fillBarPass divides by the number of peaks less one. Leaving before the graphics state is
    // saved also keeps save and restore paired.
    if (data.size() < 2) return;
    const QRectF area = aligned(rect);
    double mid = area.y() + area.height() / 2;
    canvas.saveGraphicsState();
    canvas.clipToRect(area);

    // This member is refilled for each channel and must be ready before fillBarPass, which reads
    // it to find the bars to recolour.
    m_selectionRects.clear();
    for (const vesk::Selection& selection : selections)
        m_selectionRects.push_back(rectForSelection(selection));
    canvas.fillRects(m_selectionRects,
                     greyOut ? m_selectionBackgroundColorMuted : m_selectionBackgroundColor);

    // The outline is a larger set of bars that the fill then covers except for its rim. In a
    // channel 100 points high, a peak from -0.5 to 0.5 is stroked from mid - 26 to mid + 26 and
    // filled from mid - 25 to mid + 25. A flat bar is 3 points high below a fill of 1, so it keeps
    // the same rim.
    if (m_strokeWaveForm) {
        const uip::Color& stroke = greyOut ? m_waveFormStrokeColorMuted : m_waveFormStrokeColor;
        canvas.fillRect(aligned({0, mid, area.width(), 1}), stroke);
        // The centre line occupies mid to mid + 1, so the bars of both passes are centred on its
        // middle.
        mid += 0.5;
        fillBarPass(canvas, data, area, mid, 1, 3, stroke,
                    greyOut ? m_waveFormStrokeColorMuted : m_waveFormStrokeColorSelected);
    }
    // The result refers to m_bars, which each pass overwrites. The ornaments therefore follow the
    // filled bars, not the outline.
    const std::vector<ZBWaveBar>& bars = fillBarPass(
        canvas, data, area, mid, 0, 1, greyOut ? m_waveFormFillColorMuted : m_waveFormFillColorNormal,
        greyOut ? m_waveFormFillColorMuted : m_waveFormFillColorSelected);

    if (drawMipMapOrnaments) {
        m_ornaments.clear();
        for (const ZBWaveBar& deviceBar : bars) {
            // Narrower than two points: no ornament, told without dividing.
            if (static_cast<double>(deviceBar.right - deviceBar.left) < 2 * m_drawingScale) continue;
            const QRectF bar = deviceBar.points(m_drawingScale);
            if (!(bar.width() >= 2.2f)) continue;
            const double centre = bar.x() + bar.width() / 2;
            // A bar 50 points high gets a tick of 9 points at each end.
            const double tick = 0.18 * bar.height();
            m_ornaments.push_back(aligned({centre, bar.y() + bar.height() - tick, 1, tick}));
            m_ornaments.push_back(aligned({centre, bar.y(), 1, tick}));
        }
        canvas.fillRects(m_ornaments, greyOut ? m_ornamentStrokeColorMuted : m_ornamentStrokeColor);
    }
    drawMarkersSelectedMarkerIDsInRect(canvas, markers, selectedMarkerIDs, area);
    canvas.restoreGraphicsState();
}

// Computes every bar in device pixels, fills them all in one colour, then paints those starting in
// a selection again in the other. Needs at least two peaks and an up-to-date m_selectionRects. The
// returned bars are valid until the next pass.
const std::vector<ZBWaveBar>& ZBWaveView::fillBarPass(uip::Canvas& canvas, std::span<const vesk::Peak> data,
                                                      const QRectF& rect, double mid, double grow,
                                                      double minimumHeight, const uip::Color& color,
                                                      const uip::Color& selectedColor) {
    const double halfHeight = rect.height() / 2;
    // There is one step fewer than there are peaks: 801 peaks across 800 points lie 1 point apart.
    const double step = rect.width() / static_cast<double>(data.size() - 1);
    const double scale = m_drawingScale;
    const std::span<const ZBWaveBarSpans::Span> spans = m_barSpans.of(data.size(), step, grow, scale);
    m_bars.resize(data.size());
    // Larger samples get larger y here, so the bottom edge is the smaller coordinate.
    const double bottom = rect.y(), top = rect.y() + rect.height();
    for (size_t i = 0; i < data.size(); ++i) {
        const double low = std::clamp(data[i].min, -1.0f, 1.0f);
        const double high = std::clamp(data[i].max, -1.0f, 1.0f);
        const double height = (high - low) * halfHeight;
        // For a channel from 0 to 100 with mid 50, no grow and a minimum height of 1, a peak from
        // 1.2 to 1.5 clamps to 1 at both ends. Its y of 100 is pulled back to 99, giving a bar
        // from 99 to 100. A peak with min above max is treated as flat too.
        double y = low * halfHeight + mid - grow;
        // A flat bar at full scale, or a peak wholly beyond it, stays inside the channel at its edge.
        if (height <= 0) y = std::max(bottom, std::min(y, top - minimumHeight));
        const double barTop = y + (height > 0 ? height + 2 * grow : minimumHeight);
        m_bars[i] = {spans[i].left, spans[i].right, ZBWaveNearestDevicePixel(y * scale),
                     ZBWaveNearestDevicePixel(barTop * scale)};
    }
    // Runs on the full set before the selected bars are copied out, so both fills use the same
    // edges.
    ZBWaveBridgeBars(m_bars);
    canvas.fillRects(m_barColumns.cover(m_bars, m_drawingScale), color);
    // The same colour again, or no selection to fill, would change no pixel.
    if (selectedColor == color || m_selectionRects.empty()) return m_bars;
    m_selectedBars.clear();
    for (const ZBWaveBar& bar : m_bars) {
        // Bars are held in device pixels and selections in points, hence the division.
        if (startsInside(static_cast<double>(bar.left) / m_drawingScale, m_selectionRects))
            m_selectedBars.push_back(bar);
    }
    canvas.fillRects(m_barColumns.cover(m_selectedBars, m_drawingScale), selectedColor);
    return m_bars;
}

// Each sample is read from the min of its peak. Values are not clamped as they are for bars; the
// clip cuts off what exceeds full scale.
void ZBWaveView::drawRawDataInRectSelectionsMarkersSelectedMarkerIDsGreyOut(
    uip::Canvas& canvas, std::span<const vesk::Peak> data, const QRectF& rect,
    const std::vector<vesk::Selection>& selections, const std::vector<vesk::Marker>& markers,
    const std::vector<Int64>& selectedMarkerIDs, bool greyOut) {
    if (data.size() < 2) return;
    const double halfHeight = rect.height() / 2;
    const double mid = rect.y() + halfHeight;
    canvas.saveGraphicsState();
    canvas.setAntialiasing(true); // the line runs at any slant
    canvas.clipToRect(rect);

    m_selectionRects.clear();
    for (const vesk::Selection& selection : selections)
        m_selectionRects.push_back(rectForSelection(selection));
    canvas.fillRect(aligned({0, mid, rect.width(), 1}), m_gridStrokeColor);

    // Samples more than about 32 points apart get a square each.
    const bool squares = static_cast<double>(data.size()) * 32 < rect.width();
    const double step = rect.width() / static_cast<double>(data.size() - 1);
    m_samplePoints.clear();
    for (size_t i = 0; i < data.size(); ++i)
        m_samplePoints.emplace_back(static_cast<double>(i) * step, data[i].min * halfHeight + mid);
    const double lineWidth = 1; // points
    // Cleared even when no squares are wanted, or the fill below would repeat those of the
    // previous channel.
    m_squares.clear();
    if (squares) {
        for (const QPointF& sample : m_samplePoints)
            m_squares.push_back(aligned({sample.x() - 4, sample.y() - 4, 8, 8}));
    }
    canvas.fillRects(m_squares, m_waveFormStrokeColor);
    canvas.strokePolyline(m_samplePoints, lineWidth, m_waveFormStrokeColor);

    // Here the translucent shading lies over the line, which is drawn again inside it.
    canvas.fillRects(m_selectionRects,
                     greyOut ? m_selectionBackgroundColorMuted : m_selectionBackgroundColor);
    // One rectangle clip per selection (a clip to their union as a path costs far more), stroking
    // only the samples near it: stroking costs the whole line's length however little the clip shows.
    const double lastIndex = static_cast<double>(data.size() - 1);
    // Clamps before the cast, because converting a negative double to size_t is undefined.
    const auto sampleIndex = [&](double index) {
        return static_cast<size_t>(std::min(std::max(0.0, index), lastIndex));
    };
    for (const QRectF& selection : m_selectionRects) {
        const double margin = 2; // points: the line's width and its smoothing stay inside
        // With samples 50 points apart, a selection from 120 to 260 gives floor(118 / 50) = 2 and
        // ceil(262 / 50) = 6, so samples 2 to 6 are stroked.
        const size_t first = sampleIndex(std::floor((selection.left() - margin) / step));
        const size_t last = sampleIndex(std::ceil((selection.right() + margin) / step));
        // A selection wholly to one side of the samples clamps both indices to the same end,
        // leaving no segment to stroke.
        if (first >= last) continue;
        // The inner save and restore limit this clip to one selection; the next selection and the
        // markers need the channel's clip back.
        canvas.saveGraphicsState();
        canvas.clipToRect(selection);
        canvas.strokePolyline(std::span(m_samplePoints).subspan(first, last - first + 1), lineWidth,
                              m_waveFormStrokeColorSelected);
        canvas.restoreGraphicsState();
    }
    drawMarkersSelectedMarkerIDsInRect(canvas, markers, selectedMarkerIDs, rect);
    canvas.restoreGraphicsState();
}

void ZBWaveView::drawRecordingBanner(uip::Canvas& canvas) {
    const QString banner = QStringLiteral("Recordig in progres...");
    const QRectF wave = waveFormRect();
    // Measured in the font it is drawn with, so that half the size can be taken off the centre.
    const QSizeF size = ZBWaveTextSize(banner, m_bannerFont);
    m_texts.draw(
        canvas, banner, {m_bannerFont, m_bannerTextColor},
        {wave.x() + wave.width() / 2 - size.width() / 2, wave.y() + wave.height() / 2 - size.height() / 2});
}
