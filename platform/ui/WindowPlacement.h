// Where a new top-level window opens: centred over another window or a screen, or one step down
// and to the right of the last one (the desktop's cascade). Every answer keeps a window that fits
// wholly inside the available area. Pure arithmetic on top-left corners; any thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace uip {

// The top-left corner of a window of `size` centred over `over`, moved into `available`.
QPoint centredTopLeft(const QRect& over, const QSize& size, const QRect& available);
// One cascade step below and right of `previous`; back at the available area's top-left corner
// when the step would leave the area.
QPoint cascadedTopLeft(const QPoint& previous, const QSize& size, const QRect& available);

} // namespace uip
