#pragma once
// Waveform bars: the min/max rectangles of one pass, the bridging that keeps a fast-moving
// waveform connected, and the columns that fill a pass's pixels once. Pure functions on plain
// rectangles, any thread.

#include <QRectF>

#include <cstdint>
#include <span>
#include <vector>

// Stretches each bar towards its right neighbour when the two do not overlap vertically: up to the
// neighbour's bottom, or down to its top. Bars are taken left to right and the last is never changed.
void ZBWaveBridgeBars(std::span<QRectF> bars);

// The pixels of a pass of bars on whole device pixels, as runs of device-pixel columns: each
// column holds what the bars covering it cover, and neighbouring columns with the same extent
// form one rectangle. Outline bars are wider than their step, so each pixel of an outline pass
// would otherwise be filled up to three times; a wide flat stretch becomes one rectangle. When
// the bars covering a column leave a gap between them, the bars themselves are the answer.
class ZBWaveBarColumns {
public:
    // Valid until the next call; `bars` must outlive it.
    std::span<const QRectF> cover(std::span<const QRectF> bars, double scale);

private:
    // Device rows [bottom, top) of one column; empty while bottom == top.
    struct Extent {
        int64_t bottom = 0, top = 0;
    };
    std::vector<Extent> m_columns;
    std::vector<QRectF> m_runs;
};
