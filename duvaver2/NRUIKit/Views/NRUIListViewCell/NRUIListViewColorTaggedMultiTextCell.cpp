/*
 * Draws a row of column titles and an optional colour strip over the base cell's background. The
 * title colour fades in step with the background because both read the base's one progress value;
 * animateToState saves the title colour shown before the base saves its own and restarts the
 * progress. setData replaces the titles and the strip's colour. Column rectangles are worked out
 * from the bounds and the number of titles at each draw, so no separate layout step is needed.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedMultiTextCell.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

NRUIListViewColorTaggedMultiTextCell::NRUIListViewColorTaggedMultiTextCell(const QRectF& frame,
                                                                           QWidget* parent)
    : NRUIListViewCell(frame, parent) {
    m_oldTextColor = NRUIColor::uiControlFontNormalColorWithLevel(0);
    m_font = NRUIDefaultFontWithSize(NRUIDefaultFontSize());
    setFontColor(NRUIColor::uiControlFontNormalColorWithLevel(0));
}

void NRUIListViewColorTaggedMultiTextCell::setFontColor(const uip::Color& color) {
    m_fontColor = color;
    const uip::Color themeActive = NRUIColor::uiControlFontActiveColorWithLevel(0);
    setColorForKey(color, kNRUITextColorNormal);
    // Mixed from the normal background as it is at this call, which is why the base constructor
    // must have set that colour first. The other two lean towards the theme's active colour, by
    // 35% when active and 25% on hover.
    setColorForKey(color.blended(0.5f, colorForKey(kNRUIBackgroundColorNormal)), kNRUITextColorDisabled);
    setColorForKey(NRUIColor::nsColorWithLevel(color, 1).blended(0.35f, themeActive), kNRUITextColorActive);
    setColorForKey(color.blended(0.25f, themeActive), kNRUITextColorHover);
}

void NRUIListViewColorTaggedMultiTextCell::setBrightness(int64_t level) {
    uip::Color normal, hover;
    if (level < 0) {
        const uip::Color darker = NRUIColor::uiBackgroundColorWithLevel(-1);
        normal = NRUIColor::uiBackgroundColorWithLevel(1).blended(0.25f, darker);
        // Hover moves a further quarter towards the level -1 colour, which brings its share from
        // 25% to about 44% (0.25 + 0.75 * 0.25).
        hover = normal.blended(0.25f, darker);
    } else {
        normal = NRUIColor::uiBackgroundColorWithLevel(0);
        hover = normal.blended(0.35f, NRUIColor::uiBackgroundColorWithLevel(1));
    }
    setColorForKey(normal, kNRUIBackgroundColorNormal);
    setColorForKey(hover, kNRUIBackgroundColorHover);
    NRUIListViewCell::setBrightness(level);
    // Ends on full progress, so the new colours show at once and the saved ones have no part in
    // the blend.
    setAnimationValue(1);
}

void NRUIListViewColorTaggedMultiTextCell::animateToState(uint64_t state) {
    // The base makes the same test, but too late for the text: saving the colour again in
    // mid-fade, with the progress left at 0.4, would make the title jump.
    if (state == this->state()) return;
    m_oldTextColor = textColorForIndex(0);
    NRUIListViewCell::animateToState(state);
}

uip::Color NRUIListViewColorTaggedMultiTextCell::textColorForIndex(int64_t /*index*/) const {
    return m_oldTextColor.blended(static_cast<float>(animationValue()),
                                  colorForKey(textKeyForState(state())));
}

uip::AttributedString NRUIListViewColorTaggedMultiTextCell::textAttributesForIndex(int64_t index) {
    if (!m_font) m_font = NRUIDefaultFontWithSize(NRUIDefaultFontSize());
    // An index outside the titles gives an empty string instead of reading past the list.
    const QString text = index >= 0 && index < m_texts.size() ? m_texts[index] : QString();
    return uip::AttributedString(text, *m_font, textColorForIndex(index));
}

