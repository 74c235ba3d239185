/*
 * Works out how a text field looks: its theme colours, the nested fills of its bezel and the
 * rectangle of its text line. The drawing and geometry methods change nothing; they read the
 * stored style, brightness and focus flags at each call. cornerRadius() feeds both the bezel and
 * the side inset of the text, so the two stay in step.
 */
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextFieldCell.h"

#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include <cmath>

namespace {

// Measured in place of the field's own text, so the line does not shift as that text changes.
const QString kMeasuringString =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.?!;:@/+-");

uip::Path roundedOrPlain(const QRectF& rect, double radius) {
    return radius > 0 ? uip::Path::roundedRect(rect, radius, radius) : uip::Path::rect(rect);
}

} // namespace

NRUITextFieldCell::NRUITextFieldCell()
    : m_font(NRUIDefaultFontWithSize(NRUIDefaultFontSize())),
      m_textColor(NRUIColor::uiTextFieldColorWithLevel(0)),
      m_backgroundColor(NRUIColor::uiBackgroundColorWithLevel(0)) {}

uip::Color NRUITextFieldCell::placeholderColor() const {
    return NRUIColor::uiLabelFontColorWithLevel(m_brightness).withAlphaComponent(0.5f);
}

uip::Color NRUITextFieldCell::selectedTextBackgroundColor() const {
    return NRUIColor::uiControlActiveColorWithLevel(m_brightness);
}

uip::Color NRUITextFieldCell::selectedTextColor() const {
    return NRUIColor::uiControlFontActiveColorWithLevel(m_brightness);
}

double NRUITextFieldCell::cornerRadius() const {
    return m_bezelStyle == BezelStyle::Rounded ? 10 : 1;
}

void NRUITextFieldCell::drawBezelWithFrame(uip::Canvas& canvas, const QRectF& frame) const {
    const double r = cornerRadius();
    // The fills must run from the outside in, as each covers all but a 1-point edge of the one
    // before. Their radii are 9, 9 and 8 when rounded and 0 when square.
    canvas.fill(roundedOrPlain(frame, r - 1), NRUIColor::uiStrokeColorWithLevel(m_brightness - 1));
    const uip::Color face = NRUIColor::nsColorWithLevel(m_backgroundColor, m_brightness);
    uip::Color ring = face;
    if (m_hasFocusRing)
        ring = NRUIColor::nsColorWithLevel(m_backgroundColor, m_brightness + (m_hasFocus ? 2 : 1));
    canvas.fill(roundedOrPlain(frame.adjusted(1, 1, -1, -1), r - 1), ring);
    canvas.fill(roundedOrPlain(frame.adjusted(2, 2, -2, -2), r == 1 ? 0 : r - 2), face);
}

QRectF NRUITextFieldCell::centeredTextRectInFrame(const QRectF& frame, bool editingOrSelecting) const {
    const double r = cornerRadius();
    const double inset = r > 1 ? 0.5 * r + 1 : 2;
    const double lineHeight =
        NRUIAttributedStringBounds(uip::AttributedString(kMeasuringString, m_font)).height();
    QRectF rect = frame;
    const float spare = static_cast<float>(frame.height() - lineHeight);
    if (spare > 0) {
        rect.moveTop(rect.y() + spare / 2);
        rect.setHeight(rect.height() - spare);
    }
    rect.setX(rect.x() + inset);
    // setX() keeps the right edge and so alters the width, which is therefore set afterwards: a
    // frame 100 wide gives 88 when rounded (inset 6) and 96 when square (inset 2).
    rect.setWidth(frame.width() - 2 * inset);
    if (editingOrSelecting && std::trunc(m_font.pointSize()) == 10) rect.moveTop(rect.y() + 1);
    return rect;
}
