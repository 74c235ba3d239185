/*
 * Draws a separator line and, when it is horizontal, an optional title set into it. The title is
 * cached as an attributed string that is rebuilt when the text or its colour is set. titleRect
 * measures that string, and both the gap in the line and the drawn text take their place from it,
 * so they stay in step. drawContent fills the line first and then draws the title. The advanced
 * variant replaces only the fill and keeps the same path.
 */
#include "duvaver2/NRUIKit/Views/NRUIDivider/NRUIDivider.h"

#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"

namespace {

constexpr float kSmallSystemFontSize = 11;

} // namespace

NRUIDivider::NRUIDivider(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    // Both colours must be stored before setTitle, which reads the text colour to build the first
    // string.
    NRUIView::setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIBackgroundColorNormal);
    NRUIView::setColorForKey(NRUIColor::uiLabelFontColorWithLevel(0), kNRUITextColorNormal);
    setTitle(QStringLiteral("Divider"));
}

bool NRUIDivider::isHorizontal() const {
    return bounds().width() > bounds().height();
}

void NRUIDivider::setTitle(const QString& title) {
    m_title = title;
    m_titleString = attributedTitle();
}

uip::AttributedString NRUIDivider::attributedTitle() const {
    return uip::AttributedString(m_title, NRUIDefaultFontWithSize(kSmallSystemFontSize),
                                 colorForKey(kNRUITextColorNormal));
}

void NRUIDivider::setColorForKey(const uip::Color& color, const QString& key) {
    NRUIView::setColorForKey(color, key);
    // The cached string carries its colour, so storing a new one under the key would not change
    // the text by itself.
    if (m_titleString && key == kNRUITextColorNormal) m_titleString = attributedTitle();
}

QRectF NRUIDivider::titleRect() const {
    QRectF rect;
    if (m_showsTitle && m_titleString && !m_titleString->string().isEmpty()) {
        rect = NRUIAttributedStringBounds(*m_titleString);
        rect.moveLeft(m_titleMargin);
        // Centres the title: 14 points high in a view of 20, it starts at 10 - 7 = 3.
        if (isHorizontal()) rect.moveTop(bounds().height() / 2 - rect.height() / 2);
    }
    // A title higher than the view would start below zero, such as 5 - 7 = -2 for 14 points in 10;
    // it is moved to 0.
    if (rect.y() < 0) rect.moveTop(0);
    return centerScanRect(rect);
}

uip::Path NRUIDivider::bezierPathForKey(const QString& key) const {
    if (key != kNRUIBackgroundPath) return NRUIView::bezierPathForKey(key);
    const double w = bounds().width(), h = bounds().height();
    if (!isHorizontal()) return uip::Path::rect(centerScanRect(QRectF(m_margin, 0, 1, h)));

    QRectF line(m_margin, 0, w - 2 * m_margin, 1);
    const QRectF title = titleRect();
    const bool cut = m_showsTitle && !title.isNull();
    // The line goes 2 points before the title's middle: for a title at y 3 and 14 high, 3 + 6.5 -
    // 2 = 7.5, before centerScanRect adjusts it.
    if (cut) line.moveTop(title.y() + (title.height() - 1) / 2 - 2);
    uip::Path path = uip::Path::rect(centerScanRect(line));
    // A reversed rectangle cancels the line under it: the gap runs from 2 points before the title
    // to its right edge.
    if (cut) path.appendReversed(uip::Path::rect(QRectF(title.x() - 2, line.y(), title.width() + 2, 1)));
    return path;
}

void NRUIDivider::drawContent(uip::Canvas& canvas) {
    drawBackground(canvas);
    drawTitle(canvas);
}

void NRUIDivider::drawBackground(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
}

void NRUIDivider::drawTitle(uip::Canvas& canvas) {
    if (!m_showsTitle || !isHorizontal() || !m_titleString) return;
    m_titleString->draw(canvas, centerScanRect(titleRect()));
}

void NRUIAdvancedDivider::drawBackground(uip::Canvas& canvas) {
    const uip::Color line = colorForKey(kNRUIBackgroundColorNormal);
    // The ends use the line's own colour at zero alpha, so only the opacity changes along the
    // fade; the middle half, 0.25 to 0.75, stays solid.
    const uip::Color clear = line.withAlphaComponent(0);
    const uip::Gradient gradient({{clear, 0}, {line, 0.25}, {line, 0.75}, {clear, 1}});
    gradient.fill(canvas, bezierPathForKey(kNRUIBackgroundPath), isHorizontal() ? 0 : 90);
}
