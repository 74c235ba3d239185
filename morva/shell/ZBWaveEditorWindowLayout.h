#pragma once
// The editor window's fixed sizes, in points, and how a placed view fills its anchor: what the
// window controller and the sub-controllers it places share, so that none of them includes the
// window controller. Main thread.

class QWidget;

namespace ZBWaveEditorWindowLayout {
inline constexpr double kContentWidth = 980;
inline constexpr double kContentHeight = 560;
inline constexpr double kTitleBarHeight = 58;
// The least height of a window on a mono or stereo document.
inline constexpr int kMinimumHeight = 360;

// The least height of a window on a document of `channels`: every channel's lane in the waveform
// as tall as a stereo document's lane at kMinimumHeight. `otherRows` is what the window's other
// rows take beside the waveform; never more than `available`, the screen's free height.
int minimumHeightForChannels(int channels, int otherRows, int available);

// Puts the view into the anchor, filling it and following its size.
void addViewToAnchorView(QWidget* view, QWidget* anchor);
} // namespace ZBWaveEditorWindowLayout
