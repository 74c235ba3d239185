/*
 * Paints a rounded badge behind an ordinary label's text, with setup running the label's defaults
 * first and then replacing the colours and alignment that differ.
 */
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUITagLabel.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Path.h"

NRUITagLabel::NRUITagLabel(const QRectF& frame, QWidget* parent) : NRUILabel(frame, parent) {}

void NRUITagLabel::setup() {
    NRUILabel::setup();
    setColorForKey(uip::Color::white(0, 0.7f), kNRUIBackgroundColorNormal);
    setFontColor(uip::Color::white(2.0f / 3.0f)); // the platform's light grey
    setAlignment(Center);
}

uip::Path NRUITagLabel::bezierPathForKey(const QString& key) const {
    if (key == kNRUIBackgroundPath) return uip::Path::roundedRect(scanRectBounds(), 8, 8);
    return NRUILabel::bezierPathForKey(key);
}

void NRUITagLabel::drawContent(uip::Canvas& canvas) {
    // The badge is filled before the inherited drawing; the other way round it would cover the
    // text.
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
    NRUILabel::drawContent(canvas);
}
