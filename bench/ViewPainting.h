#pragma once
// Draws a view and its subviews into an image on the calling (main) thread, as a window's paint
// would; the image is kept across calls so only the first pays for its memory.

#include "platform/ui/View.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace bench {

inline void paintView(QWidget& view, QImage& into) {
    if (into.size() != view.size()) into = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
    into.fill(Qt::white);
    QPainter painter(&into);
    static_cast<uip::View&>(view).displayInto(painter);
}

} // namespace bench
