/*
 * Keeps the icon on a layer that exists from construction and is drawn through the layer delegate
 * calls, apart from the button's own content. State, icon and frame changes each mark that layer
 * for redrawing, which ends in drawIcon; drawContent paints no more than the bezel.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButtonEx.h"

#include "platform/ui/Canvas.h"

NRUIIconButtonEx::NRUIIconButtonEx(const QRectF& frame, QWidget* parent) : NRUIButton(frame, parent) {
    m_imageLayer->setFrame(bounds());
    m_imageLayer->setContentsGravity(uip::ContentsGravity::Center);
    // Needed for drawLayerInContext and actionForLayerForKey to be asked about this layer.
    m_imageLayer->setDelegate(this);
    m_imageLayer->setNeedsDisplay();
    layer().addSublayer(m_imageLayer);
}

void NRUIIconButtonEx::setIcon(const uip::Image& icon) {
    m_icon = icon;
    setBrightness(brightness());
    m_imageLayer->setNeedsDisplay();
    setNeedsDisplay();
}

void NRUIIconButtonEx::setState(uint64_t state) {
    // The base class ignores a repeated state too; returning here also spares rebuilding the
    // filters and redrawing the icon.
    if (state == this->state()) return;
    NRUIButton::setState(state);
    m_imageLayer->setFilters(NRUILayerFilters(iconFiltersForCurrentState()));
    m_imageLayer->setNeedsDisplay();
}

std::vector<NRUIIconFilter> NRUIIconButtonEx::iconFiltersForCurrentState() const {
    return NRUIIconFiltersForState(state(), isSwitch() && isOn(), 5);
}

void NRUIIconButtonEx::drawContent(uip::Canvas& canvas) {
    if (m_drawsBezel) drawBezel(canvas);
}

void NRUIIconButtonEx::drawIcon(uip::Canvas& canvas) {
    if (m_icon.isNull()) return;
    // One zero side is enough to fall back to the image's own size, so 20 by 0 does not give an
    // empty icon.
    const QSizeF size = m_iconSize.width() != 0 && m_iconSize.height() != 0 ? m_iconSize : m_icon.size();
    // Centres the icon: 16 by 16 in a 40 by 30 button starts at (12, 7).
    const QRectF rect = canvas.centerScanRect(
        QRectF(bounds().topLeft() + QPointF(bounds().width() / 2, bounds().height() / 2) -
                   QPointF(size.width() / 2, size.height() / 2),
               size));
    canvas.drawImage(m_icon, rect, state() == Disabled ? 0.5 : 1.0);
}

void NRUIIconButtonEx::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    // Only the icon layer is handled here; any other layer keeps the base class's drawing.
    if (&layer == m_imageLayer.get()) {
        drawIcon(canvas);
        return;
    }
    NRUIButton::drawLayerInContext(layer, canvas);
}

uip::LayerAction NRUIIconButtonEx::actionForLayerForKey(uip::Layer&, const std::string&) {
    // No action for any layer or key, so this class adds no animation when frameDidChange resizes
    // the icon layer.
    return uip::LayerAction::none();
}

void NRUIIconButtonEx::frameDidChange() {
    NRUIButton::frameDidChange();
    m_imageLayer->setFrame(bounds());
    // drawIcon centres by the bounds, so a new size needs a new drawing.
    m_imageLayer->setNeedsDisplay();
}

void NRUIIconButtonEx::viewDidChangeBackingProperties() {
    m_imageLayer->setContentsScale(backingScaleFactor());
    m_imageLayer->setNeedsDisplay();
}
