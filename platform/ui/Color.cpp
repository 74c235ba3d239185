/*
 * Builds colours from RGB, HSB, grey or QColor input and derives hue, saturation and brightness
 * back from the stored RGB. The factories other than clear() end in rgb(), which clamps each
 * component to 0..1 and leaves the clear flag off. Derived colours go the same way, so changing or
 * blending the clear colour gives an ordinary one.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>

namespace uip {

namespace {
float clampUnit(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}
} // namespace

Color Color::rgb(float red, float green, float blue, float alpha) {
    return Color(clampUnit(red), clampUnit(green), clampUnit(blue), clampUnit(alpha), false);
}

Color Color::hsb(float hue, float saturation, float brightness, float alpha) {
    hue = clampUnit(hue);
    saturation = clampUnit(saturation);
    brightness = clampUnit(brightness);
    if (saturation == 0.0f) return rgb(brightness, brightness, brightness, alpha);
    float sector = hue * 6.0f;
    // Hue 1 is the same red as hue 0, so it wraps to the first sector.
    if (sector >= 6.0f) sector = 0.0f;
    const int index = static_cast<int>(sector);
    const float fraction = sector - static_cast<float>(index);
    const float p = brightness * (1.0f - saturation);
    // q falls and t rises across a sector. Hue 0.25 at full saturation and brightness is sector
    // 1.5, so index 1, fraction 0.5 and q = 0.5, giving (0.5, 1, 0).
    const float q = brightness * (1.0f - saturation * fraction);
    const float t = brightness * (1.0f - saturation * (1.0f - fraction));
    switch (index) {
    case 0:
        return rgb(brightness, t, p, alpha);
    case 1:
        return rgb(q, brightness, p, alpha);
    case 2:
        return rgb(p, brightness, t, alpha);
    case 3:
        return rgb(p, q, brightness, alpha);
    case 4:
        return rgb(t, p, brightness, alpha);
    default:
        return rgb(brightness, p, q, alpha);
    }
}

Color Color::white(float white, float alpha) {
    return rgb(white, white, white, alpha);
}

Color Color::clear() {
    // Bypasses rgb() to set the flag. Equality compares the flag too, so this differs from rgb(0,
    // 0, 0, 0).
    return Color(0.0f, 0.0f, 0.0f, 0.0f, true);
}

Color Color::fromQColor(const QColor& color) {
    const QColor rgbColor = color.toRgb();
    return rgb(rgbColor.redF(), rgbColor.greenF(), rgbColor.blueF(), rgbColor.alphaF());
}

float Color::brightnessComponent() const {
    return std::max({m_red, m_green, m_blue});
}

float Color::saturationComponent() const {
    const float maximum = brightnessComponent();
    // Black would otherwise divide by zero.
    if (maximum == 0.0f) return 0.0f;
    return (maximum - std::min({m_red, m_green, m_blue})) / maximum;
}

float Color::hueComponent() const {
    const float maximum = brightnessComponent();
    const float range = maximum - std::min({m_red, m_green, m_blue});
    if (range == 0.0f) return 0.0f;
    float hue;
    if (maximum == m_red)
        hue = (m_green - m_blue) / range;
    else if (maximum == m_green)
        hue = 2.0f + (m_blue - m_red) / range;
    else
        hue = 4.0f + (m_red - m_green) / range;
    hue /= 6.0f;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, about -0.083, which
    // wraps to 0.917.
    if (hue < 0.0f) hue += 1.0f;
    // Adding 1 to a tiny negative hue can round to exactly 1, which is folded back to 0.
    return hue >= 1.0f ? 0.0f : hue;
}

Color Color::withAlphaComponent(float alpha) const {
    return rgb(m_red, m_green, m_blue, alpha);
}

Color Color::blended(float fraction, const Color& other) const {
    fraction = clampUnit(fraction);
    const auto mix = [fraction](float from, float to) { return from * (1.0f - fraction) + to * fraction; };
    return rgb(mix(m_red, other.m_red), mix(m_green, other.m_green), mix(m_blue, other.m_blue),
               mix(m_alpha, other.m_alpha));
}

QColor Color::toQColor() const {
    return QColor::fromRgbF(m_red, m_green, m_blue, m_alpha);
}

} // namespace uip
