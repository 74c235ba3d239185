/*
 * Fills an anchor widget with a view that then follows its size, and works out the least height of
 * an editor window from its channel count.
 */
#include "morva/shell/ZBWaveEditorWindowLayout.h"

#include "platform/ui/Autoresizing.h"
#include "platform/ui/WidgetFrame.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

void ZBWaveEditorWindowLayout::addViewToAnchorView(QWidget* view, QWidget* anchor) {
    if (!view || !anchor) return;
    view->setParent(anchor);
    uip::setWidgetFrame(*view, QRectF(0, 0, anchor->width(), anchor->height()));
    uip::setWidgetAutoresizingMask(*view, uip::ViewWidthSizable | uip::ViewHeightSizable);
    view->show();
    anchor->update();
}

int ZBWaveEditorWindowLayout::minimumHeightForChannels(int channels, int otherRows, int available) {
    if (channels <= 2) return kMinimumHeight;
    const double stereoLane = (kMinimumHeight - otherRows) / 2.0;
    // With 100 for the other rows a stereo lane is 130, so six channels want 880, cut to
    // `available` but never below kMinimumHeight.
    const int wanted = otherRows + int(std::ceil(channels * stereoLane));
    return std::max(kMinimumHeight, std::min(wanted, available));
}
