#include "platform/ui/WindowPlacement.h"

#include <algorithm>

namespace uip {

namespace {

// About a title bar's height: each cascaded window's title stays visible above the next.
constexpr int kCascadeStep = 24;

// A window larger than the area keeps its top-left corner (and so its title bar) inside it.
QPoint keptInside(QPoint topLeft, const QSize& size, const QRect& available) {
    topLeft.setX(std::max(std::min(topLeft.x(), available.right() + 1 - size.width()), available.left()));
    topLeft.setY(std::max(std::min(topLeft.y(), available.bottom() + 1 - size.height()), available.top()));
    return topLeft;
}

} // namespace

QPoint centredTopLeft(const QRect& over, const QSize& size, const QRect& available) {
    const QPoint topLeft(over.x() + (over.width() - size.width()) / 2,
                         over.y() + (over.height() - size.height()) / 2);
    return keptInside(topLeft, size, available);
}

QPoint cascadedTopLeft(const QPoint& previous, const QSize& size, const QRect& available) {
    const QRect next(previous + QPoint(kCascadeStep, kCascadeStep), size);
    if (!available.contains(next)) return available.topLeft();
    return next.topLeft();
}

} // namespace uip
