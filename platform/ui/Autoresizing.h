// The platform's autoresizing: which of a child's margins and lengths give when its superview's
// size changes. Frames are in the superview's y-up coordinates, so the "min Y" margin is the one
// at the bottom. Pure arithmetic; any thread.
#pragma once

#include <QRectF>
#include <QSizeF>

namespace uip {

// The flags, with the platform's values; combine them with |.
enum AutoresizingMask : unsigned {
    ViewNotSizable = 0,
    ViewMinXMargin = 1, // the left margin is flexible
    ViewWidthSizable = 2,
    ViewMaxXMargin = 4, // the right margin is flexible
    ViewMinYMargin = 8, // the bottom margin is flexible
    ViewHeightSizable = 16,
    ViewMaxYMargin = 32, // the top margin is flexible
};

// The child's frame after its superview went from oldSuperviewSize to newSuperviewSize. On each
// axis the change is shared by the flexible parts (leading margin, length, trailing margin) in
// proportion to their present lengths, evenly when those are all zero; an axis without flexible
// parts keeps the child's origin and length. A length never goes below zero.
QRectF autoresizedFrame(const QRectF& frame, const QSizeF& oldSuperviewSize, const QSizeF& newSuperviewSize,
                        unsigned mask);

} // namespace uip
