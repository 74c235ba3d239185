#pragma once
// The square icon button of the editing toolbar: a flat bezel in the colours of a named scheme
// ("DEFAULT" or the high-contrast "HIOCTANE") with a one-point separator at its right edge and,
// when closedLeft, at its left, so that a row reads as one strip. Made with
// uip::View::create<NRUITransportToolbarButton>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButtonEx.h"

class NRUITransportToolbarButton : public NRUIIconButtonEx {
public:
    bool closedLeft() const { return m_closedLeft; }
    void setClosedLeft(bool closed) { m_closedLeft = closed; }

    // Stores the scheme's colours (the name in any case); an unknown name logs and uses DEFAULT.
    // They show from the next state change.
    void configureColorScheme(const QString& name);
    // The same, then redraws.
    void switchColorScheme(const QString& name);

    uip::Path bezierPathForKey(const QString& key) const override;

protected:
    explicit NRUITransportToolbarButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void drawBezel(uip::Canvas& canvas) override;
    virtual void drawStroke(uip::Canvas& canvas);

private:
    bool m_closedLeft = true;
};
