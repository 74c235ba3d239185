#include "morva/waveform/ZBWaveBars.h"

#include <algorithm>
#include <cmath>
#include <limits>

void ZBWaveBridgeBars(std::span<QRectF> bars) {
    for (size_t i = 0; i + 1 < bars.size(); ++i) {
        QRectF& left = bars[i];
        const QRectF& right = bars[i + 1];
        const double leftBottom = left.y(), leftTop = left.y() + left.height();
        const double rightTop = right.y() + right.height();
        if (leftTop < right.y()) left.setHeight(right.y() - leftBottom);
        if (rightTop < leftBottom) {
            const double gap = leftBottom - rightTop;
            left.setY(leftBottom - gap); // moves the lower edge only: the height grows by the gap
        }
    }
}

std::span<const QRectF> ZBWaveBarColumns::cover(std::span<const QRectF> bars, double scale) {
    const auto device = [scale](double value) { return static_cast<int64_t>(std::llround(value * scale)); };
    int64_t first = std::numeric_limits<int64_t>::max(), last = std::numeric_limits<int64_t>::min();
    for (const QRectF& bar : bars) {
        first = std::min(first, device(bar.left()));
        last = std::max(last, device(bar.right()));
    }
    m_runs.clear();
    if (first >= last) return m_runs;
    m_columns.assign(static_cast<size_t>(last - first), Extent{});
    for (const QRectF& bar : bars) {
        const int64_t bottom = device(bar.y()), top = device(bar.y() + bar.height());
        if (bottom >= top) continue; // fills nothing
        const int64_t end = device(bar.right());
        for (int64_t column = device(bar.left()); column < end; ++column) {
            Extent& extent = m_columns[static_cast<size_t>(column - first)];
            if (extent.bottom == extent.top) {
                extent = {bottom, top};
            } else if (bottom <= extent.top && top >= extent.bottom) {
                extent = {std::min(extent.bottom, bottom), std::max(extent.top, top)};
            } else {
                return bars; // one rectangle per column would paint the gap
            }
        }
    }
    size_t runStart = 0;
    for (size_t column = 1; column <= m_columns.size(); ++column) {
        const Extent& run = m_columns[runStart];
        if (column < m_columns.size() && m_columns[column].bottom == run.bottom &&
            m_columns[column].top == run.top)
            continue;
        if (run.bottom != run.top)
            m_runs.emplace_back(static_cast<double>(first + static_cast<int64_t>(runStart)) / scale,
                                static_cast<double>(run.bottom) / scale,
                                static_cast<double>(column - runStart) / scale,
                                static_cast<double>(run.top - run.bottom) / scale);
        runStart = column;
    }
    return m_runs;
}
