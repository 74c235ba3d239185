/*
 * Fills a toolbar flat, then lays a bottom stroke and translucent shadows over it. The drawing
 * replaces that of NRUIToolbar entirely, so the strokes flag has no effect on the bottom line,
 * while item layout stays with the base class. The constructor sets its colours under their keys
 * after the base has set its own.
 */
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUISecondaryToolbar.h"

#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"

NRUISecondaryToolbar::NRUISecondaryToolbar(const QRectF& frame, QWidget* parent)
    : NRUIToolbar(frame, parent) {
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(1), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(0), kNRUIInnerShadowColor);
}

uip::Path NRUISecondaryToolbar::bezierPathForKey(const QString& key) const {
    // Built from the present bounds and shadow height at each call, so it follows a resize.
    if (key == kNRUIInnerShadowPath) return NRUIInnerShadowBandPath(bounds(), m_shadowHeight);
    return NRUIToolbar::bezierPathForKey(key);
}

void NRUISecondaryToolbar::drawContent(uip::Canvas& canvas) {
    const QRectF b = bounds();
    canvas.fillRect(b, colorForKey(kNRUIBackgroundColorNormal));
    canvas.fillRect(QRectF(0, 0, b.width(), 1), colorForKey(kNRUIStrokeColorNormal));
    drawInnerShadow(canvas);
}

void NRUISecondaryToolbar::drawInnerShadow(uip::Canvas& canvas) {
    if (!m_innerShadow) return;
    const uip::Color shadow = colorForKey(kNRUIInnerShadowColor).withAlphaComponent(0.2f);
    uip::Gradient(shadow, shadow.withAlphaComponent(0))
        .fill(canvas, bezierPathForKey(kNRUIInnerShadowPath), 270);
    const QRectF b = bounds();
    // At the default height of 3 a strip is 1 point wide; it is an even tint, without the fade of
    // the top band.
    const double strip = m_shadowHeight / 3;
    if (m_leftInnerShadow) canvas.fillRect(QRectF(0, 0, strip, b.height()), shadow);
    if (m_rightInnerShadow) canvas.fillRect(QRectF(b.width() - strip, 0, strip, b.height()), shadow);
}
