/*
 * Sets the timing of layer changes and places image layers, with the move and the resize in
 * separate nested transactions so each has its own timing. The move keeps the surrounding
 * duration, while the resize uses the placement's own.
 */
#include "duvaver2/NRUIKit/NRUILayers.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

#include <cmath>

void NRUIAnimateLayerChanges(bool atOnce, double duration) {
    if (atOnce)
        uip::Transaction::setDisableActions(true);
    else
        uip::Transaction::setAnimationDuration(duration);
}

void NRUIPlaceImageLayer(uip::Layer& layer, const uip::Image& image, const NRUIImageLayerPlacement& placement,
                         double scale) {
    if (layer.position() != placement.position) {
        uip::ScopedTransaction transaction;
        uip::Transaction::setDisableActions(placement.fresh || placement.inLiveResize);
        layer.setPosition(placement.position);
    }
    // Returning here spares rendering the bitmap again when only the position changed.
    if (layer.bounds().size() == placement.size) return;
    // The bitmap drops fractions of a point while the bounds keep them: a width of 16.7 is
    // rendered at 16 and shown across 16.7.
    const QSizeF pixels(std::trunc(placement.size.width()), std::trunc(placement.size.height()));
    const uip::Image bitmap = uip::Image::render(
        pixels, scale, [&](uip::Canvas& canvas) { canvas.drawImage(image, QRectF(QPointF(0, 0), pixels)); });
    uip::ScopedTransaction transaction;
    uip::Transaction::setAnimationDuration(placement.resizeDuration);
    uip::Transaction::setDisableActions(placement.fresh);
    layer.setBounds(QRectF(QPointF(0, 0), placement.size));
    layer.setContents(bitmap);
}
