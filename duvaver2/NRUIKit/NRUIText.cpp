/*
 * Measures text from the metrics of a single line, which may be absent; the callers here then
 * return an empty rectangle, so the height for a font becomes 0.
 */
#include "duvaver2/NRUIKit/NRUIText.h"

#include <algorithm>
#include <cmath>

uip::Font NRUIDefaultFontWithSize(float pointSize) {
    if (pointSize < 8.0f) return uip::Font::named(QStringLiteral("LucidaGrande"), pointSize);
    return uip::Font::systemFont(pointSize);
}

QRectF NRUIBoundsForLineMetrics(const uip::AttributedString::LineMetrics& metrics) {
    // Narrowing to float before rounding up absorbs tiny excesses, so 12.00000001 stays 12; 10.2
    // becomes 11 and then 12 in the next step.
    float width = std::ceil(static_cast<float>(metrics.width));
    if (std::fmod(width, 2.0f) == 1.0f) width += 1.0f;
    const float height = std::ceil(static_cast<float>(metrics.ascent + metrics.descent));
    // Starting at minus the descent puts the baseline at y = 0.
    return {0, -metrics.descent, width, height};
}

QRectF NRUIAttributedStringBounds(const uip::AttributedString& string) {
    const auto metrics = string.lineMetrics();
    return metrics ? NRUIBoundsForLineMetrics(*metrics) : QRectF();
}

QRectF NRUITextBoundingRectWithSize(const uip::AttributedString& string, const QSizeF& size) {
    const auto metrics = string.lineMetrics();
    if (!metrics) return {};
    return {0, 0, std::min(metrics->width, size.width()), std::ceil(metrics->ascent + metrics->descent)};
}

double NRUIHeightForFont(const uip::Font& font) {
    // Ascent and descent normally come from the font, not the letter's shape, so one short letter
    // is enough.
    return NRUIAttributedStringBounds(uip::AttributedString(QStringLiteral("a"), font)).height();
}
