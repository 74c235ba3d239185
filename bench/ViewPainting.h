#pragma once
// Draws a view and its subviews into an image on the calling (main) thread, as a window's paint
// would; the image is kept across calls so only the first pays for its memory.

#include "platform/ui/View.h"

#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QWidget>

namespace bench {

// An image standing for a window's backing store at the scale, which exists before any view
// paints into it: allocated and filled once, so a view's own first-touch costs stay its own.
inline QImage windowBackingStore(const QSizeF& size, double scale) {
    QImage image(static_cast<int>(size.width() * scale), static_cast<int>(size.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    return image;
}

inline void paintView(QWidget& view, QImage& into) {
    if (into.size() != view.size()) into = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
    into.fill(Qt::white);
    QPainter painter(&into);
    static_cast<uip::View&>(view).displayInto(painter);
}

} // namespace bench
