/*
 * Paints one flat grey behind the view placed on it and keeps mouse presses to itself.
 */
#include "morva/panels/ZBAUHostView.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor kDarkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3); // the platform's dark grey
} // namespace

ZBAUHostView::ZBAUHostView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZBAUHostView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kDarkGrey);
}

void ZBAUHostView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
