/*
 * Lets the base class draw a rectangular bezel and adds one-point lines over it, in colours from
 * one of two fixed schemes. Choosing a scheme only rewrites the colours stored by key, which
 * drawing looks up later; the choice itself is not remembered here.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportToolbarButton.h"

#include "duvaver2/NRUIKit/NRUIColorScheme.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

namespace {

// The schemes below are initialised by position, so their order must follow these fields.
struct Scheme {
    const char* stroke;
    const char* disabled;
    const char* normal;
    const char* hover;
    const char* active;
};
constexpr Scheme kDefaultScheme{"dbdbdb", "eaeaea", "f7f7f7", "fcfcfc", "61d4ff"};
constexpr Scheme kHighContrastScheme{"323232", "272727", "414141", "4A4A41", "61d4ff"};

} // namespace

NRUITransportToolbarButton::NRUITransportToolbarButton(const QRectF& frame, QWidget* parent)
    : NRUIIconButtonEx(frame, parent) {
    setDrawsBezel(true);
    configureColorScheme(QStringLiteral("DEFAULT"));
}

// Stores colours without asking for a redraw, which is enough for the constructor;
// switchColorScheme() adds the redraw.
void NRUITransportToolbarButton::configureColorScheme(const QString& name) {
    // Any name that does not resolve to HighContrast gets the default scheme.
    const Scheme& scheme =
        NRUIColorSchemeNamed(name) == NRUIColorScheme::HighContrast ? kHighContrastScheme : kDefaultScheme;
    setColorForKey(NRUIColorWithHex(scheme.stroke), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColorWithHex(scheme.disabled), kNRUIBackgroundColorDisabled);
    setColorForKey(NRUIColorWithHex(scheme.normal), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColorWithHex(scheme.hover), kNRUIBackgroundColorHover);
    setColorForKey(NRUIColorWithHex(scheme.active), kNRUIBackgroundColorActive);
}

void NRUITransportToolbarButton::switchColorScheme(const QString& name) {
    configureColorScheme(name);
    setNeedsDisplay();
}

uip::Path NRUITransportToolbarButton::bezierPathForKey(const QString& key) const {
    const QRectF b = bounds();
    if (key == kNRUIStrokePath) {
        // The right edge gets a line in any case and the left edge only when closed, so adjoining
        // buttons can share one line instead of showing two.
        uip::Path path = uip::Path::rect(QRectF(b.width() - 1, 0, 1, b.height()));
        if (m_closedLeft) path.appendRect(QRectF(0, 0, 1, b.height()));
        return path;
    }
    if (key == kNRUIBezelPath) return uip::Path::rect(b);
    return NRUIIconButtonEx::bezierPathForKey(key);
}

void NRUITransportToolbarButton::drawBezel(uip::Canvas& canvas) {
    // The bezel path covers the full bounds, so the lines have to be painted after it or they
    // would be hidden.
    NRUIIconButtonEx::drawBezel(canvas);
    drawStroke(canvas);
}

void NRUITransportToolbarButton::drawStroke(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIStrokePath), colorForKey(kNRUIStrokeColorNormal));
}
