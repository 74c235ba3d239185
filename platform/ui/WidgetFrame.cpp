/*
 * Gives views and plain widgets one interface for y-up frames and autoresizing masks. A View
 * answers for itself; for a plain widget a PlainWidgetFollower keeps the exact frame beside the
 * rounded geometry. Setters create that follower when it is lacking, while getters only look for
 * it and otherwise fall back to the plain geometry.
 */
#include "platform/ui/WidgetFrame.h"

#include "platform/ui/SuperviewFollower.h"
#include "platform/ui/View.h"

namespace uip {

namespace {

QRectF yUpFrame(const QRect& geometry, double parentHeight) {
    // In a parent 200 high, a widget at y 30 with height 50 gets y = 200 - 80 = 120.
    return QRectF(geometry.x(), parentHeight - (geometry.y() + geometry.height()), geometry.width(),
                  geometry.height());
}

double parentHeightOf(const QWidget& widget, double fallback) {
    return widget.parentWidget() ? widget.parentWidget()->height() : fallback;
}

// A plain widget's exact frame (geometry is whole pixels; autoresizing must not round away the
// fractions step by step) and its follower. A geometry set by anyone else wins over the frame.
class PlainWidgetFollower : public SuperviewFollower {
public:
    // Both lambdas use members that are set only after the base constructor, so the base must not
    // call them while it is being built.
    explicit PlainWidgetFollower(QWidget& widget)
        : SuperviewFollower(
              widget, [this] { return frame(); }, [this](const QRectF& frame) { place(frame); }),
          m_widget(widget) {
        m_frame = measuredFrame();
        m_placed = widget.geometry();
    }

    // A width of 10.4 placed as 10 pixels still reads as 10.4, until the geometry differs from the
    // placed one and is measured afresh.
    QRectF frame() const { return m_widget.geometry() == m_placed ? m_frame : measuredFrame(); }

    void place(const QRectF& frame) {
        const double parentHeight = parentHeightOf(m_widget, frame.bottom());
        m_frame = frame;
        // Recorded before setGeometry(), so that code reacting to the resize already gets the
        // exact frame from frame().
        m_placed = QRectF(frame.x(), parentHeight - frame.bottom(), frame.width(), frame.height()).toRect();
        m_widget.setGeometry(m_placed);
        frameWasPlaced();
    }

private:
    QRectF measuredFrame() const {
        const QRect g = m_widget.geometry();
        return yUpFrame(g, m_widget.parentWidget() ? superviewSize().height() : g.y() + g.height());
    }

    QWidget& m_widget;
    QRectF m_frame;
    QRect m_placed;
};

PlainWidgetFollower* existingFollower(const QWidget& widget) {
    // The cast yields null both for no follower and for one of another kind.
    return dynamic_cast<PlainWidgetFollower*>(SuperviewFollower::of(widget));
}

PlainWidgetFollower& follower(QWidget& widget) {
    if (PlainWidgetFollower* follower = existingFollower(widget)) return *follower;
    // No pointer is kept here: later calls find the follower through SuperviewFollower::of().
    return *new PlainWidgetFollower(widget);
}

} // namespace

QRectF widgetFrame(const QWidget& widget) {
    if (const auto* view = dynamic_cast<const View*>(&widget)) return view->frame();
    if (const PlainWidgetFollower* follower = existingFollower(widget)) return follower->frame();
    const QRect g = widget.geometry();
    return yUpFrame(g, parentHeightOf(widget, g.y() + g.height()));
}

void setWidgetFrame(QWidget& widget, const QRectF& frame) {
    if (auto* view = dynamic_cast<View*>(&widget)) return view->setFrame(frame);
    follower(widget).place(frame);
}

unsigned widgetAutoresizingMask(const QWidget& widget) {
    if (const auto* view = dynamic_cast<const View*>(&widget)) return view->autoresizingMask();
    const PlainWidgetFollower* follower = existingFollower(widget);
    return follower ? follower->mask() : ViewNotSizable;
}

void setWidgetAutoresizingMask(QWidget& widget, unsigned mask) {
    if (auto* view = dynamic_cast<View*>(&widget)) return view->setAutoresizingMask(mask);
    // A follower made here starts from the widget's current geometry, so setting a mask alone does
    // not move it.
    follower(widget).setMask(mask);
}

} // namespace uip
