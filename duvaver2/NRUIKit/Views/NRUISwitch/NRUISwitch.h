#pragma once
// The toolkit's on/off switch: a rounded frame, a handle covering a little more than half of it and
// the word "On" or "Off" in the part the handle leaves free. A click toggles it; the handle can be
// dragged across and snaps to the side where it is released, sliding there in 0.15 s. It has no
// hover look and keeps its own on and disabled flags instead of the toolkit's control states.
// Made with uip::View::create<NRUISwitch>(frame, parent); owned by its parent widget; main thread
// only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Font.h"

#include <QSizeF>
#include <QString>

class NRUISwitch : public NRUIView {
public:
    // Plain flags: setting them neither moves the handle nor redraws.
    bool isOn() const { return m_isOn; }
    void setIsOn(bool on) { m_isOn = on; }
    bool isDisabled() const { return m_isDisabled; }
    void setIsDisabled(bool disabled) { m_isDisabled = disabled; }
    bool isControlEnabled() const override { return !m_isDisabled; }

    // Sets the flag and slides the handle to its side.
    void animateToOn(bool on);

    // The handle's place from 0 (left, off) to 1 (right, on); also blends the text colour.
    double animationValue() const { return m_animationValue; }
    void setAnimationValue(double value);

    QSizeF handleSize() const;
    QPointF handlePosition() const;
    QRectF handleRect() const;
    // The free part beside the handle, where the word is centred.
    QRectF textSpace() const;
    uip::Color textColor() const;
    QString onOffString() const;
    const uip::Font& font() const { return m_font; }

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUISwitch(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

private:
    void slideHandleTo(double value);

    uip::Font m_font;
    double m_animateOutDuration = static_cast<double>(0.15f);
    bool m_isDragging = false;
    bool m_handleClicked = false;
    bool m_isOn = false;
    bool m_isDisabled = false;
    double m_animationValue = 0;
};
