// The grid layer: time stamps above each channel, level lines across it, vertical lines at the
// grid's frames and the stereo separator; and the grid arithmetic the cursor commands step by.
#include "morva/waveform/ZBWaveView.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

// Half a second is the starting unit because stamps then fall on round times. At 44100 Hz the step
// starts at 22050; with 441000 frames visible the quotient is 20, so the step doubles to 44100,
// the quotient falls to 10 and the second loop halves the step back to 22050.
std::vector<vesk::Int64> ZBWaveView::gridOffsets() const {
    // Half a second, doubled or halved until the visible range holds 11 to 21 intervals.
    Int64 step = static_cast<Int64>(m_audioFormat.sampleRate * 0.5);
    // A sample rate below 2 gives a step of 0, which the divisions below can't take. The callers
    // read the empty list as having no grid.
    if (step <= 0) return {};
    const Int64 begin = m_representedRange.begin();
    const Int64 length = m_representedRange.length();
    while (length / step >= 20)
        step *= 2;
    while (length / step <= 10) {
        // The step can't go below one frame: halving 1 would give 0 and the next test would divide
        // by it. A visible length of 0 ends here as well, and the list then holds a single offset.
        if (step <= 1) {
            step = 1;
            break;
        }
        step /= 2;
    }
    const Int64 end = begin + length;
    std::vector<Int64> offsets;
    // Starting at the multiple of the step at or before the range's begin keeps lines on the same
    // frames while panning. With a begin of 50000 and a step of 22050 the first offset is 44100,
    // left of the visible range.
    for (Int64 offset = begin - begin % step; offset <= end; offset += step)
        offsets.push_back(offset);
    return offsets;
}

// Gives the grid line after the frame, also when the frame is on a line: with a step of 22050,
// both 22050 and 30000 lead to 44100. With fewer than two offsets there is no step to measure and
// the frame comes back unchanged.
vesk::Int64 ZBWaveView::nextGridPositionForSampleOffset(Int64 frame) const {
    const std::vector<Int64> offsets = gridOffsets();
    if (offsets.size() < 2) return frame;
    const Int64 step = offsets[1] - offsets[0];
    Int64 next = (frame / step + 1) * step;
    // A frame well before the visible range lands on the second offset, since the first one may
    // itself lie before the range.
    if (next < offsets[0]) next = offsets[1];
    // The upper limit is kept at 0 or more because std::clamp needs its limits in order.
    return std::clamp<Int64>(next, 0, std::max<Int64>(m_documentLength, 0));
}

// Counts back one whole step from the frame's own interval, so 44100 with a step of 22050 gives
// 22050. A frame beyond the visible range comes back to the last visible line, and the result
// stays between 0 and the document's end.
vesk::Int64 ZBWaveView::prevnousGridPositionForSampleOffset(Int64 frame) const {
    const std::vector<Int64> offsets = gridOffsets();
    if (offsets.size() < 2) return frame;
    const Int64 step = offsets[1] - offsets[0];
    const Int64 previous = (frame / step - 1) * step;
    return std::max<Int64>(0, std::min({previous, offsets.back(), m_documentLength}));
}

// The result is not limited to the waveform: a frame outside the visible range gets a position
// outside it. With 2000 frames visible from 1000 on, over 500 points starting at x 40, frame 2000
// lands at 290.
float ZBWaveView::xposForSampleLoc(Int64 frame) const {
    const Int64 length = m_representedRange.length();
    if (length == 0) return 0;
    const QRectF wave = waveFormRect();
    const float ratio = static_cast<float>(wave.width() / static_cast<double>(length));
    // The subtraction is done in integers first, so a large frame number doesn't lose its low
    // digits in the float.
    return static_cast<float>(frame - m_representedRange.begin()) * ratio + static_cast<float>(wave.x());
}

