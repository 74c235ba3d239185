/*
 * Builds the five stars as one path and paints it in gold or grey; the geometry depends on the
 * area alone, so both rows cover each other exactly.
 */
#include "nrrater/NRRater/NRStarImages.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace nrrater {
namespace {

constexpr int kStars = 5;
constexpr int kStarPoints = 5;
constexpr double kInnerRadiusRatio = 0.42;

QPainterPath star(const QPointF& centre, double radius) {
    QPainterPath path;
    for (int i = 0; i < 2 * kStarPoints; ++i) {
        // The first corner points straight up, since y grows downwards, and each step turns 36
        // degrees: even corners lie on the outer radius, odd ones on the inner.
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / kStarPoints;
        const double r = i % 2 == 0 ? radius : radius * kInnerRadiusRatio;
        const QPointF corner(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(corner);
        else
            path.lineTo(corner);
    }
    path.closeSubpath();
    return path;
}

} // namespace

void drawStarRow(QPainter& painter, const QRectF& area, StarRow row) {
    const double cell = area.width() / kStars;
    // In a 160 x 32 area a cell is 32 wide and the radius 14.4, so neighbouring stars keep at
    // least 3.2 apart.
    const double radius = std::min(cell, area.height()) * 0.45;
    QPainterPath stars;
    for (int i = 0; i < kStars; ++i)
        stars.addPath(star(QPointF(area.left() + cell * (i + 0.5), area.center().y()), radius));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (row == StarRow::Filled) {
        painter.setPen(QPen(QColor(0xc8, 0x8a, 0x00), 1));
        painter.setBrush(QColor(0xff, 0xc2, 0x1a));
    } else {
        painter.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1));
        painter.setBrush(QColor(0xe4, 0xe4, 0xe4));
    }
    painter.drawPath(stars);
    painter.restore();
}

} // namespace nrrater
