/*
 * Runs x and y separately through one helper that splits the superview's change among the parts
 * the mask marks as flexible, so neither axis affects the other.
 */
#include "platform/ui/Autoresizing.h"

#include <algorithm>

namespace uip {

namespace {

struct Axis {
    double origin, length;
};

Axis resizedAxis(Axis axis, double oldSuperLength, double newSuperLength, bool flexibleLeading,
                 bool flexibleLength, bool flexibleTrailing) {
    const double change = newSuperLength - oldSuperLength;
    const int flexibleParts = int(flexibleLeading) + int(flexibleLength) + int(flexibleTrailing);
    if (change == 0 || flexibleParts == 0) return axis;
    // A margin that lies outside the superview has nothing to give.
    const double leading = std::max(axis.origin, 0.0);
    const double length = std::max(axis.length, 0.0);
    const double trailing = std::max(oldSuperLength - axis.origin - axis.length, 0.0);
    const double flexibleTotal =
        (flexibleLeading ? leading : 0) + (flexibleLength ? length : 0) + (flexibleTrailing ? trailing : 0);
    const auto share = [&](bool flexible, double part) {
        if (!flexible) return 0.0;
        // Each part's weight is its present length. When a superview grows from 100 to 200 around
        // a child with origin 10 and length 30, all parts flexible, the weights are 10, 30 and 60,
        // which gives origin 20 and length 60. A zero total takes the even split, which also
        // avoids dividing by zero.
        return flexibleTotal > 0 ? change * part / flexibleTotal : change / flexibleParts;
    };
    axis.origin += share(flexibleLeading, leading);
    // A shrink larger than the length stops at zero, and the excess is not passed on to the
    // margins.
    axis.length = std::max(axis.length + share(flexibleLength, length), 0.0);
    return axis;
}

} // namespace

QRectF autoresizedFrame(const QRectF& frame, const QSizeF& oldSuperviewSize, const QSizeF& newSuperviewSize,
                        unsigned mask) {
    const Axis x = resizedAxis({frame.x(), frame.width()}, oldSuperviewSize.width(), newSuperviewSize.width(),
                               mask & ViewMinXMargin, mask & ViewWidthSizable, mask & ViewMaxXMargin);
    const Axis y =
        resizedAxis({frame.y(), frame.height()}, oldSuperviewSize.height(), newSuperviewSize.height(),
                    mask & ViewMinYMargin, mask & ViewHeightSizable, mask & ViewMaxYMargin);
    return {x.origin, y.origin, x.length, y.length};
}

} // namespace uip
