#pragma once
// A pad with a round handle that sets two values at once, x and y, each from 0 to 1. The handle is
// a small layer inside a clipping layer over the slider area, so a value change moves that layer
// (gliding 0.12 s to a clicked point) instead of redrawing the pad. The action goes to the target
// at every drag step and when the mouse is released. A disabled slider (state 3) ignores the
// mouse. Made with uip::View::create<NRUIXYSlider>(frame, parent); owned by its parent widget;
// main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Gradient.h"

#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>

class NRUIXYSlider : public NRUIView {
public:
    enum State : uint64_t { Normal = 0, Active = 1, Hover = 2, Disabled = 3 };

    double xValue() const { return m_xValue; }
    double yValue() const { return m_yValue; }
    // Stored unclamped: a value beyond 0..1 puts the handle outside the area, where it is clipped.
    void setXValue(double value);
    void setYValue(double value);
    // The values under a point of the bounds, clamped to 0..1; the handle moves there.
    void setHandlePosition(const QPointF& point);
    // The handle layer's origin in the clipping layer, its centre on the values' point.
    QPointF handlePosition() const;

    uint64_t state() const { return m_state; }
    void setState(uint64_t state);
    bool isControlEnabled() const override { return m_state != Disabled; }

    void setDrawSecondaryStrokeAsGradient(bool gradient) { m_secondaryStrokeIsGradient = gradient; }
    const std::optional<uip::Gradient>& horizontalGradient() const { return m_horizontalGradient; }
    void setHorizontalGradient(std::optional<uip::Gradient> gradient) {
        m_horizontalGradient = std::move(gradient);
    }
    const std::optional<uip::Gradient>& verticalGradient() const { return m_verticalGradient; }
    void setVerticalGradient(std::optional<uip::Gradient> gradient) {
        m_verticalGradient = std::move(gradient);
    }

    QRectF backgroundRect() const;
    virtual double strokeWidth() const { return 3; }
    // The rectangle the values map onto.
    QRectF sliderArea() const;
    QSizeF handleSizeForState(uint64_t state) const;
    const uip::Layer& handleLayer() const { return *m_handleLayer; }
    const uip::Layer& clippingLayer() const { return *m_clippingLayer; }

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIXYSlider(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    // The handle outline drawn for a box of the handle layer.
    virtual uip::Path handlePathInRect(const QRectF& rect) const;
    virtual void drawHandle(uip::Canvas& canvas);
    void drawBackground(uip::Canvas& canvas);
    void redrawHandle();
    // After a new size or border: the frame ring is built again and the layers placed at once.
    void geometryDidChange();

    void frameDidChange() override;
    void viewDidChangeBackingProperties() override;
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;
    void mouseMoved(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

    std::shared_ptr<uip::Layer> m_handleLayer;
    std::shared_ptr<uip::Layer> m_clippingLayer;
    bool m_secondaryStrokeIsGradient = false;

private:
    bool isOverHandle(const QPointF& point) const;
    void updateHandleLayerFrame();
    void createHandlePathes() const;

    mutable std::optional<uip::Path> m_handlePathNormal, m_handlePathHover, m_handlePathActive;
    QSizeF m_handleSize{13, 13};
    mutable std::optional<uip::Path> m_strokePath;
    std::optional<uip::Gradient> m_secondaryStrokeGradient;
    double m_slideDuration = static_cast<double>(0.12f);
    QSizeF m_maxHandleSize{14, 14};
    bool m_isDragging = false;
    double m_xValue = 0.5;
    double m_yValue = 0.5;
    std::optional<uip::Gradient> m_horizontalGradient;
    std::optional<uip::Gradient> m_verticalGradient;
    uint64_t m_state = Normal;
};
