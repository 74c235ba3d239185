/*
 * Keeps a row disabled and in a single colour. The constructor sets the state directly, because
 * animateToState is overridden to do nothing.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewSeperatorCell.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"

NRUIListViewSeperatorCell::NRUIListViewSeperatorCell(const QRectF& frame, QWidget* parent)
    : NRUIListViewCell(frame, parent) {
    setState(Disabled);
    setIsSwitch(false);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(1), kNRUIBackgroundColorNormal);
}

uip::Color NRUIListViewSeperatorCell::backgroundColorForIndex(int64_t /*index*/) const {
    // Reads the normal key although the state is Disabled, and ignores the index.
    return colorForKey(kNRUIBackgroundColorNormal);
}
