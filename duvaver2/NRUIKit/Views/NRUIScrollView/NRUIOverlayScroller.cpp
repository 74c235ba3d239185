/*
 * Replaces the visible scroll bar of a Qt scroll area with a floating scroller. The hidden bar
 * still holds the range and value, and the scroller is built on it. A helper object places the
 * scroller at once, then again on resize, show and range changes.
 */
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIOverlayScroller.h"

#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUITransparentScroller.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>

namespace {

// Keeps the scroller on the viewport's right edge as the area is resized or its range changes.
class ScrollerPlacer : public QObject {
public:
    ScrollerPlacer(QAbstractScrollArea& area, NRUITransparentScroller& scroller)
        : QObject(&area), m_area(&area), m_scroller(&scroller) {
        area.installEventFilter(this);
        connect(area.verticalScrollBar(), &QAbstractSlider::rangeChanged, this, [this] { place(); });
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
        // Passes the event on, so the area still handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    void place() {
        // Either widget may be destroyed before this helper; the QPointer is then null.
        if (!m_area || !m_scroller) return;
        const QRect viewport = m_area->viewport()->geometry();
        const int thickness = NRUITransparentScroller::kThickness;
        // QRect::right() is left + width - 1, hence the + 1. Viewport geometry is in the area's
        // coordinates, which suit the scroller as the area's child.
        m_scroller->setGeometry(viewport.right() + 1 - thickness, viewport.top(), thickness,
                                viewport.height());
        m_scroller->setVisible(m_scroller->canScroll());
        m_scroller->raise();
    }

    QPointer<QAbstractScrollArea> m_area;
    QPointer<NRUITransparentScroller> m_scroller;
};

} // namespace

NRUITransparentScroller* NRUIAttachOverlayScroller(QAbstractScrollArea& area) {
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scroller = new NRUITransparentScroller(*area.verticalScrollBar(), &area);
    scroller->setBackgroundColor(uip::Color::fromQColor(area.palette().color(QPalette::Base)));
    // Not leaked: the placer makes itself a child of the area and is deleted with it.
    new ScrollerPlacer(area, *scroller);
    return scroller;
}
