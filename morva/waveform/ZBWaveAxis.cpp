/*
 * Maps frames to x and back by plain proportion, and stacks channel slots in an area whose y grows
 * upwards.
 */
#include "morva/waveform/ZBWaveAxis.h"

double zbaxis::frameAtX(double x, const QRectF& area, const vesk::Range& shown) {
    // The negated test also catches a NaN width.
    if (!(area.width() > 0)) return 0;
    return static_cast<double>(shown.begin()) +
           static_cast<double>(shown.length()) * (x - area.x()) / area.width();
}

double zbaxis::xOfFrame(vesk::Int64 frame, const QRectF& area, const vesk::Range& shown) {
    if (shown.length() == 0) return area.x();
    return static_cast<double>(frame - shown.begin()) / static_cast<double>(shown.length()) * area.width() +
           area.x();
}

QRectF zbaxis::channelSlot(const QRectF& area, vesk::Int64 index, vesk::Int64 count, double inset) {
    if (index < 0 || index >= count) return area;
    const double slot = area.height() / static_cast<double>(count);
    // Two channels in a height of 100 from y 0, inset 2: channel 0 starts at 52 and is 46 high.
    const double slotBottom = static_cast<double>(count - 1 - index) * slot + area.y();
    return {area.x(), slotBottom + inset, area.width(), slot - 2 * inset};
}
