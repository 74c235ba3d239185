/*
 * Keeps a progress value and paints it in three layers: background, filled part, then label.
 * Colours are looked up by key and shapes through bezierPathForKey, so a subclass can change the
 * shape and keep the painting. The label is cached between drawings and brought up to date in
 * drawTitle.
 */
#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUIProgressIndicator.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Path.h"

NRUIProgressIndicator::NRUIProgressIndicator(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-1), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiActiveColorWithLevel(0), kNRUIFillColorActive);
    setColorForKey(NRUIColor::uiControlFontActiveColorWithLevel(0), kNRUITextColorNormal);
}

void NRUIProgressIndicator::setProgress(double progress) {
    // Clamping keeps the fill within the bounds and the label between 0 and 100 %. Each call asks
    // for a redraw, even when the value is the same.
    m_progress = NRUIClamf(progress, 0, 1);
    setNeedsDisplay();
}

QString NRUIProgressIndicator::titleString() const {
    // Two decimals: 0.235 gives "23.50 %".
    return QString::asprintf("%.2f %%", m_progress * 100);
}

uip::Font NRUIProgressIndicator::titleFont() const {
    return NRUIDefaultFontWithSize(NRUIDefaultFontSize());
}

uip::Color NRUIProgressIndicator::titleColor() const {
    return colorForKey(kNRUITextColorNormal);
}

uip::Gradient NRUIProgressIndicator::gradient() const {
    const uip::Color fill = colorForKey(kNRUIFillColorActive);
    // The start colour lies halfway between the fill colour and its variant one level down, which
    // keeps the gradient soft.
    const uip::Color start = NRUIColor::nsColorWithLevel(fill, -1).blended(0.5f, fill);
    return {start, fill};
}

double NRUIProgressIndicator::gradientAngle() const {
    return bounds().width() < bounds().height() ? 90 : 0;
}

QPointF NRUIProgressIndicator::titlePosition() const {
    // There is no label to measure until drawTitle has built one; until then the origin is
    // returned.
    if (!m_titleString) return {};
    return NRUICenterRectInRect(NRUIAttributedStringBounds(*m_titleString), bounds()).topLeft();
}

uip::Path NRUIProgressIndicator::bezierPathForKey(const QString& key) const {
    if (key != kNRUIFillPath) return NRUIView::bezierPathForKey(key);
    QRectF fill = bounds().adjusted(1, 1, -1, -1);
    // Scaled after the inset: bounds 202 wide at progress 0.5 give a fill 100 wide.
    fill.setWidth(fill.width() * m_progress);
    return uip::Path::rect(centerScanRect(fill));
}

void NRUIProgressIndicator::drawContent(uip::Canvas& canvas) {
    drawBezel(canvas);
    drawFill(canvas);
    if (m_drawPercentLabel) drawTitle(canvas);
}

void NRUIProgressIndicator::drawBezel(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
}

void NRUIProgressIndicator::drawFill(uip::Canvas& canvas) {
    // At zero progress nothing is filled, whatever path a subclass would return.
    if (m_progress <= 0 || m_progress > 1) return;
    const uip::Path fill = bezierPathForKey(kNRUIFillPath);
    if (fill.isEmpty()) return;
    if (!m_drawsGradient) return canvas.fill(fill, colorForKey(kNRUIFillColorActive));
    const QRectF b = bounds();
    // Square bounds, as for a circle, take the radial gradient; others take the linear one along
    // their longer side.
    if (b.width() != b.height())
        gradient().fill(canvas, fill, gradientAngle());
    else // From the middle of the filled part outwards.
        gradient().fillRadial(canvas, fill, QPointF(0, 0));
}

void NRUIProgressIndicator::drawTitle(uip::Canvas& canvas) {
    const QString text = titleString();
    if (!m_titleString) {
        // Font and colour are fixed at the first drawing. Later text changes reuse them, and only
        // m_updatesTextColor lets a new title colour through.
        m_titleString.emplace(text, titleFont(), titleColor());
    } else if (m_titleString->string() != text) {
        // Built afresh, so an empty text never leaves a string without attributes behind.
        m_titleString.emplace(text, m_titleString->font(), m_titleString->color());
    }
    if (m_updatesTextColor && m_titleString->color() != titleColor()) {
        m_titleString->setColor(titleColor());
        // The font is refreshed only along with a colour change.
        m_titleString->setFont(titleFont());
    }
    // Measured after the text and font are settled, as titlePosition centres the same string.
    const QRectF size = NRUIAttributedStringBounds(*m_titleString);
    m_titleString->draw(canvas, QRectF(titlePosition(), size.size()));
}
