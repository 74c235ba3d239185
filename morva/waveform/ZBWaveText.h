#pragma once
// The waveform view's texts (time stamps, scale labels, marker captions, the banner): one font and
// one colour, measured as a single line and drawn upright from the lower-left corner of that line's
// box. Main thread.

#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <unordered_map>
#include <vector>

struct ZBWaveTextStyle {
    uip::Font font;
    uip::Color color;
};

// Width and line height of the text in the font.
QSizeF ZBWaveTextSize(const QString& text, const uip::Font& font);
// A rectangle's origin: its lower-left corner with y up, which QRectF calls its top left.
inline QPointF ZBWaveOriginOf(const QRectF& rect) {
    return {rect.x(), rect.y()};
}

// Draws texts, keeping each one laid out by text and font: a redraw mostly draws the texts of the
// one before (time stamps while panning, the level labels), and shaping a text costs more than
// drawing its glyphs. A kept layout draws through the same text items as painting the string, so
// every glyph lands on the same pixels.
class ZBWaveTextDrawer {
public:
    void draw(uip::Canvas& canvas, const QString& text, const ZBWaveTextStyle& style, const QPointF& origin);

private:
    struct Layout {
        QFont font;
        // One line, its top left at the origin.
        std::unique_ptr<QTextLayout> line;
        double height = 0;
    };
    const Layout& layoutOf(const QString& text, const QFont& font);

    std::unordered_map<QString, std::vector<Layout>> m_layouts;
};
