#include "platform/ui/AttributedString.h"

#include "platform/ui/Canvas.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <limits>

namespace uip {

AttributedString::AttributedString(QString text, Font font, Color color, Qt::Alignment alignment)
    : m_text(std::move(text)), m_font(std::move(font)), m_color(color), m_alignment(alignment) {}

std::optional<AttributedString::LineMetrics> AttributedString::lineMetrics() const {
    if (m_text.isEmpty()) return std::nullopt;
    QTextLayout layout(m_text, m_font.qFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return std::nullopt;
    }
    line.setLineWidth(std::numeric_limits<qreal>::max() / 4);
    layout.endLayout();
    return LineMetrics{line.naturalTextWidth(), line.ascent(), line.descent()};
}

void AttributedString::draw(Canvas& canvas, const QRectF& rect) const {
    if (m_text.isEmpty() || !(rect.width() > 0)) return;
    canvas.drawUpright(rect, [&](QPainter& painter, const QRectF& local) {
        QTextOption option(m_alignment);
        option.setWrapMode(QTextOption::WordWrap);
        QTextLayout layout(m_text, m_font.qFont());
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        QTextLine lastVisible;
        bool textRemains = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(local.width());
            // The first line is always shown, even in a rectangle shorter than a line.
            if (lastVisible.isValid() && y + line.height() > local.height()) {
                textRemains = true;
                break;
            }
            line.setPosition(QPointF(0, y));
            y += line.height();
            lastVisible = line;
        }
        layout.endLayout();
        if (!lastVisible.isValid()) return;

        painter.setPen(m_color.toQColor());
        const int lastStart = lastVisible.textStart();
        const bool lastTooWide = lastVisible.naturalTextWidth() > local.width();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (line.textStart() >= lastStart && (textRemains || lastTooWide)) break;
            line.draw(&painter, QPointF(0, 0));
        }
        if (!textRemains && !lastTooWide) return;

        const QFontMetricsF metrics(m_font.qFont());
        const QString elided =
            metrics.elidedText(m_text.mid(lastStart).simplified(), Qt::ElideRight, local.width());
        QTextLayout lastLayout(elided, m_font.qFont());
        QTextOption lastOption(m_alignment);
        lastOption.setWrapMode(QTextOption::NoWrap);
        lastLayout.setTextOption(lastOption);
        lastLayout.beginLayout();
        QTextLine line = lastLayout.createLine();
        line.setLineWidth(local.width());
        line.setPosition(QPointF(0, lastVisible.y()));
        lastLayout.endLayout();
        lastLayout.draw(&painter, QPointF(0, 0));
    });
}

} // namespace uip