// Hours appear only when there are some. One hour, 2 minutes and 3.5 seconds give 01:02:03.500, or
// 01:02:03.500000 for raw samples; the field widths count the point and pad the whole seconds to
// two digits.
QString ZBWaveView::formatTimeInfoRenderingMode(const vesk::utils::math::TimeInfo& info,
                                                ZBWaveRenderingMode mode) {
    QString text;
    if (info.hours > 0) text += QString::asprintf("%02lli:", static_cast<long long>(info.hours));
    text += QString::asprintf("%02lli:", static_cast<long long>(info.minutes));
    text += QString::asprintf(mode == ZBWaveRenderingMode::RawSamples ? "%09.6f" : "%06.3f", info.seconds);
    return text;
}

QString ZBWaveView::timestampForFrameRenderingMode(double frame, ZBWaveRenderingMode mode) const {
    // In double: a single-precision quotient is already off in the sixth decimal of raw labels a
    // few minutes in, and off by milliseconds hours in.
    const double seconds = frame / static_cast<double>(m_audioFormat.sampleRate);
    return formatTimeInfoRenderingMode(vesk::utils::math::timeInfoFromSeconds(seconds), mode);
}

void ZBWaveView::drawGridinRenderingMode(uip::Canvas& canvas, ZBWaveRenderingMode mode) {
    // One list serves both the stamps and the lines, so they can't disagree about the step.
    const std::vector<Int64> offsets = gridOffsets();
    drawTimestampsForOffsetsRenderingMode(canvas, offsets, mode);
    for (Int64 channel = 0; channel < channelCount(); ++channel)
        drawChannelGridVerticalOffsets(canvas, channel, offsets);
    if (channelCount() == 2) {
        const QRectF wave = waveFormRect();
        canvas.fillRect(aligned({wave.x(), wave.y() + wave.height() / 2, wave.width(), 1}),
                        m_seperatorStrokeColor);
    }
}

void ZBWaveView::drawChannelGridVerticalOffsets(uip::Canvas& canvas, Int64 channel,
                                                const std::vector<Int64>& offsets) {
    const QRectF rect = channelRect(channel);
    const double halfHeight = rect.height() / 2;
    const double mid = rect.y() + halfHeight;
    // The list is a member refilled for each channel, which lets it keep its storage between
    // draws.
    m_lines.clear();
    for (size_t point = 1; point < m_dbPoints.size(); ++point) {
        const float level =
            static_cast<float>(vesk::utils::math::decibelToLinear(m_dbPoints[point]) * halfHeight);
        m_lines.push_back(aligned({rect.x(), mid + level, rect.width(), 1}));
        if (level > 0) m_lines.push_back(aligned({rect.x(), mid - level, rect.width(), 1}));
    }
    for (const Int64 offset : offsets) {
        if (offset != 0) m_lines.push_back(aligned({xposForSampleLoc(offset), rect.y(), 1, rect.height()}));
    }
    canvas.fillRects(m_lines, m_gridStrokeColor);
}

void ZBWaveView::drawTimestampsForOffsetsRenderingMode(uip::Canvas& canvas, const std::vector<Int64>& offsets,
                                                       ZBWaveRenderingMode mode) {
    // Every channel shows the same times: each is written once, in the order the labels are drawn.
    m_timestampTexts.clear();
    // The drawing pass takes these texts by position, so both passes must walk the frames through
    // forEachTimestampFrame with the same offsets and mode.
    forEachTimestampFrame(offsets, mode, [&](double frame, double) {
        m_timestampTexts.push_back(timestampForFrameRenderingMode(frame, mode));
    });
    // This has to follow the filling of the texts, which the raw mode measures to find the widest.
    m_timestampStride = timestampStride(offsets, mode);
    for (Int64 channel = 0; channel < channelCount(); ++channel)
        drawTimestampsForChannelOffsetsRenderingMode(canvas, static_cast<int32_t>(channel), offsets, mode);
}

