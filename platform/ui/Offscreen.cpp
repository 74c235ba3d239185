#include "platform/ui/Offscreen.h"

#include <cmath>

namespace uip {

QImage& clearedOffscreen(QImage& buffer, const QSizeF& size, double scale) {
    const QSize pixels(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
    if (buffer.size() != pixels) buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(scale);
    buffer.fill(Qt::transparent);
    return buffer;
}

} // namespace uip
