#pragma once
// The toolkit's free geometry helpers: rectangles and angles on a circle. Several round
// intermediate results to single precision on purpose: controls depend on those exact values. No
// state; callable from any drawing code. Clamping and wrapping of scalars: NRUIClamping.h.
// Angles given as fractions of a turn (0 to 1) start at the positive y axis and run towards the
// positive x axis, clockwise on screen since y grows upwards.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

QPointF NRUICenterOfRect(const QRectF& rect);
// The rectangle moved in by `by` on every side (out for a negative amount).
QRectF NRUIInsetRect(const QRectF& rect, double by);
// The inner rectangle's size centred on the outer rectangle; the inner origin is ignored.
QRectF NRUICenterRectInRect(const QRectF& inner, const QRectF& outer);
// The rectangle unchanged when its size is `size`; otherwise its shape fitted into a box of
// `size` at the zero point and centred in it. An empty rectangle or size gives the empty rectangle.
QRectF NRUIResizeRectToSize(const QRectF& rect, const QSizeF& size);

double NRUIAngleOfPointRelativeToCenter(const QPointF& point, const QPointF& center);
QPointF NRUIPointForAngleRelativeToCenterWithRadius(double angle, double radius, const QPointF& center);
// A positive fraction of a turn moves the point clockwise on screen.
QPointF NRUIRotatePointAroundCenterPoint(const QPointF& point, double angle, const QPointF& center);
// A positive angle in radians moves the point anticlockwise on screen.
QPointF NRUIRotatePointAroundCenterPointWithRadians(const QPointF& point, double radians,
                                                    const QPointF& center);
// Hit-testing as the toolkit's views do it: the left and bottom edges belong to the rectangle, the
// right and top edges do not, so an empty rectangle contains no point.
bool NRUIPointInRect(const QPointF& point, const QRectF& rect);
// Each edge moved to the nearest line between device pixels of a surface at `scale` device pixels
// per point whose origin lies on a pixel corner.
QRectF NRUIAlignRectToDevicePixels(const QRectF& rect, double scale);
