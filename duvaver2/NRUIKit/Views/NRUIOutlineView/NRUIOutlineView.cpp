/*
 * Builds the canvas and the scroll view around it, then keeps colour, brightness and size in step
 * between them. The canvas has to outlive a change of scroll view, so setScrollView() takes it out
 * before deleting the old one.
 */
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineView.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineDocumentView.h"
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollView.h"
#include "platform/ui/Canvas.h"

namespace {

constexpr double kInnerShadowHeight = 3;
constexpr double kInnerShadowOpacity = 0.35;

} // namespace

NRUIOutlineView::NRUIOutlineView(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    // Created first because setBackgroundColor() below uses the canvas without a null check.
    m_documentView = uip::View::create<NRUIOutlineDocumentView>(QRectF(0, 0, frame.width(), frame.height()));
    auto* scrollView = new NRUIScrollView();
    scrollView->setGeometry(0, 0, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
    scrollView->setWidget(m_documentView);
    scrollView->setInnerShadow(true);
    scrollView->setInnerShadowHeight(kInnerShadowHeight);
    scrollView->setInnerShadowOpacity(kInnerShadowOpacity);
    setBackgroundColor(NRUIColor::uiBackgroundColorWithLevel(0));
    setScrollView(scrollView);
}

void NRUIOutlineView::setScrollView(NRUIScrollView* scrollView) {
    // Without this check, passing the current scroll view again would delete it and then go on
    // using it.
    if (scrollView == m_scrollView) return;
    if (m_scrollView) {
        if (m_scrollView->widget() == m_documentView) {
            // A scroll view deletes the widget it holds, so the canvas is released first and given
            // this view as its new parent.
            m_scrollView->takeWidget();
            m_documentView->setParent(this);
            m_documentView->hide();
        }
        delete m_scrollView;
    }
    m_scrollView = scrollView;
    if (!scrollView) return;
    scrollView->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    scrollView->show();
}

void NRUIOutlineView::setBackgroundColor(const uip::Color& color) {
    m_backgroundColor = color;
    m_documentView->setBackgroundColor(color);
}

void NRUIOutlineView::setBrightness(int64_t level) {
    NRUIView::setBrightness(level);
    m_documentView->setBrightness(level);
    if (m_scrollView) m_scrollView->setBrightness(level);
}

void NRUIOutlineView::drawContent(uip::Canvas& canvas) {
    canvas.fillRect(bounds(), m_backgroundColor);
}

void NRUIOutlineView::frameDidChange() {
    NRUIView::frameDidChange();
    if (m_scrollView) m_scrollView->setGeometry(0, 0, width(), height());
    if (m_documentView) m_documentView->setFrame(bounds());
}
