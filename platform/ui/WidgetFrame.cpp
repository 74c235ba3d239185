#include "platform/ui/WidgetFrame.h"

#include "platform/ui/View.h"

namespace uip {

QRectF widgetFrame(const QWidget& widget) {
    if (const auto* view = dynamic_cast<const View*>(&widget)) return view->frame();
    const QRect g = widget.geometry();
    const double parentHeight = widget.parentWidget() ? widget.parentWidget()->height() : g.y() + g.height();
    return QRectF(g.x(), parentHeight - (g.y() + g.height()), g.width(), g.height());
}

void setWidgetFrame(QWidget& widget, const QRectF& frame) {
    if (auto* view = dynamic_cast<View*>(&widget)) return view->setFrame(frame);
    const double parentHeight = widget.parentWidget() ? widget.parentWidget()->height() : frame.bottom();
    widget.setGeometry(
        QRectF(frame.x(), parentHeight - frame.bottom(), frame.width(), frame.height()).toRect());
}

} // namespace uip
