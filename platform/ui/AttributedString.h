#pragma once
// Text with one font, colour and alignment, measured as a single typographic line and drawn into
// a y-up rectangle: laid out from the rectangle's top, wrapped at words, with the last line that
// fits truncated by an ellipsis when text remains. A plain value for the main thread.

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace uip {

class Canvas;

class AttributedString {
public:
    struct LineMetrics {
        double width; // natural (typographic) width
        double ascent;
        double descent;
    };

    AttributedString(QString text, Font font, Color color = Color::rgb(0, 0, 0),
                     Qt::Alignment alignment = Qt::AlignLeft);

    const QString& string() const { return m_text; }
    const Font& font() const { return m_font; }
    const Color& color() const { return m_color; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setString(const QString& text) { m_text = text; }
    void setFont(const Font& font) { m_font = font; }
    void setColor(const Color& color) { m_color = color; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

    // The metrics of the text laid out as one line; none when no line can be made (no text).
    std::optional<LineMetrics> lineMetrics() const;
    void draw(Canvas& canvas, const QRectF& rect) const;

private:
    QString m_text;
    Font m_font;
    Color m_color;
    Qt::Alignment m_alignment;
};

} // namespace uip
