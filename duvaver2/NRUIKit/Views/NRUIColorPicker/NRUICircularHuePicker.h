#pragma once
// A colour wheel for choosing a hue: a ring of 360 slices at fixed saturation and brightness framed
// by a dark and a light outline, with a round handle on the ring at the chosen hue, filled with a
// darker, more saturated colour of that hue. A click on the ring moves the handle there with a short
// animation the short way round, dragging follows the pointer, and every change sends the action.
// Hues run from the top clockwise (the toolkit's angle convention), for the wheel, the handle and
// the hit test alike. Made with uip::View::create<NRUICircularHuePicker>(frame, parent); main
// thread only.

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/Image.h"

#include <memory>
#include <optional>
#include <vector>

class NRUICircularHuePicker : public NRUIView {
public:
    // A fraction of a full turn; user input gives 0 <= hue < 1, an animation may pass beyond.
    double hue() const { return m_hue; }
    void setHue(double hue);

    // The wheel image is rendered again at the next drawing.
    void updateColors();
    QRectF circleBounds() const;
    QSizeF handleSizeForLayer(const uip::Layer& layer) const;
    QPointF positionForLayer(const uip::Layer& layer) const;
    void updateFrameForLayer(uip::Layer& layer);
    uip::Color strokeColorForLayer(const uip::Layer& layer) const;
    uip::Color fillColorForLayer(const uip::Layer& layer) const;
    const uip::Layer& handleLayer() const { return *m_handleLayer; }

    uip::Gradient hueGradientWithSteps(int steps) const;
    static std::vector<QPointF> pointsInCircleWithNumSlicesRadiusAndCenter(int slices, double radius,
                                                                           const QPointF& center);
    const uip::Image& colorWheelImage();

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUICircularHuePicker(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void frameDidChange() override;
    void viewDidChangeBackingProperties() override;
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;
    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

private:
    void drawHandleInLayer(uip::Layer& layer, uip::Canvas& canvas);
    const uip::Gradient& secondaryStrokeGradient();
    void animateHueTo(double hue);
    void showHue(double hue);
    double hueAt(const QPointF& point) const;

    mutable std::optional<uip::Path> m_darkStrokePath, m_lightStrokePath, m_fillPath;
    std::optional<uip::Gradient> m_secondaryStrokeGradient;
    NRUIColor m_baseColor;
    uip::Image m_colorWheelImage;
    std::shared_ptr<uip::Layer> m_handleLayer;
    double m_saturation = static_cast<double>(0.84f);
    double m_brightness = static_cast<double>(0.85f);
    double m_strokeThickness = 2;
    double m_wheelThickness = 31;
    double m_clickedHue = 0;
    bool m_colorsNeedUpdate = true;
    bool m_draggingPossible = false;
    bool m_isDragging = false;
    double m_hue = 0;
};
