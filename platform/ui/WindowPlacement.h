// Where a new top-level window opens: centred over another window or a screen, or one step down
// and to the right of the last one (the desktop's cascade). Every answer keeps a window that fits
// wholly inside the available area. Pure arithmetic on top-left corners; any thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <span>

namespace uip {

// The top-left corner of a window of `size` centred over `over`, moved into `available`.
QPoint centredTopLeft(const QRect& over, const QSize& size, const QRect& available);
// The same, but with the window's top edge no higher than `top` where the area leaves room below
// it: a panel over a window keeps the window's menu bar in view.
QPoint centredTopLeftBelow(const QRect& over, int top, const QSize& size, const QRect& available);
// One cascade step below and right of `previous`; back at the available area's top-left corner
// when the step would leave the area.
QPoint cascadedTopLeft(const QPoint& previous, const QSize& size, const QRect& available);
// `wanted`, or the first cascade step from it that no window of `taken` (their top-left corners)
// already occupies: two windows opened at one spot never hide each other wholly.
QPoint unoccupiedTopLeft(const QPoint& wanted, const QSize& size, const QRect& available,
                         std::span<const QPoint> taken);

} // namespace uip
