/*
 * Paints the transport bar in two fixed colours chosen by a colour scheme name. The constructor
 * takes the default scheme; switchColorScheme() changes it later and asks for a redraw. The
 * drawing replaces that of the base class but still calls its drawInnerShadow(), which paints
 * nothing until the shadow is turned on.
 */
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUITransportToolbar.h"

#include "duvaver2/NRUIKit/NRUIColorScheme.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

NRUITransportToolbar::NRUITransportToolbar(const QRectF& frame, QWidget* parent)
    : NRUISecondaryToolbar(frame, parent) {
    setInnerShadow(false);
    configureColorScheme(QStringLiteral("DEFAULT"));
}

void NRUITransportToolbar::configureColorScheme(const QString& name) {
    const bool highContrast = NRUIColorSchemeNamed(name) == NRUIColorScheme::HighContrast;
    m_strokeColor = NRUIColorWithHex(highContrast ? "023403" : "dbdbdb");
    m_backgroundColor = NRUIColorWithHex(highContrast ? "373737" : "eeeeee");
    // Drawing reads the two members, not these keys, so setting a key alone does not change the
    // bar's fill or lines.
    setColorForKey(m_strokeColor, kNRUIStrokeColorNormal);
    setColorForKey(m_backgroundColor, kNRUIBackgroundColorNormal);
}

void NRUITransportToolbar::switchColorScheme(const QString& name) {
    configureColorScheme(name);
    setNeedsDisplay();
}

void NRUITransportToolbar::drawContent(uip::Canvas& canvas) {
    const QRectF b = bounds();
    canvas.fillRect(b, m_backgroundColor);
    canvas.fillRect(QRectF(0, b.height() - 1, b.width(), 1), m_strokeColor);
    drawInnerShadow(canvas);
    drawDivider(canvas);
}

void NRUITransportToolbar::drawDivider(uip::Canvas& canvas) {
    const QRectF b = bounds();
    // At 300 points wide the line covers x 272 to 273.
    canvas.fillRect(QRectF(b.width() - 28, 0, 1, b.height()), m_strokeColor);
}
