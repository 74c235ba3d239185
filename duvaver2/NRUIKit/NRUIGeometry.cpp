/*
 * Computes centred, fitted, rotated and pixel-aligned geometry from plain values, each call on its
 * own. The two circle functions undo each other up to rounding: one measures a point's angle as a
 * fraction of a turn, the other turns a fraction and a radius into a point. Both rotations share
 * one helper and differ in the unit and direction of their angle.
 */
#include "duvaver2/NRUIKit/NRUIGeometry.h"

#include <algorithm>
#include <cmath>

QPointF NRUICenterOfRect(const QRectF& rect) {
    return {rect.x() + 0.5 * rect.width(), rect.y() + 0.5 * rect.height()};
}

QRectF NRUIInsetRect(const QRectF& rect, double by) {
    return rect.adjusted(by, by, -by, -by);
}

QRectF NRUICenterRectInRect(const QRectF& inner, const QRectF& outer) {
    return {outer.x() + outer.width() / 2 - inner.width() / 2,
            outer.y() + outer.height() / 2 - inner.height() / 2, inner.width(), inner.height()};
}

QRectF NRUIResizeRectToSize(const QRectF& rect, const QSizeF& size) {
    if (rect.size() == size) return rect;
    // Fitting to or from nothing has no scale factor.
    if (!(rect.width() > 0) || !(rect.height() > 0) || !(size.width() > 0) || !(size.height() > 0)) return {};
    // The smaller ratio keeps the whole shape inside: 200 x 100 into 100 x 100 gives factor 0.5,
    // so 100 x 50 placed at (0, 25).
    const float factor = std::min(static_cast<float>(size.width() / rect.width()),
                                  static_cast<float>(size.height() / rect.height()));
    const double width = rect.width() * factor, height = rect.height() * factor;
    return {size.width() / 2 - width / 2, size.height() / 2 - height / 2, width, height};
}

double NRUIAngleOfPointRelativeToCenter(const QPointF& point, const QPointF& center) {
    const float dx = static_cast<float>(point.x() - center.x());
    const float dy = static_cast<float>(point.y() - center.y());
    // With dx first, atan2 measures from the positive y axis: a point straight to the right gives
    // 90 degrees and 0.25, one to the left -90, lifted to 270 and 0.75.
    float degrees = static_cast<float>(std::atan2(dx, dy) * 57.29577951308232);
    if (degrees < 0) degrees += 360.0f;
    return degrees / 360.0f;
}

QPointF NRUIPointForAngleRelativeToCenterWithRadius(double angle, double radius, const QPointF& center) {
    const float alpha = static_cast<float>(angle * 360.0 * 0.01745329238474369);
    return {center.x() + radius * std::sin(alpha), center.y() + radius * std::cos(alpha)};
}

namespace {

QPointF rotated(const QPointF& point, float sine, float cosine, const QPointF& center) {
    const double dx = point.x() - center.x(), dy = point.y() - center.y();
    return {static_cast<float>(dx * cosine - dy * sine) + center.x(),
            static_cast<float>(dy * cosine + dx * sine) + center.y()};
}

} // namespace

QPointF NRUIRotatePointAroundCenterPoint(const QPointF& point, double angle, const QPointF& center) {
    const double alpha = angle * 360.0 * 0.017453292519943295;
    // Negating the angle turns the helper's direction round: a quarter turn takes (0, 1) about the
    // zero point to about (1, 0).
    return rotated(point, static_cast<float>(std::sin(-alpha)), static_cast<float>(std::cos(alpha)), center);
}

QPointF NRUIRotatePointAroundCenterPointWithRadians(const QPointF& point, double radians,
                                                    const QPointF& center) {
    return rotated(point, static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians)),
                   center);
}

bool NRUIPointInRect(const QPointF& point, const QRectF& rect) {
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

QRectF NRUIAlignRectToDevicePixels(const QRectF& rect, double scale) {
    // Edges snap separately, so rectangles that share an edge still share it, but sizes can
    // change: at scale 2 an edge at 10.3 moves to 10.5, and a sliver can end up with no width.
    const auto snap = [scale](double value) { return std::round(value * scale) / scale; };
    return QRectF(QPointF(snap(rect.left()), snap(rect.top())),
                  QPointF(snap(rect.right()), snap(rect.bottom())));
}
