/*
 * Draws column titles and follows the pointer across them. Mouse events are turned into a title
 * index by testing the title rectangles; a changed index starts a fade, and textColorForIndex
 * applies the animation value to the title in m_animationIndex alone. m_hoverIndex is the title
 * under the pointer, while m_animationIndex can outlast it so that a title can fade out.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewHeaderCell.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"

namespace {

// What text without attributes is measured in.
constexpr double kPlatformDefaultFontSize = 12;

} // namespace

NRUIListViewHeaderCell::NRUIListViewHeaderCell(const QRectF& frame, QWidget* parent)
    : NRUIListViewColorTaggedMultiTextCell(frame, parent) {
    setColor(std::nullopt);
}

uip::Color NRUIListViewHeaderCell::textColorForIndex(int64_t index) const {
    const uip::Color normal = colorForKey(kNRUITextColorNormal);
    // For the other titles both ends of the blend are the normal colour, so the running animation
    // leaves them unchanged.
    const uip::Color toward = index == m_animationIndex ? colorForKey(kNRUITextColorActive) : normal;
    return normal.blended(static_cast<float>(animationValue()), toward);
}

uip::AttributedString NRUIListViewHeaderCell::measuredTitleAtIndex(int64_t index) {
    const QString text = index >= 0 && index < texts().size() ? texts()[index] : QString();
    return uip::AttributedString(text, uip::Font::systemFont(kPlatformDefaultFontSize));
}

void NRUIListViewHeaderCell::drawContent(uip::Canvas& canvas) {
    NRUIListViewCell::drawContent(canvas);
    drawTitle(canvas);
}

void NRUIListViewHeaderCell::setData(const NRListViewCellData& data) {
    setTexts(data.multiTitles.value_or(QStringList()));
}

int64_t NRUIListViewHeaderCell::titleIndexAtPoint(const QPointF& point) {
    int64_t found = -1;
    for (int64_t i = 0; i < texts().size(); ++i) {
        if (textRectForTextAtIndex(i).contains(point)) found = i;
    }
    return found;
}

void NRUIListViewHeaderCell::updateHoverIndexWithEvent(const uip::Event& event) {
    const int64_t old = m_hoverIndex;
    m_hoverIndex = titleIndexAtPoint(event.location);
    // Moves within one title stop here; otherwise each would restart the fade.
    if (m_hoverIndex == old) return;
    if (m_hoverIndex >= 0) {
        m_animationIndex = m_hoverIndex;
        fadeAnimationValue(0, 1);
    } else {
        // m_animationIndex still names the title just left, so that one fades out. Going straight
        // from title 0 to title 1 takes the branch above instead, and title 0 returns to normal at
        // once.
        fadeAnimationValue(1, 0);
    }
    setNeedsDisplay();
}

void NRUIListViewHeaderCell::mouseEntered(const uip::Event& event) {
    m_animationIndex = -1;
    updateHoverIndexWithEvent(event);
    if (reactsToHover()) NRUIListViewCell::mouseEntered(event);
}

void NRUIListViewHeaderCell::mouseExited(const uip::Event& event) {
    m_hoverIndex = -1;
    // With no animated title, all titles show the normal colour at once instead of fading out.
    m_animationIndex = -1;
    fadeAnimationValue(1, 0);
    setNeedsDisplay();
    if (reactsToHover()) NRUIListViewCell::mouseExited(event);
}

void NRUIListViewHeaderCell::mouseMoved(const uip::Event& event) {
    updateHoverIndexWithEvent(event);
}

void NRUIListViewHeaderCell::mouseDown(const uip::Event& event) {
    const int64_t index = titleIndexAtPoint(event.location);
    if (index < 0) return;
    // Stored before the action is sent, so the target can read clickedTitleIndex() from the
    // sender. A press outside the titles keeps the earlier index.
    m_clickedTitleIndex = index;
    if (m_textClickTarget && !m_textClickAction.empty())
        uip::sendAction(m_textClickAction, m_textClickTarget, this);
}

void NRUIListViewHeaderCell::mouseUp(const uip::Event& /*event*/) {}
