#pragma once
// The toolkit's push button and, with isSwitch, its two-state switch: a rounded bezel in the
// colour of the control state, a centred title, an action on release, a second action on press
// and an optional key equivalent. Every state change cross-fades the bezel and title from the
// colours on screen to the new state's over 0.25 s (out of normal or into pressed) or 0.4 s.
// Made with uip::View::create<NRUIButton>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Event.h"
#include "platform/ui/Font.h"

#include <cstdint>
#include <optional>
#include <string>

class NRUIButton : public NRUIView {
public:
    enum ControlState : uint64_t { Normal = 0, Active = 1, Hover = 2, Disabled = 3 };

    uint64_t state() const { return m_state; }
    // Captures the colours on screen, then fades towards the new state's.
    virtual void setState(uint64_t state);
    bool isEnabled() const { return m_state != Disabled; }
    void setEnabled(bool enabled) { setState(enabled ? Normal : Disabled); }
    bool isControlEnabled() const override { return isEnabled(); }

    bool isSwitch() const { return m_isSwitch; }
    virtual void setIsSwitch(bool isSwitch) { m_isSwitch = isSwitch; }
    bool isOn() const { return m_switchState == 1; }
    void setOn(bool on);
    // Stores without redrawing.
    uint64_t switchState() const { return m_switchState; }
    void setSwitchState(uint64_t switchState) { m_switchState = switchState; }

    const QString& title() const { return m_title; }
    // An empty title is kept as a single space.
    void setTitle(const QString& title);
    const uip::Font& titleFont() const { return m_titleFont; }
    void setTitleFont(const uip::Font& font);
    double cornerRadius() const { return 4; }

    // Sent (at once, to the target or up the chain) on every press of an enabled button.
    const std::string& mouseDownAction() const { return m_mouseDownAction; }
    void setMouseDownAction(std::string action) { m_mouseDownAction = std::move(action); }

    // The characters typed with exactly `modifiers` click the button while it is enabled; an
    // empty text removes the equivalent.
    void setKeyEquivalent(const QString& characters, uip::ModifierFlags modifiers = 0);
    const QString& keyEquivalent() const { return m_keyEquivalent; }
    uip::ModifierFlags keyEquivalentModifierMask() const { return m_keyEquivalentModifiers; }
    // Sends the action and answers true when the event types the equivalent on an enabled button.
    bool performKeyEquivalent(const uip::Event& event);

    // The owner's normal colours; hover is one level lighter, pressed one level darker. The
    // disabled colour keeps the theme's.
    const uip::Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const uip::Color& color);
    const uip::Color& textColor() const { return m_textColor; }
    void setTextColor(const uip::Color& color);

    // Changes the colours of the current state at once; the state itself stays.
    void setBrightness(int64_t level) override;

    double animationValue() const { return m_animationValue; }
    void setAnimationValue(double value);
    // True when the last change leads out of the normal state or into the pressed one.
    bool doesAnimateIn() const;
    double animateInDuration() const { return m_animateInDuration; }
    double animateOutDuration() const { return m_animateOutDuration; }

    // The colour travelling from the one on screen at the last change to the current state's.
    uip::Color fillColorForCurrentStateWithAnimationValue(double fraction) const;
    uip::Color textColorForCurrentStateWithAnimationValue(double fraction) const;

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    // Hooks a subclass replaces.
    virtual void drawBezel(uip::Canvas& canvas);
    virtual void drawTitle(uip::Canvas& canvas);
    // The title in the current colour, as wide as it needs up to the area's width, centred in
    // the area or at its left edge.
    void drawTitleInArea(uip::Canvas& canvas, const QRectF& area, bool centered);
    // The key of the colour a state shows; any unknown state shows the pressed colour.
    const char* fillKeyForState(uint64_t state) const;
    const char* textKeyForState(uint64_t state) const;

    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseEntered(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;

    // The colour of targetKey reached from oldColor at the fraction of the current fade; an on
    // switch shows activeKey's colour throughout.
    uip::Color colorForCurrentState(double fraction, const uip::Color& oldColor, const char* targetKey,
                                    const char* activeKey) const;

private:
    std::optional<uip::AttributedString> m_titleString;
    double m_animateInDuration = 0.25;
    double m_animateOutDuration = static_cast<double>(0.4f);
    uint64_t m_oldButtonState = Normal;
    uip::Color m_oldFillColor;
    uip::Color m_oldTextColor;
    QString m_keyEquivalent;
    uip::ModifierFlags m_keyEquivalentModifiers = 0;
    bool m_isSwitch = false;
    QString m_title = QStringLiteral("Click Me");
    std::string m_mouseDownAction;
    uip::Color m_backgroundColor;
    uip::Color m_textColor;
    uint64_t m_state = Normal;
    uint64_t m_switchState = 0;
    uip::Font m_titleFont;
    double m_animationValue = 0;
};
