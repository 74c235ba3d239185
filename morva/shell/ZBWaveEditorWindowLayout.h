#pragma once
// The editor window's fixed sizes, in points, and how a placed view fills its anchor: what the
// window controller and the sub-controllers it places share, so that none of them includes the
// window controller. Main thread.

class QWidget;

namespace ZBWaveEditorWindowLayout {
inline constexpr double kContentWidth = 980;
inline constexpr double kContentHeight = 560;
inline constexpr double kTitleBarHeight = 58;

// Puts the view into the anchor, filling it and following its size.
void addViewToAnchorView(QWidget* view, QWidget* anchor);
} // namespace ZBWaveEditorWindowLayout
