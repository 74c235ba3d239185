// The framework's two star images, "stars_grey" and "stars_filled": a row of five stars drawn over
// the same rectangle, so the filled row clipped to a fraction of the width shows that many stars.
#pragma once

#include <QRectF>

class QPainter;

namespace nrrater {

enum class StarRow { Grey, Filled };

void drawStarRow(QPainter& painter, const QRectF& area, StarRow row);

} // namespace nrrater
