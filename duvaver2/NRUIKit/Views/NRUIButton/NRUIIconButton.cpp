/*
 * Adds an icon on a separate layer to the base button's bezel and title. A state change only
 * recomputes the icon's size factor; the next drawContent moves and resizes the layer and brings
 * the filters up to date. The layer is made on the first drawing that has an icon and is reused
 * from then on.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButton.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUILayers.h"
#include "platform/ui/Canvas.h"

NRUIIconButton::NRUIIconButton(const QRectF& frame, QWidget* parent) : NRUIButton(frame, parent) {
    // Replaces the base class's default title with the single space that hasTitle takes as none.
    setTitle(QString());
}

void NRUIIconButton::setIcon(const uip::Image& icon) {
    m_icon = icon;
    setBrightness(brightness());
    setNeedsDisplay();
}

void NRUIIconButton::setState(uint64_t state) {
    NRUIButton::setState(state);
    if (!m_resizesIcon) return;
    // Starts from 1 each time so the additions do not pile up: hovered is about 1.35, pressed
    // 1.75, and pressed while switched on 2. With resizing off, the factor keeps its last value.
    m_iconSizeModifier = 1;
    if (state == Active) m_iconSizeModifier += m_pushedSizeModifier;
    if (state == Hover) m_iconSizeModifier += m_hoverSizeModifier;
    if (isSwitch() && isOn()) m_iconSizeModifier += 0.25;
}

QSizeF NRUIIconButton::displayedIconSize() const {
    const QRectF own(QPointF(0, 0), m_icon.size());
    // Only a size with both sides zero selects the image's own size. A 16 by 16 base is shown at
    // 28 by 28 while pressed.
    const QRectF base = m_iconSize.isNull() ? own : NRUIResizeRectToSize(own, m_iconSize);
    return base.size() * m_iconSizeModifier;
}

std::vector<NRUIIconFilter> NRUIIconButton::iconFiltersForCurrentState() const {
    // The last argument grows with the icon, from 5 at rest to 8.75 when pressed.
    return NRUIIconFiltersForState(state(), isSwitch() && isOn(), 5 * m_iconSizeModifier);
}

void NRUIIconButton::drawContent(uip::Canvas& canvas) {
    if (m_drawsBezel) drawBezel(canvas);
    if (hasTitle()) drawTitle(canvas);
    if (!m_icon.isNull()) updateIconLayer(canvas);
}

void NRUIIconButton::drawTitle(uip::Canvas& canvas) {
    const double r = cornerRadius(), iconWidth = m_icon.size().width();
    // From the left come a radius, the icon, a radius, the title and a radius. With radius 4, an
    // icon 16 wide and a button 100 wide, the title starts at 24 and is 72 wide, ending at 96.
    drawTitleInArea(canvas,
                    QRectF(2 * r + iconWidth, 0, bounds().width() - 3 * r - iconWidth, bounds().height()),
                    m_centerText);
}

void NRUIIconButton::updateIconLayer(uip::Canvas& canvas) {
    // A new layer takes its first place and size at once.
    const bool fresh = !m_imageLayer;
    if (fresh) {
        m_imageLayer = std::make_shared<uip::Layer>();
        m_imageLayer->setContentsGravity(uip::ContentsGravity::ResizeAspect);
        m_imageLayer->setContentsScale(backingScaleFactor());
        layer().addSublayer(m_imageLayer);
    }
    const QSizeF size = displayedIconSize();
    QPointF center;
    if (hasTitle()) {
        // The displayed size cancels out: x is half the image's own width plus the radius, 12 for
        // a 16 wide image, so the icon grows around a fixed centre.
        center = QPointF((m_icon.size().width() - size.width()) / 2 + cornerRadius() + size.width() / 2,
                         (bounds().height() - size.height()) / 2 + size.height() / 2);
    } else {
        center = NRUICenterOfRect(NRUICenterRectInRect(QRectF(QPointF(0, 0), size), bounds()));
    }
    // The rectangle has the centre as its top-left corner, so the point passed on is the adjusted
    // centre, not the icon's corner.
    const QPointF position = canvas.centerScanRect(QRectF(center, size)).topLeft();
    NRUIPlaceImageLayer(
        *m_imageLayer, m_icon,
        {position, size, doesAnimateIn() ? animateInDuration() : animateOutDuration(), fresh, inLiveResize()},
        backingScaleFactor());
    auto filters = iconFiltersForCurrentState();
    // Drawing runs at every step of a fade, so the filters are set again only when the list
    // differs.
    if (filters != m_appliedFilters) {
        setContentFilters(NRUILayerFilters(filters));
        m_appliedFilters = std::move(filters);
    }
}

void NRUIIconButton::viewDidChangeBackingProperties() {
    // Nothing is lost without a layer, since updateIconLayer gives a new one the current scale.
    if (!m_imageLayer) return;
    m_imageLayer->setContentsScale(backingScaleFactor());
    m_imageLayer->setNeedsDisplay();
}
