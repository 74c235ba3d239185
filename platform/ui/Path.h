#pragma once
// A vector path in y-up coordinates over QPainterPath. Fills use the non-zero winding rule by
// default, and every primitive (rectangle, oval, rounded rectangle) runs anticlockwise with y up,
// so appended shapes add to one another and a reversed one cuts a hole.
// A plain value, owned by whoever holds it; use it on one thread at a time.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <vector>

namespace uip {

class Path {
public:
    enum class WindingRule { NonZero, EvenOdd };
    // One drawing step. A curve holds its end point first, then its two control points. A subpath
    // that ends where it began reads as closed, since QPainterPath keeps no close element.
    struct Element {
        enum class Type { MoveTo, LineTo, CurveTo, ClosePath } type;
        QPointF points[3];
    };

    Path();
    static Path rect(const QRectF& rect);
    static Path oval(const QRectF& rect);
    // Radii are clamped to half the rectangle's width and height.
    static Path roundedRect(const QRectF& rect, double xRadius, double yRadius);

    void moveTo(const QPointF& point);
    void lineTo(const QPointF& point);
    void curveTo(const QPointF& end, const QPointF& control1, const QPointF& control2);
    void closePath();

    void appendRect(const QRectF& rect);
    void appendOval(const QRectF& rect);
    void appendRoundedRect(const QRectF& rect, double xRadius, double yRadius);
    // An arc of a circle; angles in degrees from the positive x axis, anticlockwise with y up.
    // A path with a current point gets a line to the arc's start, an empty one a move.
    void appendArc(const QPointF& center, double radius, double startAngle, double endAngle,
                   bool clockwise = false);
    void append(const Path& other);
    void appendReversed(const Path& other);
    Path reversed() const;

    void transform(const QTransform& transform);
    Path transformed(const QTransform& transform) const;

    bool contains(const QPointF& point) const;
    QRectF bounds() const;
    bool isEmpty() const;
    QPointF currentPoint() const;
    std::vector<Element> elements() const;

    WindingRule windingRule() const;
    void setWindingRule(WindingRule rule);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { m_lineWidth = width; }

    const QPainterPath& qPainterPath() const { return m_path; }

private:
    QPainterPath m_path;
    // QPainterPath cannot tell a path that was never drawn into from one at (0, 0).
    bool m_hasCurrentPoint = false;
    double m_lineWidth = 1.0;
};

} // namespace uip
