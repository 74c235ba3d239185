/*
 * Picks the bezel colours for the resting, hover and active states and stores them by key. Two
 * setters write to the same keys: setActiveColorIsBlue() sets the hover and active colours, then
 * hands over to setAlwaysDrawsBezel(), which either makes the resting colour transparent or
 * replaces all three.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIToolbarButton.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"

NRUIToolbarButton::NRUIToolbarButton(const QRectF& frame, QWidget* parent) : NRUIIconButton(frame, parent) {
    setShadow(uip::Color::clear(), {}, 0, 0);
    setOverflowMargins({});
    setActiveColorIsBlue(true);
    setAlwaysDrawsBezel(false);
    setDrawsBezel(true);
}

void NRUIToolbarButton::setAlwaysDrawsBezel(bool always) {
    m_alwaysDrawsBezel = always;
    if (!always) {
        // Only the resting colour is written on this path; hover and active stay as they were last
        // set.
        setColorForKey(NRUIColor::uiControlNormalColorWithLevel(-1).withAlphaComponent(0),
                       kNRUIBackgroundColorNormal);
        return;
    }
    setBrightness(2);
    const uip::Color normal = NRUIColor::uiControlNormalColorWithLevel(0);
    setColorForKey(normal, kNRUIBackgroundColorNormal);
    // Hover lies halfway between the resting colour and a neighbouring level, 1 for blue and -1
    // otherwise.
    if (m_activeColorIsBlue) {
        setColorForKey(normal.blended(0.5f, NRUIColor::uiControlNormalColorWithLevel(1)),
                       kNRUIBackgroundColorHover);
        setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIBackgroundColorActive);
    } else {
        setColorForKey(normal.blended(0.5f, NRUIColor::uiControlNormalColorWithLevel(-1)),
                       kNRUIBackgroundColorHover);
        setColorForKey(NRUIColor::uiToolbarControlActiveColorWithLevel(0).withAlphaComponent(0.5f),
                       kNRUIBackgroundColorActive);
    }
}

void NRUIToolbarButton::setActiveColorIsBlue(bool blue) {
    m_activeColorIsBlue = blue;
    if (blue) {
        setColorForKey(NRUIColor::uiControlNormalColorWithLevel(-1), kNRUIBackgroundColorHover);
        setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIBackgroundColorActive);
    } else {
        setColorForKey(NRUIColor::uiToolbarControlNormalColorWithLevel(0).withAlphaComponent(0.75f),
                       kNRUIBackgroundColorHover);
        setColorForKey(NRUIColor::uiToolbarControlActiveColorWithLevel(0).withAlphaComponent(0.75f),
                       kNRUIBackgroundColorActive);
    }
    // Has to come last: when the bezel is always drawn, the hover and active colours written above
    // are replaced by the set that goes with a visible resting bezel.
    setAlwaysDrawsBezel(m_alwaysDrawsBezel);
}
