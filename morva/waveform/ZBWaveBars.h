#pragma once
// Waveform bars: the min/max rectangles of one pass on whole device pixels, the bridging that keeps
// a fast-moving waveform connected, and the columns that fill a pass's pixels once. Pure functions
// on plain values, any thread.

#include <QRectF>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

// The nearest line between device pixels to `pixels` (a position in device pixels): halves away
// from zero, as std::round and NRUIAlignRectToDevicePixels round, without a branch on the fraction
// (no predictor guesses the fractions of a waveform's edges). Beyond 2^52 a value is whole
// already; it is limited there, and NaN taken as 0, so that every value converts.
inline int64_t ZBWaveNearestDevicePixel(double pixels) {
    constexpr double kWhole = 4503599627370496.0; // 2^52
    if (!(std::fabs(pixels) < kWhole))
        return static_cast<int64_t>(pixels > 0 ? kWhole : pixels < 0 ? -kWhole : 0);
    const auto whole = static_cast<int64_t>(pixels);
    const double fraction = pixels - static_cast<double>(whole);
    return whole + static_cast<int64_t>(fraction >= 0.5) - static_cast<int64_t>(fraction <= -0.5);
}

// A bar on whole device pixels: columns [left, right), rows [bottom, top) (y up). Kept in device
// pixels from alignment to filling, so no edge is divided by the scale and rounded back again.
struct ZBWaveBar {
    int64_t left = 0, right = 0, bottom = 0, top = 0;

    // In points, equal to the rectangle NRUIAlignRectToDevicePixels gives for the bar's rectangle.
    QRectF points(double scale) const;
    bool operator==(const ZBWaveBar&) const = default;
};

// The device-pixel columns of the bars of a pass, which only the number of bars, their step, how
// much they grow on each side and the scale decide: the same for every redraw of a pan, so kept for
// the last two passes asked for (the outline and the fill pass).
class ZBWaveBarSpans {
public:
    struct Span {
        int64_t left = 0, right = 0;
    };
    // Bar i spans from i * step - grow to (i + 1) * step + grow points, so that bars without growth
    // meet their neighbours exactly. Valid until the next call.
    std::span<const Span> of(size_t count, double step, double grow, double scale);

private:
    struct Kept {
        size_t count = 0;
        double step = 0, grow = 0, scale = 0;
        std::vector<Span> spans;
    };
    Kept m_kept[2];
    // Which entry the next new pass replaces.
    size_t m_older = 0;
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
