#pragma once
// The fixed sizes of the waveform view's layout, in points.

namespace ZBWaveViewLayout {
// The level scale at the right edge.
inline constexpr double kScalaWidth = 28;
// Taken from the top and the bottom of each channel's slot; the top one holds the time stamps.
inline constexpr double kChannelInset = 20;
inline constexpr double kTimestampHeight = 20;
inline constexpr double kCaptionMinimumHeight = 15;
inline constexpr double kHandleWidth = 6;
inline constexpr double kHandleHeight = 48;
} // namespace ZBWaveViewLayout
