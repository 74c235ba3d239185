// Offscreen buffers that compositing reuses from frame to frame. Main thread only.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

namespace uip {

// buffer as a transparent premultiplied image of the logical size at the scale; its pixels are
// reused when it already has the right pixel size.
QImage& clearedOffscreen(QImage& buffer, const QSizeF& size, double scale);

class Canvas;

// Whether a device coordinate lies on a pixel boundary, within rounding.
bool isOnDevicePixelBoundary(double coordinate);

// Draws an offscreen image made at the canvas's scale into area. Where its pixels land one to
// one on the device's, they are copied without smoothing, which is many times faster.
void drawOffscreen(Canvas& canvas, const QImage& image, const QRectF& area, double opacity = 1.0);

} // namespace uip
