#pragma once
// The toolkit's default font and its measuring of text: bounds of one typographic line with an
// even whole width, so that centred titles land on whole points. Main thread.

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"

#include <QRectF>

constexpr double NRUIDefaultFontSize() {
    return 11;
}
// Below 8 points the named small face "LucidaGrande" (the system family where it is not
// installed), from 8 points the system font.
uip::Font NRUIDefaultFontWithSize(float pointSize);

// (0, -descent, width rounded up to a whole and then to an even number, ceil(ascent + descent)),
// or the zero rectangle when no line can be made.
QRectF NRUIAttributedStringBounds(const uip::AttributedString& string);
// The same rounding from measured line metrics.
QRectF NRUIBoundsForLineMetrics(const uip::AttributedString::LineMetrics& metrics);
// The box the text takes laid out from the line-fragment origin within `size`, its last visible
// line truncated: (0, 0, natural width capped at size's width, one line's height); the zero
// rectangle for no text.
QRectF NRUITextBoundingRectWithSize(const uip::AttributedString& string, const QSizeF& size);
double NRUIHeightForFont(const uip::Font& font);
