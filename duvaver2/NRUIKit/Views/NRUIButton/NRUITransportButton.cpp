/*
 * Draws the bezel as a filled outline shape with a gradient shape on top, and carries the
 * gradient's colours from one state to the next. setState() saves the two colours showing at that
 * moment before the base class takes the new state; fillColor01() and fillColor02() then combine
 * them with the animation value and the new state's colours. bezierPathForKey() derives the
 * outline, gradient and divider shapes from the bounds.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentPath.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"

namespace {

uip::Color hex(const char* text) {
    return NRUIColor::colorWithHex(QString::fromLatin1(text))->NSColor();
}

// Any state other than the three named, pressed included, gets the active colour. stopKey02() has
// the same cases, and the two must stay matched or the gradient would mix colours of different
// states.
const char* stopKey01(uint64_t state) {
    switch (state) {
    case NRUIButton::Normal:
        return kNRUIFillColorNormal01;
    case NRUIButton::Hover:
        return kNRUIFillColorHover01;
    case NRUIButton::Disabled:
        return kNRUIFillColorDisabled01;
    default:
        return kNRUIFillColorActive01;
    }
}

const char* stopKey02(uint64_t state) {
    switch (state) {
    case NRUIButton::Normal:
        return kNRUIFillColorNormal02;
    case NRUIButton::Hover:
        return kNRUIFillColorHover02;
    case NRUIButton::Disabled:
        return kNRUIFillColorDisabled02;
    default:
        return kNRUIFillColorActive02;
    }
}

} // namespace

NRUITransportButton::NRUITransportButton(const QRectF& frame, QWidget* parent)
    : NRUIIconButtonEx(frame, parent) {
    setDrawsBezel(true);
    setColorForKey(hex("aaa7a7"), kNRUIStrokeColorNormal);
    setColorForKey(hex("c8c8c8"), kNRUIFillColorNormal01);
    setColorForKey(hex("f2f2f2"), kNRUIFillColorNormal02);
    setColorForKey(hex("cccccc"), kNRUIFillColorHover01);
    setColorForKey(hex("f3f3f3"), kNRUIFillColorHover02);
    setColorForKey(hex("29bef6"), kNRUIFillColorActive01);
    setColorForKey(hex("0e8dd5"), kNRUIFillColorActive02);
    setColorForKey(hex("c0c0c0"), kNRUIFillColorDisabled01);
    setColorForKey(hex("e8e8e8"), kNRUIFillColorDisabled02);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(1), kNRUIBackgroundColorActive);
    // Gives the fill colours a starting point before the first state change, so it must follow the
    // calls that set the normal colours.
    m_oldFillColor01 = colorForKey(kNRUIFillColorNormal01);
    m_oldFillColor02 = colorForKey(kNRUIFillColorNormal02);
}

void NRUITransportButton::setFlag(bool& flag, bool value) {
    flag = value;
    setNeedsDisplay();
}

void NRUITransportButton::setIsFlat(bool flat) {
    setFlag(m_isFlat, flat);
}
void NRUITransportButton::setStrokes(bool strokes) {
    setFlag(m_strokes, strokes);
}
void NRUITransportButton::setDrawsDivider(bool draws) {
    setFlag(m_drawsDivider, draws);
}
void NRUITransportButton::setClosedLeft(bool closed) {
    setFlag(m_closedLeft, closed);
}
void NRUITransportButton::setClosedRight(bool closed) {
    setFlag(m_closedRight, closed);
}

void NRUITransportButton::setState(uint64_t state) {
    // Without this return, setting the current state again during an animation would replace the
    // colours it started from.
    if (state == this->state()) return;
    // Reads the colours while the old state is still in force. If an animation is interrupted, the
    // next one starts from what is on screen instead of jumping.
    m_oldFillColor01 = fillColor01();
    m_oldFillColor02 = fillColor02();
    NRUIIconButtonEx::setState(state);
}

uip::Color NRUITransportButton::fillColor01() const {
    return colorForCurrentState(animationValue(), m_oldFillColor01, stopKey01(state()),
                                kNRUIFillColorActive01);
}

uip::Color NRUITransportButton::fillColor02() const {
    return colorForCurrentState(animationValue(), m_oldFillColor02, stopKey02(state()),
                                kNRUIFillColorActive02);
}

uip::Color NRUITransportButton::dividerColor() const {
    return hex(state() == Active || (isSwitch() && isOn()) ? "4195f4" : "bdbdbd");
}

uip::Path NRUITransportButton::bezierPathForKey(const QString& key) const {
    const QRectF b = bounds();
    if (key == kNRUIBezelPath) {
        // Without strokes the bottom point row is left to the outline beneath, a darker edge.
        QRectF r = m_strokes ? QRectF(b.x(), b.y() + 1, b.width(), b.height() - 2)
                             : QRectF(b.x(), b.y() + 1, b.width(), b.height() - 1);
        // With strokes and both ends open, a 100 by 30 button gets a gradient of 98 by 28 at (1,
        // 1). A closed end is not inset, so no outline shows where two neighbours meet.
        if (m_strokes && !m_closedLeft) r.adjust(1, 0, 0, 0);
        if (m_strokes && !m_closedRight) r.adjust(0, 0, -1, 0);
        // The radius is one less than the outline's 4, and the squaring widths of 6 and 8 are
        // larger than it, so closed corners are fully covered.
        return NRUISegmentPath(r, 3, {m_closedLeft, m_closedRight, 2 * 3, 8});
    }
    if (key == kNRUIStrokePath) return NRUISegmentPath(b, 4, {m_closedLeft, m_closedRight, 2 * 4, 8});
    // At a height of 30 the line runs from y 3 to 28, stopping short of both ends of the edge.
    if (key == kNRUIDividerPath) return uip::Path::rect(QRectF(b.width() - 1, 3, 1, b.height() - 5));
    return NRUIIconButtonEx::bezierPathForKey(key);
}

void NRUITransportButton::drawBezel(uip::Canvas& canvas) {
    if (m_isFlat) {
        NRUIIconButtonEx::drawBezel(canvas);
    } else {
        // The outline is a filled shape, not a stroked line. It must be painted first, since what
        // shows of it is the rim that the gradient leaves uncovered.
        canvas.fill(bezierPathForKey(kNRUIStrokePath), colorForKey(kNRUIStrokeColorNormal));
        uip::Gradient(fillColor01(), fillColor02()).fill(canvas, bezierPathForKey(kNRUIBezelPath), 90);
    }
    // Drawn last, over the flat bezel as well as the gradient one.
    if (m_drawsDivider) canvas.fill(bezierPathForKey(kNRUIDividerPath), dividerColor());
}
