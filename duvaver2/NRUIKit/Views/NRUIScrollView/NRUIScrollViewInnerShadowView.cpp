/*
 * Paints the shadow as a gradient clipped to a band whose path, colour and fade are worked out
 * afresh at each drawing from the stored height, opacity and colour. Nothing derived is cached, so
 * a changed value needs just a redraw: setOpacity asks for one itself, while a caller of setHeight
 * has to.
 */
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollViewInnerShadowView.h"

#include "duvaver2/NRUIKit/NRUICoding.h"
#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"

NRUIScrollViewInnerShadowView::NRUIScrollViewInnerShadowView(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(-2), kNRUIInnerShadowColor);
}

NRUIScrollViewInnerShadowView*
NRUIScrollViewInnerShadowView::createWithCoder(const foundation::PlistValue::Dictionary& coder,
                                               QWidget* parent) {
    // The frame is left empty because the archive holds none; the scroll view sets it when it
    // takes the overlay.
    auto* overlay = uip::View::create<NRUIScrollViewInnerShadowView>(QRectF(), parent);
    // Without an archived colour the one set by the constructor stays.
    if (const auto* color = NRUIDecodedDictionary(coder, kNRUIInnerShadowColor))
        overlay->setColorForKey(NRUIColor(*color).NSColor(), kNRUIInnerShadowColor);
    overlay->setHeight(static_cast<float>(NRUIDecodedNumber(coder, kNRUIShadowHeight).value_or(0)));
    overlay->setOpacity(static_cast<float>(NRUIDecodedNumber(coder, kNRUIShadowOpacity).value_or(0)));
    return overlay;
}

void NRUIScrollViewInnerShadowView::encodeWithCoder(foundation::PlistValue::Dictionary& coder) const {
    coder[kNRUIShadowHeight] = static_cast<double>(m_height);
    coder[kNRUIShadowOpacity] = static_cast<double>(m_opacity);
    foundation::PlistValue::Dictionary color;
    // Reads the stored colour directly, since colorForKey answers it shifted by brightness;
    // archiving that would shift it a second time after decoding.
    NRUIColor::colorWithNSColor(m_colorDictionary.value(kNRUIInnerShadowColor)).encodeWithCoder(color);
    coder[kNRUIInnerShadowColor] = std::move(color);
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
    // Both ends share the same colour and differ in alpha alone: at opacity 0.15 the band goes
    // from 0.15 to 0.
    return uip::Gradient(color, color.withAlphaComponent(0));
}

uip::Path NRUIScrollViewInnerShadowView::bezierPathForKey(const QString& key) const {
    if (key == kNRUIInnerShadowPath) return NRUIInnerShadowBandPath(bounds(), m_height);
    return NRUIView::bezierPathForKey(key);
}

void NRUIScrollViewInnerShadowView::drawContent(uip::Canvas& canvas) {
    // With y pointing up, -90 degrees runs downwards, so the full colour lies at the top edge.
    shadowGradient().fill(canvas, bezierPathForKey(kNRUIInnerShadowPath), -90);
}
