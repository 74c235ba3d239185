#pragma once
// A colour gradient of two or more stops at locations 0..1, drawn linearly at an angle across a
// path's bounds (0 degrees left to right, 90 degrees bottom to top) or radially from a point
// given relative to the bounds. A plain value.

#include "platform/ui/Color.h"

#include <QPointF>
#include <QRectF>

#include <vector>

namespace uip {

class Canvas;
class Path;

class Gradient {
public:
    struct Stop {
        Color color;
        double location;
    };

    Gradient(const Color& start, const Color& end);
    // Stops in any order; locations are clamped to 0..1.
    explicit Gradient(std::vector<Stop> stops);

    const std::vector<Stop>& stops() const { return m_stops; }
    // The colour the gradient shows at `location`, blended between the stops around it.
    Color interpolatedColorAtLocation(double location) const;

    // The first stop lies on the bounds' edge the angle points away from, the last on the opposite.
    void fill(Canvas& canvas, const Path& path, double angle) const;
    void fillRect(Canvas& canvas, const QRectF& rect, double angle) const;
    // From the first stop at the centre, given from -1 to 1 on each axis of the path's bounds (0 is
    // their centre), to the last stop at the bounds' farthest corner.
    void fillRadial(Canvas& canvas, const Path& path, const QPointF& relativeCenterPosition) const;

private:
    std::vector<Stop> m_stops;
};

} // namespace uip
