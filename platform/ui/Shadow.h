// Drop shadows for layers and views: the blurred silhouette of an image in one colour.
// Pure functions on images; any thread.
#pragma once

#include "platform/ui/Color.h"

#include <QImage>

namespace uip {

// The source's alpha, blurred by radius (in device pixels) and filled with color, on an image
// grown by the radius on every side so that the blur is not cut off. A radius of 0 gives the
// sharp silhouette.
QImage shadowImage(const QImage& source, const Color& color, double radius);

} // namespace uip
