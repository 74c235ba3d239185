#pragma once
// What the overview strip reports to its controller: every display range a gesture asks for. The
// view never moves its own box; the controller makes the range the project's visible range, and
// the project's answer brings the box there. The view holds its delegate weakly; main thread.

#include "vesk/foundation/Types.h"

class ZBMiniMapView;

class ZBMiniMapViewDelegate {
public:
    virtual ~ZBMiniMapViewDelegate() = default;

    // At every step of a box drag (not final), at its release and at a click beside the box
    // (final), and at every wheel pan or zoom that changes the range (final when the scroll ends).
    virtual void miniMapDidChangeDisplayRangeIsFinalSelection(ZBMiniMapView& view, const vesk::Range& range,
                                                              bool isFinalSelection) = 0;
};
