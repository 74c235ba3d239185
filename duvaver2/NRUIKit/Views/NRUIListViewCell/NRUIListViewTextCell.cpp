/*
 * Draws one title whose colour fades from state to state. animateToState saves the colour now on
 * screen in m_oldTextColor, and textColorForIndex blends from it toward the new state's colour as
 * the animation value rises. Measuring and drawing both use textAttributesForIndex, so they share
 * font and text.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewTextCell.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"

NRUIListViewTextCell::NRUIListViewTextCell(const QRectF& frame, QWidget* parent)
    : NRUIListViewCell(frame, parent) {
    const uip::Color normal = NRUIColor::uiControlFontNormalColorWithLevel(0);
    const uip::Color active = NRUIColor::uiControlFontActiveColorWithLevel(0);
    setColorForKey(normal, kNRUITextColorNormal);
    setColorForKey(active, kNRUITextColorActive);
    setColorForKey(normal.blended(0.25f, active), kNRUITextColorHover);
    // A disabled row still names its device: its title stays readable on the disabled background.
    setColorForKey(NRUIColor::readableColorWithLevel(NRUIColor::uiBackgroundColorWithLevel, 1,
                                                     colorForKey(kNRUIBackgroundColorDisabled)),
                   kNRUITextColorDisabled);
    m_oldTextColor = normal;
}

void NRUIListViewTextCell::animateToState(uint64_t state) {
    // A repeated request must not replace the saved starting colour of a fade that is still
    // running.
    if (state == this->state()) return;
    // Must come before the base call, since the colour depends on the state and animation value. A
    // fade interrupted halfway then goes on from the mixed colour without a jump.
    m_oldTextColor = textColorForIndex(0);
    NRUIListViewCell::animateToState(state);
}

void NRUIListViewTextCell::setData(const NRListViewCellData& data) {
    // A row without a title becomes empty rather than keeping its earlier text.
    setTitle(data.title.value_or(QString()));
}

uip::Color NRUIListViewTextCell::textColorForIndex(int64_t /*index*/) const {
    return m_oldTextColor.blended(static_cast<float>(animationValue()),
                                  colorForKey(textKeyForState(state())));
}

uip::AttributedString NRUIListViewTextCell::textAttributesForIndex(int64_t index) {
    if (!m_font) m_font = NRUIDefaultFontWithSize(NRUIDefaultFontSize());
    return uip::AttributedString(m_title, *m_font, textColorForIndex(index));
}

QRectF NRUIListViewTextCell::titleRect() {
    const QRectF b = bounds();
    QRectF rect = NRUICenterRectInRect(NRUITextBoundingRectWithSize(textAttributesForIndex(0), b.size()), b);
    // Only the vertical centring survives; left edge and width are replaced. In a cell 200 points
    // wide with a 9-point margin the title runs from 9 for 191 points.
    rect.moveLeft(xPositionOfTitle());
    // Ends at the cell's edge, where the ellipsis of a long title must be seen.
    rect.setWidth(b.width() - xPositionOfTitle());
    return centerScanRect(rect);
}

void NRUIListViewTextCell::drawContent(uip::Canvas& canvas) {
    NRUIListViewCell::drawContent(canvas);
    drawTitle(canvas);
}

void NRUIListViewTextCell::drawTitle(uip::Canvas& canvas) {
    textAttributesForIndex(0).draw(canvas, titleRect());
}
