#pragma once
// Where frames and channels sit in a drawn area: the one mapping the waveform view and the
// overview strip share. Plain values, any thread.

#include "vesk/foundation/Types.h"

#include <QRectF>

namespace zbaxis {

// The frame at `x` in `area` when `shown` fills its width: not truncated nor limited. 0 for an
// area without width.
double frameAtX(double x, const QRectF& area, const vesk::Range& shown);

// Where `frame` lies across `area` when `shown` fills its width: not limited; the left edge when
// nothing is shown.
double xOfFrame(vesk::Int64 frame, const QRectF& area, const vesk::Range& shown);

// Channel `index` of `count` in `area`: equal slots, channel 0 at the top, each inset at its top
// and bottom; the whole area for an index outside the count.
QRectF channelSlot(const QRectF& area, vesk::Int64 index, vesk::Int64 count, double inset);

} // namespace zbaxis
