#pragma once
// An icon button for tool bars whose bezel is invisible at rest (unless alwaysDrawsBezel) and
// shows on hover and press, in the theme's blue or in the tool bar's own colours. No shadow.
// Made with uip::View::create<NRUIToolbarButton>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButton.h"

class NRUIToolbarButton : public NRUIIconButton {
public:
    // Yes also raises the brightness to 2 for good; the button keeps its state.
    bool alwaysDrawsBezel() const { return m_alwaysDrawsBezel; }
    void setAlwaysDrawsBezel(bool always);
    bool activeColorIsBlue() const { return m_activeColorIsBlue; }
    void setActiveColorIsBlue(bool blue);

protected:
    explicit NRUIToolbarButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

private:
    bool m_alwaysDrawsBezel = false;
    bool m_activeColorIsBlue = true;
};
