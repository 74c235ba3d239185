#pragma once
// A button drawn from layers: a filled shape (an oval unless set), an optional icon centred on it
// and a one-line title under it. The shape grows on hover and fills its box while pressed, the
// icon grows with it, and the title's colour fades with the state. The action fires on the press,
// and only when the press lands on the shape. It can be a switch and can tint its icon.
// Made with uip::View::create<NRUIShapeButton>(frame, parent); owned by its parent widget; main
// thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayer.h"

#include <QPointF>
#include <QString>

#include <cstdint>
#include <memory>

class NRUIShapeButton : public NRUIView {
public:
    enum ControlState : uint64_t { Normal = 0, Active = 1, Hover = 2, Disabled = 3 };

    uint64_t state() const { return m_state; }
    void setState(uint64_t state);
    bool isEnabled() const { return m_isEnabled; }
    // No goes to the disabled state; yes leaves it for the normal one.
    void setEnabled(bool enabled);
    bool isControlEnabled() const override { return m_isEnabled; }

    bool isSwitch() const { return m_isSwitch; }
    void setIsSwitch(bool isSwitch) { m_isSwitch = isSwitch; }
    bool isOn() const { return m_on; }
    void setOn(bool on);
    bool resizesIcon() const { return m_resizesIcon; }
    void setResizesIcon(bool resizes) { m_resizesIcon = resizes; }
    bool tintsIcon() const { return m_tintsIcon; }
    void setTintsIcon(bool tints);

    const uip::Image& icon() const { return m_icon; }
    void setIcon(const uip::Image& icon);
    const uip::Color& tintColor() const { return m_tintColor; }
    void setTintColor(const uip::Color& color);
    // The shape's fill, used as it is (not shifted by the brightness).
    const uip::Color& bezelColor() const { return m_bezelColor; }
    void setBezelColor(const uip::Color& color) { m_bezelColor = color; }
    // In its own coordinates; drawn fitted into the shape's box, centred across, resting on its bottom.
    const uip::Path& shape() const { return m_shape; }
    void setShape(const uip::Path& shape);
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    QPointF iconOffset() const { return m_iconOffset; }
    void setIconOffset(const QPointF& offset);

    // The layers' frames for the current state, each moving over its own duration. A change of the
    // view's frame alone lays out nothing.
    void updateLayerFrames();
    double shapeFactorForCurrentState() const;
    double iconFactorForCurrentState() const;
    // How long the shape takes to reach the current state's size.
    double layoutDurationForCurrentState() const;

    const uip::Layer& pathLayer() const { return *m_pathLayer; }
    const uip::Layer& iconLayer() const { return *m_iconLayer; }
    const uip::TextLayer& textLayer() const { return *m_textLayer; }
    // The title colour on screen now.
    const uip::Color& shownTextColor() const { return m_shownTextColor; }
    const uip::Image& normalIcon() const { return m_normalIcon; }
    const uip::Image& activeIcon() const { return m_activeIcon; }

protected:
    explicit NRUIShapeButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void drawBezel(uip::Canvas& canvas, const QRectF& layerBounds);
    void createIcons();
    void updateIcon();
    void updateTextColor();

    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;
    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void viewDidChangeBackingProperties() override;

private:
    bool followsPointer() const { return m_isEnabled && !(m_isSwitch && m_state == Active); }

    std::shared_ptr<uip::TextLayer> m_textLayer = std::make_shared<uip::TextLayer>();
    std::shared_ptr<uip::Layer> m_pathLayer = std::make_shared<uip::Layer>();
    std::shared_ptr<uip::Layer> m_iconLayer = std::make_shared<uip::Layer>();
    uip::Image m_normalIcon;
    uip::Image m_activeIcon;
    uint64_t m_oldState = Normal;
    double m_onAnimationDuration = static_cast<double>(0.1f);
    double m_offAnimationDuration = 0.25;
    double m_fontHeight = 0;
    double m_bezelHoverResizeFactor = static_cast<double>(0.85f);
    double m_bezelActiveResizeFactor = 1.0;
    double m_iconHoverResizeFactor = static_cast<double>(1.15f);
    double m_iconActiveResizeFactor = static_cast<double>(1.65f);
    bool m_isEnabled = true;
    bool m_isSwitch = false;
    bool m_on = false;
    bool m_resizesIcon = true;
    bool m_tintsIcon = false;
    uip::Image m_icon;
    uip::Path m_shape;
    QString m_title;
    uip::Color m_tintColor;
    uip::Color m_bezelColor;
    uint64_t m_state = Normal;
    QPointF m_iconOffset;
    uip::Color m_shownTextColor;
};
