#pragma once
// Waveform bars: the min/max rectangles of one pass on whole device pixels, the bridging that keeps
// a fast-moving waveform connected, and the columns that fill a pass's pixels once. Pure functions
// on plain values, any thread.

#include <QRectF>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

// A bar on whole device pixels: columns [left, right), rows [bottom, top) (y up). Kept in device
// pixels from alignment to filling, so no edge is divided by the scale and rounded back again.
struct ZBWaveBar {
    int64_t left = 0, right = 0, bottom = 0, top = 0;

    // Each edge of `rect` (points) moved to the nearest line between device pixels at `scale`, as
    // NRUIAlignRectToDevicePixels moves it. Inline: a frame aligns thousands of bars.
    static ZBWaveBar aligned(const QRectF& rect, double scale) {
        return {nearest(rect.left() * scale), nearest(rect.right() * scale), nearest(rect.top() * scale),
                nearest(rect.bottom() * scale)};
    }
    // In points, equal to the rectangle NRUIAlignRectToDevicePixels gives.
    QRectF points(double scale) const;
    bool operator==(const ZBWaveBar&) const = default;

private:
    // Halves away from zero, as std::round, without a branch on the fraction (no predictor guesses
    // the fractions of a waveform's edges). Beyond 2^52 a value is whole already; it is limited
    // there, and NaN taken as 0, so that every value converts.
    static int64_t nearest(double pixels) {
        constexpr double kWhole = 4503599627370496.0; // 2^52
        if (!(std::fabs(pixels) < kWhole))
            return static_cast<int64_t>(pixels > 0 ? kWhole : pixels < 0 ? -kWhole : 0);
        const auto whole = static_cast<int64_t>(pixels);
        const double fraction = pixels - static_cast<double>(whole);
        return whole + static_cast<int64_t>(fraction >= 0.5) - static_cast<int64_t>(fraction <= -0.5);
    }
};

// Stretches each bar towards its right neighbour when the two do not overlap vertically: up to the
// neighbour's bottom, or down to its top. Bars are taken left to right and the last is never changed.
void ZBWaveBridgeBars(std::span<ZBWaveBar> bars);

// The pixels of a pass of bars as runs of device-pixel columns: each column holds what the bars
// covering it cover, and neighbouring columns with the same extent form one rectangle. Outline bars
// are wider than their step, so each pixel of an outline pass would otherwise be filled up to three
// times; a wide flat stretch becomes one rectangle. When the bars covering a column leave a gap
// between them, the bars themselves are the answer.
class ZBWaveBarColumns {
public:
    // In points at `scale`; valid until the next call.
    std::span<const QRectF> cover(std::span<const ZBWaveBar> bars, double scale);

private:
    // Device rows [bottom, top) of one column; empty while bottom == top.
    struct Extent {
        int64_t bottom = 0, top = 0;
    };
    std::vector<Extent> m_columns;
    std::vector<QRectF> m_runs;
};
