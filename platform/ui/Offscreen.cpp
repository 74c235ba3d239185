#include "platform/ui/Offscreen.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

#include <QPainter>

#include <cmath>

namespace uip {

QImage& clearedOffscreen(QImage& buffer, const QSizeF& size, double scale) {
    const QSize pixels(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
    if (buffer.size() != pixels) buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(scale);
    buffer.fill(Qt::transparent);
    return buffer;
}

bool isOnDevicePixelBoundary(double coordinate) {
    return std::abs(coordinate - std::round(coordinate)) < 0.01;
}

void drawOffscreen(Canvas& canvas, const QImage& image, const QRectF& area, double opacity) {
    QPainter& painter = canvas.painter();
    const QRectF device = painter.combinedTransform().mapRect(area);
    const bool oneToOne = std::abs(device.width() - image.width()) < 0.01 &&
                          std::abs(device.height() - image.height()) < 0.01 &&
                          isOnDevicePixelBoundary(device.x()) && isOnDevicePixelBoundary(device.y());
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (oneToOne) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(Image(image), area, opacity);
    if (oneToOne) painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace uip
