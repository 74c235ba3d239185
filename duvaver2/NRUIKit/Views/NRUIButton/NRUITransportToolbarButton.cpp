#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportToolbarButton.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

#include <QDebug>

namespace {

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

void NRUITransportToolbarButton::configureColorScheme(const QString& name) {
    const QString upper = name.toUpper();
    const Scheme* scheme = &kDefaultScheme;
    if (upper == QStringLiteral("HIOCTANE")) {
        scheme = &kHighContrastScheme;
    } else if (upper != QStringLiteral("DEFAULT")) {
        qWarning().noquote() << "color scheme not found! Fall back to Default!";
    }
    const auto hex = [](const char* text) {
        return NRUIColor::colorWithHex(QString::fromLatin1(text))->NSColor();
    };
    setColorForKey(hex(scheme->stroke), kNRUIStrokeColorNormal);
    setColorForKey(hex(scheme->disabled), kNRUIBackgroundColorDisabled);
    setColorForKey(hex(scheme->normal), kNRUIBackgroundColorNormal);
    setColorForKey(hex(scheme->hover), kNRUIBackgroundColorHover);
    setColorForKey(hex(scheme->active), kNRUIBackgroundColorActive);
}

void NRUITransportToolbarButton::switchColorScheme(const QString& name) {
    configureColorScheme(name);
    setNeedsDisplay();
}

uip::Path NRUITransportToolbarButton::bezierPathForKey(const QString& key) const {
    const QRectF b = bounds();
    if (key == kNRUIStrokePath) {
        uip::Path path = uip::Path::rect(QRectF(b.width() - 1, 0, 1, b.height()));
        if (m_closedLeft) path.appendRect(QRectF(0, 0, 1, b.height()));
        return path;
    }
    if (key == kNRUIBezelPath) return uip::Path::rect(b);
    return NRUIIconButtonEx::bezierPathForKey(key);
}

void NRUITransportToolbarButton::drawBezel(uip::Canvas& canvas) {
    NRUIIconButtonEx::drawBezel(canvas);
    drawStroke(canvas);
}

void NRUITransportToolbarButton::drawStroke(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIStrokePath), colorForKey(kNRUIStrokeColorNormal));
}
