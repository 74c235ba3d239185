/*
 * Paints the title bar and places its two anchors. The anchors are made once, at the first move to
 * a superview, from the bounds of that moment; after that only their autoresizing masks move them.
 * The gradient is likewise made at the first draw and kept for later ones.
 */
#include "morva/shell/ZBWaveEditorWindowTitleBarView.h"
#include "morva/shell/ZBAnchorView.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "platform/ui/Autoresizing.h"
#include "platform/ui/Canvas.h"

namespace {

uip::Color hexColor(const char* hex) {
    return NRUIColor::colorWithHex(QString::fromLatin1(hex))->NSColor();
}

} // namespace

void ZBWaveEditorWindowTitleBarView::viewDidMoveToSuperview() {
    NRUITitlebarView::viewDidMoveToSuperview();
    if (m_lcdAnchorView) return;
    m_lcdAnchorView = uip::View::create<ZBAnchorView>(QRectF(), this);
    m_deviceAnchorView = uip::View::create<ZBAnchorView>(QRectF(), this);
    const double width = bounds().width();
    const double height = bounds().height();
    m_lcdAnchorView->setFrame(m_lcdAnchorView->centerScanRect(
        {width / 2 - kLCDAnchorWidth / 2, height - kLCDAnchorHeight, kLCDAnchorWidth, kLCDAnchorHeight}));
    // The time display stays centred and the device button at the right edge.
    m_lcdAnchorView->setAutoresizingMask(uip::ViewMinXMargin | uip::ViewMaxXMargin);
    // In a bar of 980 by 58 the time display is asked for at x 306.5, y 10, and this anchor at x
    // 932, y 5.
    m_deviceAnchorView->setFrame(
        m_deviceAnchorView->centerScanRect({width - kDeviceAnchorSide, height / 2 - kDeviceAnchorSide / 2,
                                            kDeviceAnchorSide, kDeviceAnchorSide}));
    m_deviceAnchorView->setAutoresizingMask(uip::ViewMinXMargin);
    m_lcdAnchorView->show();
    m_deviceAnchorView->show();
}

void ZBWaveEditorWindowTitleBarView::drawContent(uip::Canvas& canvas) {
    if (!m_backgroundGradient) m_backgroundGradient.emplace(hexColor("bfbfbf"), hexColor("efedef"));
    const QRectF b = bounds();
    m_backgroundGradient->fillRect(canvas, b, 90);
    // Both lines go on after the gradient, which fills the whole bounds and would cover them.
    canvas.fillRect(canvas.centerScanRect({0, b.height() - 1, b.width(), 1}), uip::Color::white(0.96));
    canvas.fillRect(canvas.centerScanRect({0, 0, b.width(), 1}), uip::Color::white(0.68));
}
