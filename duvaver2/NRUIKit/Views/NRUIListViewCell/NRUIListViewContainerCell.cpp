/*
 * Paints a row in one flat colour: setBackgroundColor stores it under the keys of four states,
 * while drawBackground reads the normal key alone, so a change of state does not show.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewContainerCell.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"

void NRUIListViewContainerCell::setBackgroundColor(const uip::Color& color) {
    // Kept for the getter only; drawing takes its colour from the keys set below.
    m_backgroundColor = color;
    for (const char* key : {kNRUIBackgroundColorNormal, kNRUIBackgroundColorHover,
                            kNRUIBackgroundColorDisabled, kNRUIBackgroundColorActive})
        setColorForKey(color, key);
}

void NRUIListViewContainerCell::drawBackground(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
    if (m_drawsDivider) canvas.fill(bezierPathForKey(kNRUIStrokePath), colorForKey(kNRUIStrokeColorNormal));
}
