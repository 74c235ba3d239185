#pragma once
// The toolkit's drawn colour button: a framed swatch showing an NRUIColor. A click opens the shared
// colour panel preset to the well's colour; every colour then picked in the panel is taken over
// with a short animation and sent as the well's action. Hovering grows the swatch by two points and
// tints the frame, whose colour cross-fades between the states. The well listens to the panel from
// the click until it is switched off, the panel closes or another well opens the panel; pointer
// moves do not end it (hover stops while the panel is the active window). A disabled well (state 3)
// ignores the mouse. Made with uip::View::create<NRUIColorWell>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>

class NRUIColorWell : public NRUIView {
public:
    enum State : uint64_t { Normal = 0, Active = 1, Hover = 2, Disabled = 3 };

    const NRUIColor& color() const { return m_color; }
    // Shows the colour without sending the action.
    void setColor(const NRUIColor& color);
    uip::Color nsColor() const { return m_color.NSColor(); }
    void setNSColor(const uip::Color& color);

    uint64_t state() const { return m_state; }
    void setState(uint64_t state);
    bool isControlEnabled() const override { return m_state != Disabled; }
    bool isOn() const { return m_isOn; }
    // Off also stops listening to the panel and goes back to the previous state.
    void setOn(bool on);
    bool isListeningToColorPanel() const { return m_isActive; }

    // 0.15 s into pressed and from normal into hover, else 0.3 s.
    double animationDuration() const;
    double animationValue() const { return m_animationValue; }
    void setAnimationValue(double value);
    uip::Color borderColorForState(uint64_t state) const;
    uip::Color borderColor() const;
    // The swatch: 4 points in from every side, 2 points larger while hovered.
    QRectF colorFrame() const;
    const uip::Layer* colorLayer() const { return m_colorLayer.get(); }

    void openColorPanel();
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIColorWell(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void viewDidChangeBackingProperties() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

private:
    void updateColorLayer();
    void showColorOnSwatch();
    void setColorFromPanel();
    void stopListening();

    std::shared_ptr<uip::Layer> m_colorLayer;
    uint64_t m_oldState = Normal;
    double m_onAnimationDuration = static_cast<double>(0.15f);
    double m_offAnimationDuration = static_cast<double>(0.3f);
    bool m_isOn = false;
    bool m_isActive = false;
    foundation::NotificationCenter::Observer m_panelObservation;
    NRUIColor m_color;
    uint64_t m_state = Normal;
    double m_animationValue = 1;
};
