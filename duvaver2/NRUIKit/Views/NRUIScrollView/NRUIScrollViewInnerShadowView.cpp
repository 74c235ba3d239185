#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollViewInnerShadowView.h"

#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"

NRUIScrollViewInnerShadowView::NRUIScrollViewInnerShadowView(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(-2), kNRUIInnerShadowColor);
}

void NRUIScrollViewInnerShadowView::setOpacity(float opacity) {
    m_opacity = opacity;
    setNeedsDisplay();
}

uip::Color NRUIScrollViewInnerShadowView::shadowColor() const {
    return colorForKey(kNRUIInnerShadowColor).withAlphaComponent(m_opacity);
}

uip::Gradient NRUIScrollViewInnerShadowView::shadowGradient() const {
    const uip::Color color = shadowColor();
    return uip::Gradient(color, color.withAlphaComponent(0));
}

uip::Path NRUIScrollViewInnerShadowView::bezierPathForKey(const QString& key) const {
    if (key == kNRUIInnerShadowPath) return NRUIInnerShadowBandPath(bounds(), m_height);
    return NRUIView::bezierPathForKey(key);
}

void NRUIScrollViewInnerShadowView::drawContent(uip::Canvas& canvas) {
    shadowGradient().fill(canvas, bezierPathForKey(kNRUIInnerShadowPath), -90);
}
