// Offscreen buffers that compositing reuses from frame to frame. Main thread only.
#pragma once

#include <QImage>
#include <QSizeF>

namespace uip {

// buffer as a transparent premultiplied image of the logical size at the scale; its pixels are
// reused when it already has the right pixel size.
QImage& clearedOffscreen(QImage& buffer, const QSizeF& size, double scale);

} // namespace uip
