#include "morva/panels/ZBAUHostView.h"

#include <QMouseEvent>
#include <QPainter>

ZBAUHostView::ZBAUHostView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZBAUHostView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(Qt::darkGray));
}

void ZBAUHostView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
