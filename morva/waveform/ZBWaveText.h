#pragma once
// The waveform view's texts (time stamps, scale labels, marker captions, the banner): one font and
// one colour, measured as a single line and drawn upright from the lower-left corner of that line's
// box. Main thread.

#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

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
void ZBWaveDrawText(uip::Canvas& canvas, const QString& text, const ZBWaveTextStyle& style,
                    const QPointF& origin);
