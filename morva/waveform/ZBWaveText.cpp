#include "morva/waveform/ZBWaveText.h"

#include <QFontMetricsF>
#include <QPainter>

QSizeF ZBWaveTextSize(const QString& text, const uip::Font& font) {
    const QFontMetricsF metrics(font.qFont());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void ZBWaveDrawText(uip::Canvas& canvas, const QString& text, const ZBWaveTextStyle& style,
                    const QPointF& origin) {
    const QFontMetricsF metrics(style.font.qFont());
    // Only the line's height places the text; its width would cost a second shaping.
    const QRectF box(origin, QSizeF(0, metrics.height()));
    canvas.drawUpright(box, [&](QPainter& painter, const QRectF&) {
        painter.setFont(style.font.qFont());
        painter.setPen(style.color.toQColor());
        painter.drawText(QPointF(0, metrics.ascent()), text);
    });
}
