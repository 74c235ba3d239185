/*
 * Serves colours by key name out of a hash and shifts them on reading, so the stored values stay
 * as they were set and a change of brightness loses nothing. The constructor prepares the
 * containers before a subclass's constructor body adds its colours. Drawing then asks colorForKey,
 * which weighs the level, the hash and the list of unshifted keys together.
 */
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"

NRUIView::NRUIView(const QRectF& frame, QWidget* parent) : uip::View(parent) {
    setFrame(frame);
    initColorContainers();
}

void NRUIView::setup() {
    uip::View::setup();
    setBrightness(0);
}

void NRUIView::initColorContainers() {
    m_colorDictionary.clear();
    // Assigning replaces the whole list, keys added by a subclass included; a subclass that calls
    // this again has to add its own once more.
    m_nonMutableColors = {kNRUIBackgroundColorActive,
                          kNRUIBackgroundGradientColor01Active,
                          kNRUIBackgroundGradientColor02Active,
                          kNRUITextColorActive,
                          kNRUITintColorActive,
                          kNRUIFillColorNormal,
                          kNRUIFillColorHover,
                          kNRUIFillColorActive,
                          kNRUIFillColorDisabled,
                          kNRUIFillGradientColor01Normal,
                          kNRUIFillGradientColor01Hover,
                          kNRUIFillGradientColor01Active,
                          kNRUIFillGradientColor01Disabled,
                          kNRUIFillGradientColor02Normal,
                          kNRUIFillGradientColor02Hover,
                          kNRUIFillGradientColor02Active,
                          kNRUIFillGradientColor02Disabled};
}

void NRUIView::setBrightness(int64_t level) {
    m_brightness = level;
    setNeedsDisplay();
}

uip::Path NRUIView::bezierPathForKey(const QString& /*key*/) const {
    return uip::Path::rect(bounds());
}

QStringList NRUIView::allColorKeys() const {
    return m_colorDictionary.keys();
}

void NRUIView::setColorForKey(const uip::Color& color, const QString& key) {
    m_colorDictionary.insert(key, color);
}

uip::Color NRUIView::colorForKey(const QString& key) const {
    const auto found = m_colorDictionary.constFind(key);
    if (found == m_colorDictionary.cend()) return NRUIColor::uiErrorColorWithLevel(m_brightness);
    // With the standard list, a stored kNRUITextColorNormal is shifted at level 2, while
    // kNRUITextColorActive goes out as stored.
    if (m_brightness == 0 || m_nonMutableColors.contains(key)) return *found;
    return NRUIColor::nsColorWithLevel(*found, m_brightness);
}

QRectF NRUIView::centerScanRect(const QRectF& rect) const {
    return NRUIAlignRectToDevicePixels(rect, backingScaleFactor());
}

void NRUIView::viewDidMoveToSuperview() {
    uip::View::viewDidMoveToSuperview();
    // Uses the parent's pixel ratio, so a parent widget must be set by now.
    setFrame(NRUIAlignRectToDevicePixels(frame(), parentWidget()->devicePixelRatioF()));
}
