// Any child widget's frame in its parent's y-up coordinates: a View's own frame, or a plain
// widget's geometry measured from the parent's bottom edge as a View's is. For containers that
// hold both kinds. A plain widget placed here, or given a mask, follows its parent's size changes
// as a View does: autoresized by its mask, else kept at its distance from the bottom-left corner.
// Main thread only.
#pragma once

#include "platform/ui/Autoresizing.h"

#include <QRectF>
#include <QWidget>

namespace uip {

QRectF widgetFrame(const QWidget& widget);
void setWidgetFrame(QWidget& widget, const QRectF& frame);

// A View's autoresizing mask, or the one a plain widget follows (uip::AutoresizingMask flags).
unsigned widgetAutoresizingMask(const QWidget& widget);
void setWidgetAutoresizingMask(QWidget& widget, unsigned mask);

} // namespace uip
