/*
 * Builds vector outlines on a QPainterPath and reads them back as drawing steps. The closed shapes
 * each begin with moveTo() and end by closing, so they stay separate subpaths, while an arc joins
 * on to whatever was drawn before. m_hasCurrentPoint is updated along with the drawing calls,
 * because appendArc() depends on it to choose between a line and a move. Operations that replace
 * the whole QPainterPath put its fill rule back afterwards.
 */
#include "platform/ui/Path.h"

#include <algorithm>
#include <cmath>

namespace uip {

namespace {

// QPainterPath measures angles with y down; ours run with y up, so every angle and sweep flips sign.
void arcToYUp(QPainterPath& path, const QPointF& center, double xRadius, double yRadius, double startAngle,
              double sweep) {
    // Qt places angle a at center.y - yRadius * sin(a), so negating it gives the same point as
    // pointOnEllipse(): 90 degrees lands at center.y + yRadius.
    path.arcTo(QRectF(center.x() - xRadius, center.y() - yRadius, 2 * xRadius, 2 * yRadius), -startAngle,
               -sweep);
}

QPointF pointOnEllipse(const QPointF& center, double xRadius, double yRadius, double degrees) {
    const double radians = degrees * M_PI / 180.0;
    return {center.x() + xRadius * std::cos(radians), center.y() + yRadius * std::sin(radians)};
}

} // namespace

// Setting the fill rule gives the path a lone move to (0, 0), which isEmpty() still counts as empty.
Path::Path() {
    m_path.setFillRule(Qt::WindingFill);
}

Path Path::rect(const QRectF& rect) {
    Path path;
    path.appendRect(rect);
    return path;
}

Path Path::oval(const QRectF& rect) {
    Path path;
    path.appendOval(rect);
    return path;
}

Path Path::roundedRect(const QRectF& rect, double xRadius, double yRadius) {
    Path path;
    path.appendRoundedRect(rect, xRadius, yRadius);
    return path;
}

void Path::moveTo(const QPointF& point) {
    m_path.moveTo(point);
    m_hasCurrentPoint = true;
}

void Path::lineTo(const QPointF& point) {
    m_path.lineTo(point);
    m_hasCurrentPoint = true;
}

void Path::curveTo(const QPointF& end, const QPointF& control1, const QPointF& control2) {
    m_path.cubicTo(control1, control2, end);
    m_hasCurrentPoint = true;
}

void Path::closePath() {
    m_path.closeSubpath();
}

void Path::appendRect(const QRectF& rect) {
    // rect.top() is the smaller y, so the corners run bottom left, bottom right, top right, top
    // left as seen with y up, which is anticlockwise.
    moveTo(rect.topLeft());
    m_path.lineTo(rect.right(), rect.top());
    m_path.lineTo(rect.right(), rect.bottom());
    m_path.lineTo(rect.left(), rect.bottom());
    m_path.closeSubpath();
}

void Path::appendOval(const QRectF& rect) {
    const QPointF center = rect.center();
    const double xRadius = rect.width() / 2, yRadius = rect.height() / 2;
    // Starts at angle 0, the rightmost point, where the arc begins too; arcTo() would otherwise
    // draw a line to it from the current position.
    moveTo(pointOnEllipse(center, xRadius, yRadius, 0));
    arcToYUp(m_path, center, xRadius, yRadius, 0, 360);
    m_path.closeSubpath();
}

void Path::appendRoundedRect(const QRectF& rect, double xRadius, double yRadius) {
    // abs() keeps the upper limit from going below 0 for a rectangle of negative size, which
    // std::clamp does not allow. A radius of 8 on a width of 10 becomes 5, and the straight part
    // of that edge shrinks to nothing.
    xRadius = std::clamp(xRadius, 0.0, std::abs(rect.width()) / 2);
    yRadius = std::clamp(yRadius, 0.0, std::abs(rect.height()) / 2);
    if (xRadius == 0 || yRadius == 0) {
        appendRect(rect);
        return;
    }
    // Here top() is the smaller y, the bottom edge once y points up.
    const double left = rect.left(), right = rect.right(), bottom = rect.top(), top = rect.bottom();
    moveTo({left + xRadius, bottom});
    m_path.lineTo(right - xRadius, bottom);
    // Each arc starts where the line before it ends: at 270 degrees its point is (right - xRadius,
    // bottom). The four quarter turns start at 270, 0, 90 and 180.
    arcToYUp(m_path, {right - xRadius, bottom + yRadius}, xRadius, yRadius, 270, 90);
    m_path.lineTo(right, top - yRadius);
    arcToYUp(m_path, {right - xRadius, top - yRadius}, xRadius, yRadius, 0, 90);
    m_path.lineTo(left + xRadius, top);
    arcToYUp(m_path, {left + xRadius, top - yRadius}, xRadius, yRadius, 90, 90);
    m_path.lineTo(left, bottom + yRadius);
    arcToYUp(m_path, {left + xRadius, bottom + yRadius}, xRadius, yRadius, 180, 90);
    m_path.closeSubpath();
}

void Path::appendArc(const QPointF& center, double radius, double startAngle, double endAngle,
                     bool clockwise) {
    // The sweep is brought to the sign of the direction and to at most one full turn. From 350 to
    // 10 anticlockwise, -340 becomes 20; from 10 to 350 clockwise, 340 becomes -20.
    double sweep = endAngle - startAngle;
    if (clockwise) {
        while (sweep > 0)
            sweep -= 360;
        while (sweep < -360)
            sweep += 360;
    } else {
        while (sweep < 0)
            sweep += 360;
        while (sweep > 360)
            sweep -= 360;
    }
    const QPointF start = pointOnEllipse(center, radius, radius, startAngle);
    // The path must stand at the arc's start before arcTo(), which would draw a line from (0, 0)
    // in a path never drawn into.
    if (m_hasCurrentPoint)
        lineTo(start);
    else
        moveTo(start);
    arcToYUp(m_path, center, radius, radius, startAngle, sweep);
}

void Path::append(const Path& other) {
    m_path.addPath(other.m_path);
    // Appending a path that was drawn into gives this one a current point, so a following arc is
    // joined by a line. The other's line width is not taken over.
    m_hasCurrentPoint = m_hasCurrentPoint || other.m_hasCurrentPoint;
}

void Path::appendReversed(const Path& other) {
    // Under the non-zero rule a reversed shape inside an anticlockwise one counts 1 - 1 = 0, so
    // that region stays unfilled.
    append(other.reversed());
}

Path Path::reversed() const {
    // The copy carries the line width and the current point flag; only the outline is replaced,
    // and the fill rule is set again in case toReversed() does not keep it.
    Path result(*this);
    result.m_path = m_path.toReversed();
    result.m_path.setFillRule(m_path.fillRule());
    return result;
}

void Path::transform(const QTransform& transform) {
    // Read before the assignment below overwrites it.
    const Qt::FillRule rule = m_path.fillRule();
    m_path = transform.map(m_path);
    m_path.setFillRule(rule);
}

Path Path::transformed(const QTransform& transform) const {
    Path result(*this);
    result.transform(transform);
    return result;
}

bool Path::contains(const QPointF& point) const {
    return m_path.contains(point);
}
QRectF Path::bounds() const {
    return m_path.boundingRect();
}
bool Path::isEmpty() const {
    return m_path.isEmpty();
}
QPointF Path::currentPoint() const {
    return m_path.currentPosition();
}
std::vector<Path::Element> Path::elements() const {
    using Type = Element::Type;
    std::vector<Element> result;
    // A path with nothing but a move counts as empty, so the lone move the constructor leaves is
    // not reported as a step.
    if (isEmpty()) return result;
    QPointF subpathStart;
    // Runs at each new move and once after the loop, since only then is a subpath's last step
    // known. points[0] is the end point of lines and curves alike. A rectangle reads as a move,
    // four lines, the last one back to the start, and a close.
    const auto closeIfBackAtStart = [&] {
        if (!result.empty() && result.back().type != Type::MoveTo && result.back().points[0] == subpathStart)
            result.push_back({Type::ClosePath, {}});
    };
    for (int i = 0; i < m_path.elementCount(); ++i) {
        const QPainterPath::Element element = m_path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            closeIfBackAtStart();
            subpathStart = element;
            result.push_back({Type::MoveTo, {element}});
            break;
        case QPainterPath::LineToElement:
            result.push_back({Type::LineTo, {element}});
            break;
        case QPainterPath::CurveToElement:
            // Qt stores a curve as three elements: first control, second control, end. They are
            // reordered to put the end first, and i skips the two that were read ahead.
            result.push_back({Type::CurveTo, {m_path.elementAt(i + 2), element, m_path.elementAt(i + 1)}});
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    closeIfBackAtStart();
    return result;
}

Path::WindingRule Path::windingRule() const {
    return m_path.fillRule() == Qt::WindingFill ? WindingRule::NonZero : WindingRule::EvenOdd;
}

// Applies to the path as a whole: of two nested shapes running the same way, NonZero fills the
// inner one (count 2), EvenOdd leaves it open.
void Path::setWindingRule(WindingRule rule) {
    m_path.setFillRule(rule == WindingRule::NonZero ? Qt::WindingFill : Qt::OddEvenFill);
}

} // namespace uip
