/*
 * Lays out and paints a toolbar and lets a press on it drag the window. Layout setters, child
 * changes, item moves and the bar's own resize lead to setNeedsLayout(), which posts a
 * LayoutRequest; event() answers it by sizing the items and then arranging them. Painting fills
 * the stroke colour first and lays the gradient over it, so the border is what the gradient leaves
 * free. A window mover lives from mouse down to mouse up.
 */
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUIToolbar.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUIToolbarSpacer.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/WidgetFrame.h"

#include <QChildEvent>
#include <QCoreApplication>

#include <algorithm>

namespace {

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
    // Windows parented to the bar, such as dialogs, are not items. Items with the same x keep
    // their child order.
    for (QObject* child : children()) {
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            items.push_back(static_cast<QWidget*>(child));
    }
    // Items are toolkit views or plain widgets, both placed by y-up frames.
    std::stable_sort(items.begin(), items.end(), [](const QWidget* a, const QWidget* b) {
        return uip::widgetFrame(*a).x() < uip::widgetFrame(*b).x();
    });
    return items;
}

void NRUIToolbar::enforceItemSize() {
    for (QWidget* item : itemsInXOrder()) {
        if (!isSpacer(*item))
            uip::setWidgetFrame(*item, QRectF(uip::widgetFrame(*item).topLeft(), m_itemSize));
    }
}

void NRUIToolbar::arrangeItems() {
    const double barHeight = bounds().height();
    // With the defaults (margin 7, padding 8, items 27 wide) the first item lies at 7 and the next
    // at 42; a spacer 20 wide between them adds 36 and puts the second at 78.
    double x = m_firstItemLeftMargin;
    for (QWidget* item : itemsInXOrder()) {
        const QRectF frame = uip::widgetFrame(*item);
        if (isSpacer(*item)) {
            x += frame.width() + 2 * m_itemPadding;
            continue;
        }
        uip::setWidgetFrame(*item,
                            QRectF(x, (barHeight - frame.height()) / 2, frame.width(), frame.height()));
        x += frame.width() + m_itemPadding;
    }
}

void NRUIToolbar::setNeedsLayout() {
    // With both options off nothing is posted, so the setters store their new value before they
    // call this. A pass already pending takes in later requests.
    if (m_layoutPending || (!m_forceItemSize && !m_autoArrangeItems)) return;
    m_layoutPending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool NRUIToolbar::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // Cleared before the work, so that a change made during the pass can ask for another one
        // instead of being dropped.
        m_layoutPending = false;
        // Sizes come first because arranging reads the widths and heights. The options are read
        // again here, as they may have changed since the request.
        if (m_forceItemSize) enforceItemSize();
        if (m_autoArrangeItems) arrangeItems();
        return true;
    // The child may still be under construction here, so isSpacer() could not yet tell its type;
    // the posted pass runs later, when it can.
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
    // The filter stays on an item that leaves the bar, so the parent check drops the events of
    // former items.
    if (watched->parent() == this && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        setNeedsLayout();
    return NRUIView::eventFilter(watched, event);
}

void NRUIToolbar::frameDidChange() {
    NRUIView::frameDidChange();
    setNeedsLayout();
}

void NRUIToolbar::mouseDown(const uip::Event& event) {
    // A press on the bar itself (not on an item) drags the window.
    m_mover.emplace(*window());
    m_mover->begin(uip::WindowMover::Kind::Move, event.screenLocation);
}

void NRUIToolbar::mouseDragged(const uip::Event& event) {
    if (m_mover) m_mover->drag(event.screenLocation);
}

void NRUIToolbar::mouseUp(const uip::Event&) {
    m_mover.reset();
}

uip::Path NRUIToolbar::bezierPathForKey(const QString& key) const {
    if (key == kNRUIBackgroundPath) {
        // For a bar of 100 by 40 points the inner rectangle spans x 1 to 99 and y 1 to 40, which
        // reaches the top edge.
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
