// Any child widget's frame in its parent's y-up coordinates: a View's own frame, or a plain
// widget's geometry measured from the parent's bottom edge as a View's is. For containers that
// hold both kinds. Main thread only.
#pragma once

#include <QRectF>
#include <QWidget>

namespace uip {

QRectF widgetFrame(const QWidget& widget);
void setWidgetFrame(QWidget& widget, const QRectF& frame);

} // namespace uip