uip::AttributedString NRUIListViewColorTaggedMultiTextCell::measuredTitleAtIndex(int64_t index) {
    return textAttributesForIndex(index);
}

QRectF NRUIListViewColorTaggedMultiTextCell::textRectForTextAtIndex(int64_t index) {
    const double count = static_cast<double>(m_texts.size());
    const QRectF r = bounds().adjusted(m_colorWidth, 2, -m_colorWidth, -2);
    const double start = r.x() + m_textLeftMargin;
    // With bounds 300 wide, a colour width of 5, a left margin of 5 and three titles, r runs from
    // 5 and is 290 wide, start is 10 and the first column is 0.33 * 280 = 92.4 wide.
    const double first = 0.33f * (r.width() - start);
    QRectF column(start, r.y(), first, r.height());
    if (index >= 1) {
        // Later columns share one width: what the first leaves of r, divided by the count of all
        // titles. In the same example that is 197.6 / 3 = 65.9, and column 1 starts at 10 + 92.4 +
        // 65.9 = 168.3.
        const double width = (r.width() - first) / count;
        column = QRectF(start + first + static_cast<double>(index) * width, r.y(), width, r.height());
    }
    QRectF title = NRUICenterRectInRect(
        NRUITextBoundingRectWithSize(measuredTitleAtIndex(index), column.size()), column);
    // Centring is kept for the vertical position only; the left edge and width are replaced, so
    // titles start at the margin whatever their length. The first title above starts at 15 and is
    // 87.4 wide.
    title.moveLeft(column.x() + m_textLeftMargin);
    title.setWidth(column.width() - m_textLeftMargin);
    return centerScanRect(title);
}

uip::Path NRUIListViewColorTaggedMultiTextCell::bezierPathForKey(const QString& key) const {
    // Starts at y = 1 to leave the divider's line along the bottom uncovered.
    if (key == kNRUIColorPath) return uip::Path::rect(QRectF(0, 1, m_colorWidth, bounds().height() - 1));
    return NRUIListViewCell::bezierPathForKey(key);
}

void NRUIListViewColorTaggedMultiTextCell::drawContent(uip::Canvas& canvas) {
    // Reaches this class's drawBackground through the virtual call, then draws the reposition
    // marker, so titles and strip lie on top of both.
    NRUIListViewCell::drawContent(canvas);
    drawTitle(canvas);
    if (m_color && m_color->alphaComponent() != 0) drawColor(canvas);
}

void NRUIListViewColorTaggedMultiTextCell::drawBackground(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), backgroundColorForIndex(0));
    // Here the divider depends on a flag, where the base draws it unconditionally.
    if (m_drawsDivider) canvas.fill(bezierPathForKey(kNRUIStrokePath), colorForKey(kNRUIStrokeColorNormal));
}

void NRUIListViewColorTaggedMultiTextCell::drawTitle(uip::Canvas& canvas) {
    for (int64_t i = 0; i < m_texts.size(); ++i)
        textAttributesForIndex(i).draw(canvas, textRectForTextAtIndex(i));
}

void NRUIListViewColorTaggedMultiTextCell::drawColor(uip::Canvas& canvas) {
    if (m_color) canvas.fill(bezierPathForKey(kNRUIColorPath), *m_color);
}

void NRUIListViewColorTaggedMultiTextCell::mouseEntered(const uip::Event& event) {
    // With the flag off, the pointer never starts a hover fade; mouse-downs still work.
    if (m_reactsToHover) NRUIListViewCell::mouseEntered(event);
}

void NRUIListViewColorTaggedMultiTextCell::mouseExited(const uip::Event& event) {
    if (m_reactsToHover) NRUIListViewCell::mouseExited(event);
}

void NRUIListViewColorTaggedMultiTextCell::setData(const NRListViewCellData& data) {
    setColor(data.color);
    // Missing titles become an empty list, so nothing from the cell's previous data stays on show.
    // The single title in the data is not read.
    setTexts(data.multiTitles.value_or(QStringList()));
}
