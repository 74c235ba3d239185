/*
 * Adds a coloured strip to the left of a text row. setData passes the colour to the tag and the
 * rest to the text cell, whose title moves right because xPositionOfTitle includes the tag's
 * width.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedTextCell.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

NRUIListViewColorTaggedTextCell::NRUIListViewColorTaggedTextCell(const QRectF& frame, QWidget* parent)
    : NRUIListViewTextCell(frame, parent) {
    // With the 6-point tag the title starts at 13 + 6 = 19 points, and it stays there when no
    // colour is set.
    m_titleLeftMargin = 13.0;
}

uip::Path NRUIListViewColorTaggedTextCell::bezierPathForKey(const QString& key) const {
    // Starting at y = 1 leaves the bottom point to the divider: a cell 20 points high gets a tag
    // 19 points high.
    if (key == kNRUIColorPath) return uip::Path::rect(QRectF(0, 1, m_colorWidth, bounds().height() - 1));
    return NRUIListViewTextCell::bezierPathForKey(key);
}

void NRUIListViewColorTaggedTextCell::drawContent(uip::Canvas& canvas) {
    NRUIListViewTextCell::drawContent(canvas);
    drawColor(canvas);
}

void NRUIListViewColorTaggedTextCell::drawColor(uip::Canvas& canvas) {
    if (m_color) canvas.fill(bezierPathForKey(kNRUIColorPath), *m_color);
}

NRListViewCellEntryClass NRUIListViewColorTaggedTextCell::classForEntryIndex(int64_t index) const {
    return index == 0 ? NRListViewCellEntryClass::Color : NRListViewCellEntryClass::String;
}

void NRUIListViewColorTaggedTextCell::setData(const NRListViewCellData& data) {
    setColor(data.color);
    NRUIListViewTextCell::setData(data);
}
