/*
 * Turns the bars of a pass into few rectangles, working in whole device pixels and dividing by the
 * scale only when a rectangle is made. Bridging changes the bars in place, so it counts only when
 * done before cover reads them. Spans, columns and runs live in reused buffers, which is why a
 * returned span lasts only until the next call.
 */
#include "morva/waveform/ZBWaveBars.h"

#include <algorithm>
#include <limits>

QRectF ZBWaveBar::points(double scale) const {
    // With y up, the bar's bottom is the smaller y and so becomes the rectangle's origin.
    return QRectF(QPointF(static_cast<double>(left) / scale, static_cast<double>(bottom) / scale),
                  QPointF(static_cast<double>(right) / scale, static_cast<double>(top) / scale));
}

std::span<const ZBWaveBarSpans::Span> ZBWaveBarSpans::of(size_t count, double step, double grow,
                                                         double scale) {
    for (size_t entry = 0; entry < 2; ++entry) {
        const Kept& kept = m_kept[entry];
        if (kept.count == count && kept.step == step && kept.grow == grow && kept.scale == scale) {
            // A hit makes the other entry the next to be replaced, so two alternating passes both
            // stay kept.
            m_older = 1 - entry;
            return kept.spans;
        }
    }
    Kept& kept = m_kept[m_older];
    m_older = 1 - m_older;
    // The old vector is moved through the new value, so its memory is used again.
    kept = {count, step, grow, scale, std::move(kept.spans)};
    kept.spans.resize(count);
    // A bar's right edge comes from the same product as its neighbour's left edge: added up as
    // left + width, the two differ in the last bit now and then, and where that lands on a half
    // pixel the pass leaves a column of the waveform unfilled.
    for (size_t i = 0; i < count; ++i) {
        const double left = static_cast<double>(i) * step - grow;
        const double right = static_cast<double>(i + 1) * step + grow;
        // With step 0.75, grow 0.25 and scale 2, bar 1 runs from 1 to 3.5 and takes columns [1,
        // 4).
        kept.spans[i] = {ZBWaveNearestDevicePixel(left * scale), ZBWaveNearestDevicePixel(right * scale)};
    }
    return kept.spans;
}

void ZBWaveBridgeBars(std::span<ZBWaveBar> bars) {
    for (size_t i = 0; i + 1 < bars.size(); ++i) {
        ZBWaveBar& left = bars[i];
        const ZBWaveBar& right = bars[i + 1];
        // Rows [0, 3) beside [5, 8) become [0, 5). Only the left bar changes, so the next step
        // still compares its neighbour's original rows.
        if (left.top < right.bottom) left.top = right.bottom;
        if (right.top < left.bottom) left.bottom = right.top;
    }
}

std::span<const QRectF> ZBWaveBarColumns::cover(std::span<const ZBWaveBar> bars, double scale) {
    int64_t first = std::numeric_limits<int64_t>::max(), last = std::numeric_limits<int64_t>::lowest();
    for (const ZBWaveBar& bar : bars) {
        first = std::min(first, bar.left);
        last = std::max(last, bar.right);
    }
    m_runs.clear();
    // Without bars the limits keep their starting values, so this also stops a negative column
    // count.
    if (first >= last) return m_runs;
    m_columns.assign(static_cast<size_t>(last - first), Extent{});
    for (const ZBWaveBar& bar : bars) {
        if (bar.bottom >= bar.top) continue; // fills nothing
        for (int64_t column = bar.left; column < bar.right; ++column) {
            Extent& extent = m_columns[static_cast<size_t>(column - first)];
            if (extent.bottom == extent.top) {
                extent = {bar.bottom, bar.top};
            } else if (bar.bottom <= extent.top && bar.top >= extent.bottom) {
                // Touching counts as joined: [0, 2) and [2, 5) make [0, 5), while [0, 2) and [3,
                // 5) leave row 2 open and send the whole pass back as single bars. A later bar
                // that would close the gap is not waited for.
                extent = {std::min(extent.bottom, bar.bottom), std::max(extent.top, bar.top)};
            } else {
                // One rectangle per column would paint the gap.
                m_runs.clear();
                for (const ZBWaveBar& each : bars)
                    m_runs.push_back(each.points(scale));
                return m_runs;
            }
        }
    }
    size_t runStart = 0;
    // The loop goes one past the last column so that the final run is closed too; the size test
    // comes first to keep that step from reading beyond the end.
    for (size_t column = 1; column <= m_columns.size(); ++column) {
        const Extent& run = m_columns[runStart];
        if (column < m_columns.size() && m_columns[column].bottom == run.bottom &&
            m_columns[column].top == run.top)
            continue;
        // Columns no bar filled form runs of their own and give no rectangle. Three equal columns
        // from device column 10 at scale 2 give x 5 and width 1.5.
        if (run.bottom != run.top)
            m_runs.emplace_back(static_cast<double>(first + static_cast<int64_t>(runStart)) / scale,
                                static_cast<double>(run.bottom) / scale,
                                static_cast<double>(column - runStart) / scale,
                                static_cast<double>(run.top - run.bottom) / scale);
        runStart = column;
    }
    return m_runs;
}
