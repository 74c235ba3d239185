#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUIToolbar.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUIToolbarSpacer.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QWindow>

#include <algorithm>

namespace {

// Items are toolkit views placed by y-up frames, or plain widgets placed by Qt geometry.
QRectF frameOf(const QWidget& item, double barHeight) {
    if (const auto* view = dynamic_cast<const uip::View*>(&item)) return view->frame();
    const QRect g = item.geometry();
    return QRectF(g.x(), barHeight - (g.y() + g.height()), g.width(), g.height());
}

void setFrameOf(QWidget& item, const QRectF& frame, double barHeight) {
    if (auto* view = dynamic_cast<uip::View*>(&item)) return view->setFrame(frame);
    item.setGeometry(
        QRectF(frame.x(), barHeight - (frame.y() + frame.height()), frame.width(), frame.height()).toRect());
}

bool isSpacer(const QWidget& item) {
    return dynamic_cast<const NRUIToolbarSpacer*>(&item) != nullptr;
}

} // namespace

NRUIToolbar::NRUIToolbar(const QRectF& frame, QWidget* parent)
    // A bar lower than 21 points would otherwise ask for items of negative height.
    : NRUIView(frame, parent), m_itemSize(27, std::max(0.0, frame.height() - 21)) {
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    const uip::Gradient gradient = NRUIColor::uiWindowToolbarGradientWithLevel(0);
    setColorForKey(gradient.interpolatedColorAtLocation(0), kNRUIBackgroundGradientColor01Normal);
    setColorForKey(gradient.interpolatedColorAtLocation(1), kNRUIBackgroundGradientColor02Normal);
}

void NRUIToolbar::setAutoArrangeItems(bool arrange) {
    m_autoArrangeItems = arrange;
    setNeedsLayout();
}

void NRUIToolbar::setForceItemSize(bool force) {
    m_forceItemSize = force;
    setNeedsLayout();
}

void NRUIToolbar::setFirstItemLeftMargin(double margin) {
    m_firstItemLeftMargin = margin;
    setNeedsLayout();
}

void NRUIToolbar::setItemPadding(double padding) {
    m_itemPadding = padding;
    setNeedsLayout();
}

void NRUIToolbar::setItemSize(const QSizeF& size) {
    m_itemSize = size;
    setNeedsLayout();
}

std::vector<QWidget*> NRUIToolbar::itemsInXOrder() const {
    std::vector<QWidget*> items;
    for (QObject* child : children()) {
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            items.push_back(static_cast<QWidget*>(child));
    }
    const double barHeight = bounds().height();
    std::stable_sort(items.begin(), items.end(), [barHeight](const QWidget* a, const QWidget* b) {
        return frameOf(*a, barHeight).x() < frameOf(*b, barHeight).x();
    });
    return items;
}

void NRUIToolbar::enforceItemSize() {
    const double barHeight = bounds().height();
    for (QWidget* item : itemsInXOrder()) {
        if (!isSpacer(*item))
            setFrameOf(*item, QRectF(frameOf(*item, barHeight).topLeft(), m_itemSize), barHeight);
    }
}

void NRUIToolbar::arrangeItems() {
    const double barHeight = bounds().height();
    double x = m_firstItemLeftMargin;
    for (QWidget* item : itemsInXOrder()) {
        const QRectF frame = frameOf(*item, barHeight);
        if (isSpacer(*item)) {
            x += frame.width() + 2 * m_itemPadding;
            continue;
        }
        setFrameOf(*item, QRectF(x, (barHeight - frame.height()) / 2, frame.width(), frame.height()),
                   barHeight);
        x += frame.width() + m_itemPadding;
    }
}

void NRUIToolbar::setNeedsLayout() {
    if (m_layoutPending || (!m_forceItemSize && !m_autoArrangeItems)) return;
    m_layoutPending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool NRUIToolbar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
        m_layoutPending = false;
        if (m_forceItemSize) enforceItemSize();
        if (m_autoArrangeItems) arrangeItems();
        return true;
    case QEvent::ChildAdded:
        // Moves and resizes of an item reach the bar through this filter.
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        setNeedsLayout();
        break;
    case QEvent::ChildRemoved:
        setNeedsLayout();
        break;
    default:
        break;
    }
    return NRUIView::event(event);
}

bool NRUIToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched->parent() == this && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        setNeedsLayout();
    return NRUIView::eventFilter(watched, event);
}

void NRUIToolbar::frameDidChange() {
    NRUIView::frameDidChange();
    setNeedsLayout();
}

void NRUIToolbar::mouseDown(const uip::Event&) {
    // A press on the bar itself (not on an item) drags the window.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
}

uip::Path NRUIToolbar::bezierPathForKey(const QString& key) const {
    if (key == kNRUIBackgroundPath) {
        const QRectF b = bounds();
        // The border shows on the left, right and bottom edges only.
        return uip::Path::rect(m_strokes ? QRectF(1, 1, b.width() - 2, b.height() - 1) : b);
    }
    return NRUIView::bezierPathForKey(key);
}

void NRUIToolbar::drawContent(uip::Canvas& canvas) {
    drawStroke(canvas);
    drawBackground(canvas);
}

void NRUIToolbar::drawStroke(uip::Canvas& canvas) {
    if (m_strokes) canvas.fillRect(bounds(), colorForKey(kNRUIStrokeColorNormal));
}

void NRUIToolbar::drawBackground(uip::Canvas& canvas) {
    uip::Gradient(colorForKey(kNRUIBackgroundGradientColor01Normal),
                  colorForKey(kNRUIBackgroundGradientColor02Normal))
        .fill(canvas, bezierPathForKey(kNRUIBackgroundPath), 90);
}
