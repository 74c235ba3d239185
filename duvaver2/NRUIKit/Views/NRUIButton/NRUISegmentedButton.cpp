/*
 * Turns the closed flags into a bezel outline, handed out by bezierPathForKey(), and into
 * one-point lines painted over the button's finished content.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentedButton.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentPath.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

NRUISegmentedButton::NRUISegmentedButton(const QRectF& frame, QWidget* parent) : NRUIButton(frame, parent) {
    // Takes the shadow colour as it stands at construction; the divider has its own key from then
    // on.
    setColorForKey(colorForKey(kNRUIShadowColor), kNRUISeperatorColor);
}

void NRUISegmentedButton::setFlag(bool& flag, bool value) {
    flag = value;
    setNeedsDisplay();
}

void NRUISegmentedButton::setDrawsDivider(bool draws) {
    setFlag(m_drawsDivider, draws);
}
void NRUISegmentedButton::setClosedLeft(bool closed) {
    setFlag(m_closedLeft, closed);
}
void NRUISegmentedButton::setClosedRight(bool closed) {
    setFlag(m_closedRight, closed);
}

uip::Path NRUISegmentedButton::bezierPathForKey(const QString& key) const {
    if (key != kNRUIBezelPath) return NRUIButton::bezierPathForKey(key);
    const double r = cornerRadius();
    // The corner radius doubles as the squaring width, just enough to cover the rounded corners of
    // a closed end.
    return NRUISegmentPath(bounds(), r, {m_closedLeft, m_closedRight, r, r});
}

void NRUISegmentedButton::drawContent(uip::Canvas& canvas) {
    NRUIButton::drawContent(canvas);
    drawDivider(canvas);
}

void NRUISegmentedButton::drawDivider(uip::Canvas& canvas) {
    // A divider needs a closed edge as well as the flag. With both ends closed, a button 80 wide
    // gets lines at x 0 and 79.
    if (!m_drawsDivider || !(m_closedLeft || m_closedRight)) return;
    const double h = bounds().height();
    uip::Path path;
    if (m_closedLeft) path.appendRect(QRectF(0, 0, 1, h));
    if (m_closedRight) path.appendRect(QRectF(bounds().width() - 1, 0, 1, h));
    canvas.fill(path, colorForKey(kNRUISeperatorColor));
}
