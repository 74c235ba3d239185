/*
 * A status bar variant with fixed greys and its own top edge. It reuses the base class's colour
 * keys, body shape and top-edge drawing, and overrides the colours, the highlight's place and the
 * order of the background's layers.
 */
#include "duvaver2/NRUIKit/Views/NRUIStatusBar/NRUITransportBackground.h"

#include "duvaver2/NRUIKit/NRUIColorScheme.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gradient.h"

NRUITransportBackground::NRUITransportBackground(const QRectF& frame, QWidget* parent)
    : NRUIStatusBar(frame, parent) {
    // The base constructor has already applied its own inlay look, border and sample text, so all
    // three are replaced here.
    NRUITransportBackground::setIsInlay(false);
    setStrokes(false);
    setStatusText(QString());
}

void NRUITransportBackground::setIsInlay(bool inlay) {
    // The base call comes first because it writes the two gradient colours too; run afterwards, it
    // would overwrite the greys.
    NRUIStatusBar::setIsInlay(inlay);
    setColorForKey(NRUIColorWithHex("c0c0c0"), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColorWithHex("f7f7f7"), kNRUIHighlightColor);
    setColorForKey(NRUIColorWithHex("b6b6b6"), kNRUIBackgroundGradientColor01Normal);
    setColorForKey(NRUIColorWithHex("e9e7e9"), kNRUIBackgroundGradientColor02Normal);
}

uip::Path NRUITransportBackground::bezierPathForKey(const QString& key) const {
    if (key == kNRUIHighlightPath) {
        const QRectF b = bounds();
        // At a height of 20 without a border, the highlight covers y 18 to 19, just below the
        // stroke line at 19 to 20. With a border it takes the top row itself.
        return uip::Path::rect(QRectF(0, b.height() - (strokes() ? 1 : 2), b.width(), 1));
    }
    return NRUIStatusBar::bezierPathForKey(key);
}

void NRUITransportBackground::drawBackground(uip::Canvas& canvas) {
    const QRectF b = bounds();
    if (strokes()) canvas.fillRect(b, colorForKey(kNRUIStrokeColorNormal));
    uip::Gradient(colorForKey(kNRUIBackgroundGradientColor01Normal),
                  colorForKey(kNRUIBackgroundGradientColor02Normal))
        .fill(canvas, bezierPathForKey(kNRUIBackgroundPath), isInlay() ? 270 : 90);
    drawTopEdge(canvas);
    // Drawn after the top edge, so an inlay's shadow does not darken this line.
    if (!strokes())
        canvas.fillRect(QRectF(0, b.height() - 1, b.width(), 1), colorForKey(kNRUIStrokeColorNormal));
}
