/*
 * Measures single-line texts and draws them from laid-out lines that it keeps. draw gets its line
 * from layoutOf, which looks it up by text and then by font, or lays it out on a miss. The colour
 * is set on the painter at drawing time and is no part of the key, so one layout serves texts of
 * different colours.
 */
#include "morva/waveform/ZBWaveText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Laid-out texts kept before the cache starts again: a few hundred glyph lists, while a redraw
// draws some forty texts.
constexpr size_t kMostKeptTexts = 512;

} // namespace

QSizeF ZBWaveTextSize(const QString& text, const uip::Font& font) {
    const QFontMetricsF metrics(font.qFont());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void ZBWaveTextDrawer::draw(uip::Canvas& canvas, const QString& text, const ZBWaveTextStyle& style,
                            const QPointF& origin) {
    const Layout& layout = layoutOf(text, style.font.qFont());
    const QRectF box(origin, QSizeF(0, layout.height));
    canvas.drawUpright(box, [&](QPainter& painter, const QRectF&) {
        painter.setPen(style.color.toQColor());
        layout.line->draw(&painter, QPointF(0, 0));
    });
}

const ZBWaveTextDrawer::Layout& ZBWaveTextDrawer::layoutOf(const QString& text, const QFont& font) {
    auto known = m_layouts.find(text);
    if (known != m_layouts.end()) {
        for (const Layout& layout : known->second) {
            if (layout.font == font) return layout;
        }
    } else {
        // Clearing destroys the kept layouts, and adding one can move its neighbours, so a
        // reference from layoutOf holds only until the next call.
        if (m_layouts.size() >= kMostKeptTexts) m_layouts.clear();
        known = m_layouts.emplace(text, std::vector<Layout>()).first;
    }
    auto line = std::make_unique<QTextLayout>(text, font);
    line->setCacheEnabled(true); // keeps the shaped glyphs after the layout
    line->beginLayout();
    line->createLine();
    line->endLayout();
    known->second.push_back({font, std::move(line), QFontMetricsF(font).height()});
    return known->second.back();
}
