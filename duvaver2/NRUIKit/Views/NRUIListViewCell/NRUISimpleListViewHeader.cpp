/*
 * Paints a header bar in layers, from the background up to the bottom line, and then its title.
 * Colours are held by key in the base view, but the title's colour is also copied into
 * m_titleAttributes, and setColorForKey and setBrightness keep that copy in step. displayedTitle
 * joins those attributes with the text and serves both measuring and drawing.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUISimpleListViewHeader.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"

namespace {

constexpr double kTitleFontSize = 12;
// The measured title is widened by half so that capitals never truncate.
constexpr double kTitleWidthFactor = 1.5;

} // namespace

NRUISimpleListViewHeader::NRUISimpleListViewHeader(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_titleAttributes(QString(), uip::Font::boldSystemFont(kTitleFontSize)) {
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(1), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiWindowTitlebarHighlightColorWithLevel(0).withAlphaComponent(0.1f),
                   kNRUIHighlightColor);
    setColorForKey(NRUIColor::uiWindowTitlebarSecondInnerShadowColor(0).withAlphaComponent(0.5f),
                   kNRUIHighlightColorSecondary);
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(-2), kNRUIInnerShadowColor);
    // Runs this class's setColorForKey, which also colours m_titleAttributes; that member is
    // already built by the initializer list.
    setColorForKey(uip::Color::hsb(0.333f, 0.06f, 0.325f), kNRUITextColorNormal);
}

void NRUISimpleListViewHeader::setColorForKey(const uip::Color& color, const QString& key) {
    if (key == kNRUITextColorNormal) m_titleAttributes.setColor(color);
    NRUIView::setColorForKey(color, key);
}

void NRUISimpleListViewHeader::setBrightness(int64_t level) {
    // The base goes first, so the colour read back on the next line is the one that holds after
    // the level change.
    NRUIView::setBrightness(level);
    m_titleAttributes.setColor(colorForKey(kNRUITextColorNormal));
}

uip::Path NRUISimpleListViewHeader::bezierPathForKey(const QString& key) const {
    const QRectF b = bounds();
    if (key == kNRUIBackgroundPath) return uip::Path::rect(b);
    // The y axis points up. In a bar 24 points high the stroke covers 0 to 1, the secondary
    // highlight 1 to 2 and the main highlight 23 to 24.
    if (key == kNRUIStrokePath) return uip::Path::rect(QRectF(0, 0, b.width(), 1));
    if (key == kNRUIHighlightPath) return uip::Path::rect(QRectF(0, b.height() - 1, b.width(), 1));
    if (key == kNRUIHighlightPathSecondary) return uip::Path::rect(QRectF(0, 1, b.width(), 1));
    if (key == kNRUIInnerShadowPath) return NRUIInnerShadowBandPath(b, m_innerShadowHeight);
    return NRUIView::bezierPathForKey(key);
}

void NRUISimpleListViewHeader::drawContent(uip::Canvas& canvas) {
    drawBackground(canvas);
    drawTitle(canvas);
}

void NRUISimpleListViewHeader::drawBackground(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
    // The flag governs the top highlight only; the secondary one above the bottom line is drawn
    // regardless.
    if (m_highlight) canvas.fill(bezierPathForKey(kNRUIHighlightPath), colorForKey(kNRUIHighlightColor));
    canvas.fill(bezierPathForKey(kNRUIHighlightPathSecondary), colorForKey(kNRUIHighlightColorSecondary));
    if (m_innerShadow) {
        const uip::Color shadow = colorForKey(kNRUIInnerShadowColor);
        // The angle of -90 runs the gradient downwards, from m_innerShadowOpacity at the top edge
        // to fully clear at the lower end of the band.
        uip::Gradient(shadow.withAlphaComponent(static_cast<float>(m_innerShadowOpacity)),
                      shadow.withAlphaComponent(0))
            .fill(canvas, bezierPathForKey(kNRUIInnerShadowPath), -90);
    }
    canvas.fill(bezierPathForKey(kNRUIStrokePath), colorForKey(kNRUIStrokeColorNormal));
}

uip::AttributedString NRUISimpleListViewHeader::displayedTitle() const {
    // Works on a copy, so upper-casing leaves m_title as it was set and turning the flag off
    // brings the original spelling back.
    uip::AttributedString title = m_titleAttributes;
    title.setString(m_forceUppercase ? m_title.toUpper() : m_title);
    return title;
}

QRectF NRUISimpleListViewHeader::titleRect() const {
    // Top and bottom are inset equally, so the margin does not move the vertical centre. Take a
    // bar of 200 by 30 with margin 9: the area is 182 by 6 at (9, 12). A title measured at 40 by
    // 14 is widened to 60, centred to y = 8, moved back to x = 9 and finally raised to y = 9.
    const double inset = m_titleXMargin + 3;
    const QRectF area = bounds().adjusted(m_titleXMargin, inset, -m_titleXMargin, -inset);
    QRectF rect = NRUITextBoundingRectWithSize(displayedTitle(), area.size());
    rect.setWidth(rect.width() * kTitleWidthFactor);
    rect = centerScanRect(NRUICenterRectInRect(rect, area));
    rect.moveLeft(m_titleXMargin);
    return rect.translated(0, 1);
}

void NRUISimpleListViewHeader::drawTitle(uip::Canvas& canvas) {
    displayedTitle().draw(canvas, titleRect());
}
