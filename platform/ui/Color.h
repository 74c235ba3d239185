#pragma once
// A colour value of the drawing layer: float RGBA components in sRGB, each 0..1.
// A plain value, safe to copy between threads. Calibrated, device and generic colours of the
// original platform are all plain sRGB here, so their constructors are the same.

#include <QColor>

namespace uip {

class Color {
public:
    // Opaque black.
    constexpr Color() = default;

    static Color rgb(float red, float green, float blue, float alpha = 1.0f);
    static Color hsb(float hue, float saturation, float brightness, float alpha = 1.0f);
    static Color white(float white, float alpha = 1.0f);
    // The shared clear colour: transparent black that code may recognise by identity (isClear()).
    // A colour that merely has alpha 0 is not the clear colour.
    static Color clear();
    // A colour from a QColor as the paint system reports it (e.g. a pixel of an image).
    static Color fromQColor(const QColor& color);

    float redComponent() const { return m_red; }
    float greenComponent() const { return m_green; }
    float blueComponent() const { return m_blue; }
    float alphaComponent() const { return m_alpha; }
    // Hue, saturation and brightness in 0..1; greys have hue 0 and saturation 0.
    float hueComponent() const;
    float saturationComponent() const;
    float brightnessComponent() const;

    bool isClear() const { return m_isClear; }
    Color withAlphaComponent(float alpha) const;
    // Component-wise linear blend, alpha included: fraction 0 gives this colour, 1 gives other.
    Color blended(float fraction, const Color& other) const;

    // For painting only: QColor keeps 16 bits per component, so exact values never go through it.
    QColor toQColor() const;

    bool operator==(const Color&) const = default;

private:
    constexpr Color(float red, float green, float blue, float alpha, bool isClear)
        : m_red(red), m_green(green), m_blue(blue), m_alpha(alpha), m_isClear(isClear) {}

    float m_red = 0.0f;
    float m_green = 0.0f;
    float m_blue = 0.0f;
    float m_alpha = 1.0f;
    bool m_isClear = false;
};

} // namespace uip
