#pragma once
// Waveform bars: the min/max rectangles of one pass, and the bridging that keeps a fast-moving
// waveform connected. Pure functions on plain rectangles, any thread.

#include <QRectF>

#include <span>

// Stretches each bar towards its right neighbour when the two do not overlap vertically: up to the
// neighbour's bottom, or down to its top. Bars are taken left to right and the last is never changed.
void ZBWaveBridgeBars(std::span<QRectF> bars);
