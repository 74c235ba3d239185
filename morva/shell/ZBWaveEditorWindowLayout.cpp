#include "morva/shell/ZBWaveEditorWindowLayout.h"

#include "platform/ui/Autoresizing.h"
#include "platform/ui/WidgetFrame.h"

#include <QWidget>

void ZBWaveEditorWindowLayout::addViewToAnchorView(QWidget* view, QWidget* anchor) {
    if (!view || !anchor) return;
    view->setParent(anchor);
    uip::setWidgetFrame(*view, QRectF(0, 0, anchor->width(), anchor->height()));
    uip::setWidgetAutoresizingMask(*view, uip::ViewWidthSizable | uip::ViewHeightSizable);
    view->show();
    anchor->update();
}
