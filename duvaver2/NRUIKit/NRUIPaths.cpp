#include "duvaver2/NRUIKit/NRUIPaths.h"

uip::Path NRUIOvalRing(const QRectF& outer, const QRectF& inner) {
    uip::Path ring = uip::Path::oval(outer);
    ring.appendReversed(uip::Path::oval(inner));
    return ring;
}

std::optional<uip::Path> NRUICreateCGPathRefFromNSBezierPath(const uip::Path& path) {
    if (path.isEmpty()) return std::nullopt;
    using Type = uip::Path::Element::Type;
    uip::Path result;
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
