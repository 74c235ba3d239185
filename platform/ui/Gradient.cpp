/*
 * Keeps colour stops sorted by location and either answers for the colour at one location or hands
 * the stops to a Qt gradient that fills a path. Both fills take their geometry from the path's
 * bounds and draw nothing for an empty path or no stops.
 */
#include "platform/ui/Gradient.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Path.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace uip {

namespace {

void setStops(QGradient& gradient, const std::vector<Gradient::Stop>& stops) {
    for (const Gradient::Stop& stop : stops)
        gradient.setColorAt(stop.location, stop.color.toQColor());
}

} // namespace

Gradient::Gradient(const Color& start, const Color& end) : m_stops{{start, 0.0}, {end, 1.0}} {}

// The sort is what lets the lookup stop at the first location not below the one asked for; stops
// at equal locations keep their given order.
Gradient::Gradient(std::vector<Stop> stops) : m_stops(std::move(stops)) {
    for (Stop& stop : m_stops)
        stop.location = std::clamp(stop.location, 0.0, 1.0);
    std::stable_sort(m_stops.begin(), m_stops.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

Color Gradient::interpolatedColorAtLocation(double location) const {
    if (m_stops.empty()) return Color::clear();
    if (location <= m_stops.front().location) return m_stops.front().color;
    // With stops at 0.2 and 0.6, location 0.3 is a quarter of the way and blends 0.25 of the later
    // colour in. Locations outside the stops take the nearest end's colour.
    for (size_t i = 1; i < m_stops.size(); ++i) {
        const Stop& before = m_stops[i - 1];
        const Stop& after = m_stops[i];
        if (location <= after.location) {
            const double span = after.location - before.location;
            const double fraction = span > 0 ? (location - before.location) / span : 1.0;
            return before.color.blended(static_cast<float>(fraction), after.color);
        }
    }
    return m_stops.back().color;
}

void Gradient::fill(Canvas& canvas, const Path& path, double angle) const {
    if (path.isEmpty() || m_stops.empty()) return;
    const QRectF bounds = path.bounds();
    const double radians = angle * M_PI / 180.0;
    const QPointF direction(std::cos(radians), std::sin(radians));
    // Half the bounds' extent along the direction, so both end stops touch the bounds' corners.
    const double reach =
        (std::abs(bounds.width() * direction.x()) + std::abs(bounds.height() * direction.y())) / 2;
    // For bounds of 100 by 50, the reach is 50 at 0 degrees, 25 at 90 and about 53 at 45.
    QLinearGradient gradient(bounds.center() - direction * reach, bounds.center() + direction * reach);
    setStops(gradient, m_stops);
    canvas.painter().fillPath(path.qPainterPath(), gradient);
}

void Gradient::fillRect(Canvas& canvas, const QRectF& rect, double angle) const {
    fill(canvas, Path::rect(rect), angle);
}

void Gradient::fillRadial(Canvas& canvas, const Path& path, const QPointF& relativeCenterPosition) const {
    if (path.isEmpty() || m_stops.empty()) return;
    const QRectF bounds = path.bounds();
    const QPointF center = bounds.center() + QPointF(relativeCenterPosition.x() * bounds.width() / 2,
                                                     relativeCenterPosition.y() * bounds.height() / 2);
    // A centre of (1, 0) on bounds of 100 by 100 lies in the middle of the right edge, and the
    // farthest corner gives a radius of about 111.8.
    double radius = 0;
    for (const QPointF& corner :
         {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
        radius = std::max(radius, std::hypot(corner.x() - center.x(), corner.y() - center.y()));
    QRadialGradient gradient(center, radius);
    setStops(gradient, m_stops);
    canvas.painter().fillPath(path.qPainterPath(), gradient);
}

} // namespace uip
