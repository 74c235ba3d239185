/*
 * Puts an icon in front of a label's text. The title offset, made from the icon's width and the
 * margin, moves the left edge of the text's rectangle, while iconOrigin works back from the
 * measured text to place the icon for each alignment. The inherited drawContent calls the
 * drawTitle given here, and the icon is painted after it.
 */
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUIInfoLabel.h"

#include "duvaver2/NRUIKit/NRUIText.h"
#include "platform/ui/Canvas.h"

NRUIInfoLabel::NRUIInfoLabel(const QRectF& frame, QWidget* parent)
    : NRUILabel(frame, parent), m_infoImage(uip::Image::named(QStringLiteral("infosign"))) {}

void NRUIInfoLabel::setup() {
    NRUILabel::setup();
    setFontColor(uip::Color::hsb(0.53f, 0.438f, 0.696f));
    setShadowColor(uip::Color::hsb(0.784f, 0.622f, 0.157f));
    setTitleOffset({m_infoImage.size().width(), 0});
    setShowsInfoIcon(true);
}

void NRUIInfoLabel::setShowsInfoIcon(bool shows) {
    // Set before the offset is worked out, because imageTextMargin reads it: a 16-point icon gives
    // 16 + 7 = 23 when shown and 0 when hidden.
    m_showsInfoIcon = shows;
    setTitleOffset({shows ? m_infoImage.size().width() + imageTextMargin() : imageTextMargin(), 0});
}

QRectF NRUIInfoLabel::titleRect() const {
    QRectF rect = centerScanRect(bounds());
    const double left =
        rect.height() < m_infoImage.size().height() ? rect.x() + titleOffset().x() : titleOffset().x();
    // setLeft keeps the right edge, so the offset narrows the rectangle instead of pushing it out
    // of the view.
    rect.setLeft(left);
    if (rect.right() > bounds().right()) rect.setRight(bounds().right());
    return rect;
}

void NRUIInfoLabel::drawTitle(uip::Canvas& canvas) {
    // The string can be dereferenced because the inherited drawContent calls this only when one
    // exists and is not empty.
    attributedTitleString()->draw(canvas, titleRect());
}

QPointF NRUIInfoLabel::iconOrigin() const {
    const QRectF text =
        attributedTitleString() ? NRUIAttributedStringBounds(*attributedTitleString()) : QRectF();
    const double y = bounds().height() - text.height() - m_infoImage.size().height() / 2;
    if (alignment() == Left) return {0, y};
    // Centred and right-aligned text: the icon sits just left of where the text starts.
    const QRectF rect = titleRect();
    // Right-aligned text 60 wide in a rectangle ending at 200 starts at 140; a shown 16-point icon
    // then goes to 140 - 7 - 16 = 117.
    const double textLeft =
        alignment() == Right ? rect.right() - text.width() : rect.center().x() - text.width() / 2;
    return {textLeft - imageTextMargin() - m_infoImage.size().width(), y};
}

void NRUIInfoLabel::drawContent(uip::Canvas& canvas) {
    NRUILabel::drawContent(canvas);
    if (m_showsInfoIcon) {
        const QPointF origin = iconOrigin();
        canvas.drawImage(m_infoImage, QRectF(origin, m_infoImage.size()));
    }
}