size_t ZBWaveView::timestampStride(const std::vector<Int64>& offsets, ZBWaveRenderingMode mode) const {
    constexpr double kGap = 8; // points between two time stamps
    const double hour = 3600.0 * m_audioFormat.sampleRate;
    double spacing = 0, widest = 0;
    if (mode == ZBWaveRenderingMode::RawSamples) {
        const double count = gridPointCount();
        if (count <= 0) return 1;
        spacing = timestampRectForChannel(0).width() / count;
        // Raw stamps carry microseconds: wider than the sample texts, so measured.
        for (const QString& text : m_timestampTexts)
            widest = std::max(widest, ZBWaveTextSize(text, m_timestampFont).width());
    } else {
        if (offsets.size() < 2) return 1;
        spacing = static_cast<double>(xposForSampleLoc(offsets[1]) - xposForSampleLoc(offsets[0]));
        // The last offset is the latest time, so it decides whether the hour field needs room;
        // that width then counts for all the stamps.
        widest = (static_cast<double>(offsets.back()) >= hour ? m_timestampLongSize : m_timestampShortSize)
                     .width();
    }
    // Written this way round so that a spacing that is not a number also leaves here.
    if (!(spacing > 0)) return 1;
    size_t stride = 1;
    while (static_cast<double>(stride) * spacing < widest + kGap && stride < (size_t{1} << 20))
        stride *= 2;
    return stride;
}

template <class Visit>
void ZBWaveView::forEachTimestampFrame(const std::vector<Int64>& offsets, ZBWaveRenderingMode mode,
                                       Visit&& visit) const {
    if (mode == ZBWaveRenderingMode::RawSamples) {
        // Raw samples: labels spaced evenly across the band rather than at the grid lines.
        const double count = gridPointCount();
        const double begin = static_cast<double>(m_representedRange.begin());
        const double length = static_cast<double>(m_representedRange.length());
        // With 4 points over 1000 frames from frame 200, the visits are at 200, 450, 700 and 950.
        // A count of 0 visits nothing, so the division isn't reached.
        for (double i = 0; i < count; ++i)
            visit(std::trunc(length / count * i + begin), i);
        return;
    }
    for (const Int64 offset : offsets) {
        // Frame 0 gets no stamp. The index is 0.0 here because the drawing works out a grid line's
        // number from its frame.
        if (offset != 0) visit(static_cast<double>(offset), 0.0);
    }
}

void ZBWaveView::drawTimestampsForChannelOffsetsRenderingMode(uip::Canvas& canvas, int32_t channel,
                                                              const std::vector<Int64>& offsets,
                                                              ZBWaveRenderingMode mode) {
    const QRectF band = aligned(timestampRectForChannel(channel));
    canvas.fillRect(band, m_scalaBackgroundColor);
    const ZBWaveTextStyle style{m_timestampFont, m_timestampFontColor};
    const double hour = 3600.0 * m_audioFormat.sampleRate;
    const double count = gridPointCount();
    // The fallback of 1 keeps the division by the step defined when there are fewer than two
    // offsets.
    const Int64 step = offsets.size() >= 2 ? offsets[1] - offsets[0] : 1;
    size_t label = 0;
    forEachTimestampFrame(offsets, mode, [&](double frame, double index) {
        // The counter must advance before the stride test returns, or the stamps after a skipped
        // one would show the wrong times.
        const QString& text = m_timestampTexts[label++];
        // Grid stamps by their line's number, so panning keeps the same lines labelled.
        const auto number = mode == ZBWaveRenderingMode::RawSamples ? static_cast<Int64>(index)
                                                                    : static_cast<Int64>(frame) / step;
        if (number % static_cast<Int64>(m_timestampStride) != 0) return;
        const double x = mode == ZBWaveRenderingMode::RawSamples
                             ? band.width() / count * index + band.x()
                             : xposForSampleLoc(static_cast<Int64>(frame)) + band.x();
        // The two sizes measured beforehand stand in for measuring the text at each draw; from one
        // hour on the stamp has the extra hour field.
        const QSizeF& size = frame >= hour ? m_timestampLongSize : m_timestampShortSize;
        const double y = band.y() + band.height() / 2 - size.height() / 2;
        const QRectF origin = aligned({x - size.width() / 2, y, 1, band.height()});
        m_texts.draw(canvas, text, style, ZBWaveOriginOf(origin));
    });
}
