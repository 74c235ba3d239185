#pragma once
// The outline of a button lined up edge to edge with its neighbours: a rounded rectangle whose
// closed ends are squared off by rectangles laid over those corners. Main thread.

#include "platform/ui/Path.h"

#include <QRectF>

struct NRUISegmentEnds {
    bool closedLeft = false;
    bool closedRight = false;
    // How far in from each edge the squaring rectangle reaches.
    double leftWidth = 0;
    double rightWidth = 0;
};

// The plain rectangle when both ends are closed.
uip::Path NRUISegmentPath(const QRectF& rect, double radius, const NRUISegmentEnds& ends);
