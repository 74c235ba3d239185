#include "platform/ui/WindowPlacement.h"

#include <algorithm>
#include <cstdlib>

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

bool occupied(const QPoint& corner, std::span<const QPoint> taken) {
    return std::any_of(taken.begin(), taken.end(), [&](const QPoint& other) {
        return std::abs(other.x() - corner.x()) < kCascadeStep / 2 &&
               std::abs(other.y() - corner.y()) < kCascadeStep / 2;
    });
}

} // namespace

QPoint centredTopLeft(const QRect& over, const QSize& size, const QRect& available) {
    const QPoint topLeft(over.x() + (over.width() - size.width()) / 2,
                         over.y() + (over.height() - size.height()) / 2);
    return keptInside(topLeft, size, available);
}

QPoint centredTopLeftBelow(const QRect& over, int top, const QSize& size, const QRect& available) {
    QPoint topLeft(over.x() + (over.width() - size.width()) / 2,
                   over.y() + (over.height() - size.height()) / 2);
    topLeft.setY(std::max(topLeft.y(), top));
    return keptInside(topLeft, size, available);
}

QPoint cascadedTopLeft(const QPoint& previous, const QSize& size, const QRect& available) {
    const QRect next(previous + QPoint(kCascadeStep, kCascadeStep), size);
    if (!available.contains(next)) return available.topLeft();
    return next.topLeft();
}

QPoint unoccupiedTopLeft(const QPoint& wanted, const QSize& size, const QRect& available,
                         std::span<const QPoint> taken) {
    // Every window in `taken` can block one step at most, so this many steps always find a free one
    // unless the cascade wraps onto itself on a small screen.
    QPoint corner = wanted;
    for (size_t step = 0; step <= taken.size(); ++step) {
        if (!occupied(corner, taken)) return corner;
        corner = cascadedTopLeft(corner, size, available);
    }
    return wanted;
}

} // namespace uip
