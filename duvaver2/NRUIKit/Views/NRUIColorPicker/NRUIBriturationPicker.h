#pragma once
// The saturation-brightness picker: a two-axis pad that, for a given hue, shows saturation from
// left to right and brightness from bottom to top. Its handle is a thin ring, dark over the pale
// bright region and light elsewhere, and it hands out the chosen colour as an NRUIColor. Made with
// uip::View::create<NRUIBriturationPicker>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUIXYSlider.h"

class NRUIBriturationPicker : public NRUIXYSlider {
public:
    double hue() const { return m_hue; }
    // Rebuilds the pad's gradients for the hue.
    void setHue(double hue);
    double saturationValue() const { return xValue(); }
    double brightnessValue() const { return yValue(); }
    // Clamped to 0..1.
    void setSaturationValue(double saturation);
    void setBrightnessValue(double brightness);
    NRUIColor color() const;

    // The handle ring's colour: dark over the pale, bright top left, light elsewhere.
    uip::Color handleRingColor() const;

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    double strokeWidth() const override { return m_borderWidth; }

protected:
    explicit NRUIBriturationPicker(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    uip::Path handlePathInRect(const QRectF& rect) const override;
    void drawHandle(uip::Canvas& canvas) override;
    void mouseDragged(const uip::Event& event) override;

private:
    void updateGradients();

    double m_hue = 0;
    double m_borderWidth = 4;
};
