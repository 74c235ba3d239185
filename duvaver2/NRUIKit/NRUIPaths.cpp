/*
 * Builds rings, closed copies of paths and the shadow band by appending elements in drawing order;
 * each call returns a new path and leaves its input as it was.
 */
#include "duvaver2/NRUIKit/NRUIPaths.h"

uip::Path NRUIOvalRing(const QRectF& outer, const QRectF& inner) {
    uip::Path ring = uip::Path::oval(outer);
    // The reversed inner oval winds against the outer one, so a nonzero winding fill also leaves
    // the hole empty.
    ring.appendReversed(uip::Path::oval(inner));
    return ring;
}

std::optional<uip::Path> NRUICreateCGPathRefFromNSBezierPath(const uip::Path& path) {
    if (path.isEmpty()) return std::nullopt;
    using Type = uip::Path::Element::Type;
    uip::Path result;
    // Only a curve clears this flag and only a close sets it again, so a path of straight lines
    // stays open, while a curve followed by lines is still closed at the end.
    bool closed = true;
    for (const uip::Path::Element& element : path.elements()) {
        switch (element.type) {
        case Type::MoveTo:
            result.moveTo(element.points[0]);
            break;
        case Type::LineTo:
            result.lineTo(element.points[0]);
            break;
        case Type::CurveTo:
            result.curveTo(element.points[0], element.points[1], element.points[2]);
            closed = false;
            break;
        case Type::ClosePath:
            result.closePath();
            closed = true;
            break;
        }
    }
    if (!closed) result.closePath();
    return result;
}

uip::Path NRUIInnerShadowBandPath(const QRectF& rect, double depth) {
    const double top = rect.y() + rect.height();
    // Y grows upwards, so the band hangs below top: with top 100 and depth 9, lower is 91 and
    // control 97.
    const double lower = top - depth;
    // Two thirds in single precision, which the drawn curve has always used.
    const double control = lower + static_cast<float>(depth * 2.0f / 3.0f);
    uip::Path path;
    path.moveTo({rect.x(), top});
    path.lineTo({rect.x(), lower});
    path.curveTo({rect.center().x(), control}, {rect.x(), control}, {rect.right(), control});
    path.curveTo({rect.right(), lower}, {rect.x(), control}, {rect.right(), control});
    path.lineTo({rect.right(), top});
    path.closePath();
    return path;
}
