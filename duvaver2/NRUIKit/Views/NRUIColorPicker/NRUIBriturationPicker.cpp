/*
 * Maps saturation and brightness onto the x and y values of the two-axis slider and adds the hue
 * and the border width. Two gradients laid over each other paint the pad, so a new hue needs new
 * gradients, while a new saturation or brightness leaves them as they are. color() puts the three
 * numbers together on request.
 */
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIBriturationPicker.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

// While the base constructor runs, strokeWidth() still resolves to the base's version, so the
// geometry is worked out again in this body.
NRUIBriturationPicker::NRUIBriturationPicker(const QRectF& frame, QWidget* parent)
    : NRUIXYSlider(frame, parent) {
    setColorForKey(NRUIColor::uiLightBorderColorWithLevel(-3), kNRUISecondaryStrokeColorNormal);
    setColorForKey(NRUIColor::uiLightBorderColorWithLevel(-1), kNRUISecondaryStrokeColorActive);
    setColorForKey(NRUIColor::uiLightBorderColorWithLevel(0), kNRUIStrokeColorActive);
    m_secondaryStrokeIsGradient = true;
    // The border is wider than the slider's, so the area the values map onto is smaller.
    geometryDidChange();
    updateGradients();
}

void NRUIBriturationPicker::setHue(double hue) {
    m_hue = hue;
    updateGradients();
}

void NRUIBriturationPicker::setSaturationValue(double saturation) {
    setXValue(NRUIClamf(saturation, 0, 1));
}

void NRUIBriturationPicker::setBrightnessValue(double brightness) {
    setYValue(NRUIClamf(brightness, 0, 1));
}

NRUIColor NRUIBriturationPicker::color() const {
    return NRUIColor::colorWithHueSatBriAndAlpha(static_cast<float>(m_hue), static_cast<float>(xValue()),
                                                 static_cast<float>(yValue()), 1);
}

void NRUIBriturationPicker::setBorderWidth(double width) {
    m_borderWidth = width;
    geometryDidChange();
}

// White to the pure hue across, laid under opaque black at the bottom fading out to the top.
void NRUIBriturationPicker::updateGradients() {
    const auto hue = static_cast<float>(m_hue);
    setHorizontalGradient(uip::Gradient(NRUIColor::colorWithHueSatBriAndAlpha(hue, 0, 1, 1).NSColor(),
                                        NRUIColor::colorWithHueSatBriAndAlpha(hue, 1, 1, 1).NSColor()));
    // Both stops are black and differ in alpha alone. For hue 0 at the pad's middle, the layer
    // below gives (1, 0.5, 0.5); half-opaque black turns it into (0.5, 0.25, 0.25), which is
    // saturation 0.5 and brightness 0.5.
    setVerticalGradient(uip::Gradient(NRUIColor::colorWithHueSatBriAndAlpha(hue, 0, 0, 1).NSColor(),
                                      NRUIColor::colorWithHueSatBriAndAlpha(hue, 0, 0, 0).NSColor()));
    setNeedsDisplay();
}

uip::Path NRUIBriturationPicker::handlePathInRect(const QRectF& rect) const {
    return NRUIOvalRing(rect, NRUIInsetRect(rect, 1));
}

uip::Color NRUIBriturationPicker::handleRingColor() const {
    const bool paleAndBright = xValue() < 0.65f && yValue() > 0.35f;
    return colorForKey(paleAndBright ? kNRUIStrokeColorNormal : kNRUIStrokeColorActive);
}

void NRUIBriturationPicker::drawHandle(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIHandlePath), handleRingColor());
}

void NRUIBriturationPicker::mouseDragged(const uip::Event& event) {
    // The base goes first: the ring's colour depends on the values, so the handle is redrawn after
    // they have followed the pointer.
    NRUIXYSlider::mouseDragged(event);
    redrawHandle();
}
