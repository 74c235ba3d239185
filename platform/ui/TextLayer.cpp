/*
 * Draws a single line of text into a layer, cut to the width it has at drawing time. The setters
 * store a value and mark the layer for display; drawInContext() reads them all when it next draws.
 */
#include "platform/ui/TextLayer.h"

#include "platform/ui/Canvas.h"

#include <QFontMetricsF>
#include <QPainter>

namespace uip {

TextLayer::TextLayer() {
    // Elision and alignment depend on the bounds, so a new size needs a new drawing.
    setNeedsDisplayOnBoundsChange(true);
    setNeedsDisplay();
}

void TextLayer::setString(const QString& string) {
    if (string == m_string) return;
    m_string = string;
    setNeedsDisplay();
}

void TextLayer::setFont(const Font& font) {
    m_font = font;
    setNeedsDisplay();
}

void TextLayer::setForegroundColor(const Color& color) {
    m_foregroundColor = color;
    setNeedsDisplay();
}

void TextLayer::setAlignmentMode(Alignment alignment) {
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextLayer::drawInContext(Canvas& canvas) {
    if (m_string.isEmpty()) return;
    canvas.drawUpright(presentation().bounds, [&](QPainter& painter, const QRectF& rect) {
        // Measured with the same font the painter is given below, so that the shortened line fits
        // the rectangle.
        const QString line = QFontMetricsF(m_font.qFont()).elidedText(m_string, Qt::ElideRight, rect.width());
        const Qt::Alignment horizontal = m_alignment == Alignment::Center  ? Qt::AlignHCenter
                                         : m_alignment == Alignment::Right ? Qt::AlignRight
                                                                           : Qt::AlignLeft;
        painter.setFont(m_font.qFont());
        painter.setPen(m_foregroundColor.toQColor());
        painter.drawText(rect, int(horizontal | Qt::AlignTop | Qt::TextSingleLine), line);
    });
}

} // namespace uip
