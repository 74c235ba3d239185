#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentPath.h"

uip::Path NRUISegmentPath(const QRectF& rect, double radius, const NRUISegmentEnds& ends) {
    if (ends.closedLeft && ends.closedRight) return uip::Path::rect(rect);
    uip::Path path = uip::Path::roundedRect(rect, radius, radius);
    // Every shape turns the same way, so the squares add to the outline and leave no hole.
    if (ends.closedLeft) path.appendRect(QRectF(rect.x(), rect.y(), ends.leftWidth, rect.height()));
    if (ends.closedRight)
        path.appendRect(QRectF(rect.right() - ends.rightWidth, rect.y(), ends.rightWidth, rect.height()));
    return path;
}
