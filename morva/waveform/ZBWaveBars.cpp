#include "morva/waveform/ZBWaveBars.h"

#include <algorithm>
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
    // The bars lie on whole device pixels: each edge is an integer give or take a rounding error,
    // which the nearest integer takes away (a libm rounding call per edge costs more than the rest).
    const auto device = [scale](double value) {
        const double pixels = value * scale;
        return static_cast<int64_t>(pixels < 0 ? pixels - 0.5 : pixels + 0.5);
    };
    double left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::lowest();
    for (const QRectF& bar : bars) {
        left = std::min(left, bar.left());
        right = std::max(right, bar.right());
    }
    if (bars.empty()) left = right = 0;
    const int64_t first = device(left), last = device(right);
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
