/*
 * Turns a borrowed QPainter into a y-up drawing surface. The constructor saves the painter's state
 * and installs a flip, later calls draw through that transform, and the destructor restores the
 * state. Images would come out mirrored under the flip, so they go through drawUpright, which
 * flips a second time for the length of one callback.
 */
#include "platform/ui/Canvas.h"

#include "platform/ui/Image.h"

#include <QPaintDevice>
#include <QPen>

#include <cmath>

namespace uip {

Canvas::Canvas(QPainter& painter, double height) : m_painter(painter) {
    m_painter.save();
    // The order matters: with the translation first, (x, y) lands at (x, height - y), so on a
    // surface 100 high y = 30 is painted at 70.
    m_painter.translate(0, height);
    m_painter.scale(1, -1);
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

Canvas::~Canvas() {
    // Matches the constructor's save, so saveGraphicsState calls must be balanced by now or an
    // inner state is restored instead.
    m_painter.restore();
}

double Canvas::devicePixelRatio() const {
    const QPaintDevice* device = m_painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

void Canvas::saveGraphicsState() {
    m_painter.save();
}
void Canvas::restoreGraphicsState() {
    m_painter.restore();
}
void Canvas::translate(double dx, double dy) {
    m_painter.translate(dx, dy);
}
void Canvas::scale(double sx, double sy) {
    m_painter.scale(sx, sy);
}
void Canvas::rotate(double degrees) {
    m_painter.rotate(degrees);
}
void Canvas::concat(const QTransform& transform) {
    m_painter.setTransform(transform, true);
}

void Canvas::setCompositionMode(QPainter::CompositionMode mode) {
    m_painter.setCompositionMode(mode);
}
void Canvas::setAlpha(double alpha) {
    // Replaces the opacity in force instead of multiplying it, unlike the opacity argument of
    // drawImage.
    m_painter.setOpacity(alpha);
}
void Canvas::setAntialiasing(bool on) {
    m_painter.setRenderHint(QPainter::Antialiasing, on);
}

void Canvas::fill(const Path& path, const Color& color) {
    m_painter.fillPath(path.qPainterPath(), color.toQColor());
}

void Canvas::stroke(const Path& path, const Color& color) {
    m_painter.strokePath(path.qPainterPath(), QPen(color.toQColor(), path.lineWidth()));
}

void Canvas::strokePolyline(std::span<const QPointF> points, double width, const Color& color) {
    if (points.size() < 2) return;
    const QPen previous = m_painter.pen();
    m_painter.setPen(QPen(color.toQColor(), width, Qt::SolidLine, Qt::SquareCap));
    const int count = static_cast<int>(points.size());
    // The determinant is the area scale, so its root is the length scale; abs is needed because
    // the flip makes it negative. At twice the size it is -4, so a width of 0.5 counts as 1 device
    // pixel and takes the hairline path.
    const double deviceWidth = width * std::sqrt(std::abs(m_painter.combinedTransform().determinant()));
    if (deviceWidth <= 1) {
        // A hairline is drawn joined, fast already; segments would darken every joint pixel.
        m_painter.drawPolyline(points.data(), count);
    } else {
        // The points read as pairs are every other segment; read from the second point, the rest.
        m_painter.drawLines(points.data(), count / 2);
        // With five points the first call draws 0-1 and 2-3, and this one 1-2 and 3-4.
        m_painter.drawLines(points.data() + 1, (count - 1) / 2);
    }
    m_painter.setPen(previous);
}

void Canvas::fillRect(const QRectF& rect, const Color& color) {
    m_painter.fillRect(rect, color.toQColor());
}

void Canvas::fillRects(std::span<const QRectF> rects, const Color& color) {
    const QColor painted = color.toQColor();
    for (const QRectF& rect : rects)
        m_painter.fillRect(rect, painted);
}

void Canvas::clip(const Path& path) {
    m_painter.setClipPath(path.qPainterPath(), Qt::IntersectClip);
}
void Canvas::clipToRect(const QRectF& rect) {
    m_painter.setClipRect(rect, Qt::IntersectClip);
}

void Canvas::drawImage(const Image& image, const QRectF& destination, double opacity,
                       QPainter::CompositionMode mode) {
    if (image.isNull()) return;
    drawUpright(destination, [&](QPainter& painter, const QRectF& local) {
        // Multiplied with the opacity in force, so 0.5 under setAlpha(0.5) paints at 0.25. The
        // restore in drawUpright undoes this and the composition mode.
        painter.setOpacity(painter.opacity() * opacity);
        painter.setCompositionMode(mode);
        painter.drawImage(local, image.qImage());
    });
}

QRectF Canvas::centerScanRect(const QRectF& rect) const {
    // The combined transform already holds the device pixel ratio.
    const QTransform toDevice = m_painter.combinedTransform();
    bool invertible = false;
    const QTransform fromDevice = toDevice.inverted(&invertible);
    if (!invertible) return rect;
    // Edges are rounded in device space and mapped back: at two device pixels per point, 0.3 to
    // 1.1 becomes 0.6 to 2.2, rounds to 1 to 2 and returns as 0.5 to 1.
    const QRectF device = toDevice.mapRect(rect);
    const QRectF aligned(QPointF(std::round(device.left()), std::round(device.top())),
                         QPointF(std::round(device.right()), std::round(device.bottom())));
    return fromDevice.mapRect(aligned);
}

void Canvas::drawUpright(const QRectF& rect, const std::function<void(QPainter&, const QRectF&)>& draw) {
    m_painter.save();
    // In y-up coordinates bottom() is the upper edge. For y 10 and height 20, local y 0 sits at 30
    // and local y 20 at 10.
    m_painter.translate(rect.left(), rect.bottom());
    m_painter.scale(1, -1);
    draw(m_painter, QRectF(0, 0, rect.width(), rect.height()));
    m_painter.restore();
}

} // namespace uip
