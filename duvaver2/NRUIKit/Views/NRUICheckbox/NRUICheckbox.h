#pragma once
// The toolkit's check box: a 14 x 14 rounded box at the left edge with its title to the right. A
// click toggles it and sends the action. The box fills with the active colour while pressed; the
// check mark, on a layer of its own, grows to twice its size while pressed, settles when the box
// turns on and shrinks away when it turns off, glowing while on or pressed. Colour fades follow
// the button's rule: 0.25 s out of normal or into pressed, 0.4 s otherwise. A change of brightness
// only redraws: the box keeps its state, a disabled one included.
// Made with uip::View::create<NRUICheckbox>(frame, parent); owned by its parent widget; main
// thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconFilters.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class NRUICheckbox : public NRUIView {
public:
    enum ControlState : uint64_t { Normal = 0, Active = 1, Hover = 2, Disabled = 3 };

    uint64_t state() const { return m_state; }
    void setState(uint64_t state);
    bool isEnabled() const { return m_state != Disabled; }
    void setEnabled(bool enabled) { setState(enabled ? Normal : Disabled); }
    bool isControlEnabled() const override { return isEnabled(); }

    bool isOn() const { return m_switchState == 1; }
    void setOn(bool on);
    uint64_t switchState() const { return m_switchState; }
    void setSwitchState(uint64_t switchState) { m_switchState = switchState; }

    const QString& title() const { return m_title; }
    // An empty title is kept as a single space; shown from the next drawing on.
    void setTitle(const QString& title) { m_title = title.isEmpty() ? QStringLiteral(" ") : title; }
    const uip::Font& titleFont() const { return m_titleFont; }
    double cornerRadius() const { return 2; }

    const uip::Color& checkMarkColor() const { return m_checkMarkColor; }
    // The mark in this colour until the box is next disabled, which re-tints it from the theme.
    void setCheckMarkColor(const uip::Color& color);
    // The check mark image fitted to 32 x 32 and tinted; kept as it was when there is no image.
    void loadCheckerIconWithColor(const uip::Color& color);
    const uip::Image& checkerImage() const { return m_checkerImage; }
    // None before the first change of state or of the switch has been drawn.
    const uip::Layer* checkerLayer() const { return m_checkerLayer.get(); }

    double animationValue() const { return m_animationValue; }
    void setAnimationValue(double value);
    double checkerSizeModifier() const { return m_checkerSizeModifier; }
    void setCheckerSizeModifier(double modifier);
    bool doesAnimateIn() const;

    QRectF bezelRect() const;
    uip::Color textcolor() const;
    uip::Color fillColorWithAnimationValue(double fraction) const;
    std::vector<NRUIIconFilter> checkboxFilters() const;

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUICheckbox(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void drawBezel(uip::Canvas& canvas);
    void drawTitle(uip::Canvas& canvas);
    void updateCheckerLayer();
    void updateShadow();

    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;
    void viewDidChangeBackingProperties() override;

private:
    std::optional<uip::AttributedString> m_titleString;
    std::shared_ptr<uip::Layer> m_checkerLayer;
    std::vector<NRUIIconFilter> m_appliedFilters;
    uip::Image m_checkerImage;
    QSizeF m_checkboxSize{14, 14};
    double m_animateInDuration = 0.25;
    double m_animateOutDuration = static_cast<double>(0.4f);
    double m_sizeInDuration = static_cast<double>(0.15f);
    double m_sizeOutDuration = static_cast<double>(0.2f);
    // No state at first, so that the mark of a box switched on before any click is drawn.
    int64_t m_oldButtonState = -1;
    QString m_title = QStringLiteral("Checkbox");
    uip::Color m_checkMarkColor;
    uint64_t m_switchState = 0;
    uip::Font m_titleFont;
    double m_animationValue = 0;
    double m_checkerSizeModifier = 0;
    uint64_t m_state = Normal;
};
