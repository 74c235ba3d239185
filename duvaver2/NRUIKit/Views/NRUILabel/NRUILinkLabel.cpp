/*
 * Turns mouse events into one of four states and colours the title by that state. Handlers go
 * through setState, which rebuilds the title string by way of the overridden currentTextColor.
 * Disabled is itself a state, so enabling and disabling are state changes too, and the mouse
 * handlers leave the state alone while it holds.
 */
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILinkLabel.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"

NRUILinkLabel::NRUILinkLabel(const QRectF& frame, QWidget* parent) : NRUILabel(frame, parent) {
    initTrackingArea();
}

// The link colours replace the label's defaults, which setup gives.
void NRUILinkLabel::setup() {
    NRUILabel::setup();
    setColorForKey(NRUIColor::uiLinkNormalColorWithLevel(0), kNRUITextColorNormal);
    setColorForKey(NRUIColor::uiLinkHoverColorWithLevel(0), kNRUITextColorHover);
    setColorForKey(NRUIColor::uiLinkActiveColorWithLevel(0), kNRUITextColorActive);
    setColorForKey(NRUIColor::uiLinkDisabledColorWithLevel(0), kNRUITextColorDisabled);
    // Also rebuilds the title string, which the inherited setup made with the plain label's
    // colours.
    setState(kStateNormal);
}

void NRUILinkLabel::setState(uint64_t state) {
    m_state = state <= kStateDisabled ? state : kStateNormal;
    updateTitleStringWhenReady();
}

uip::Color NRUILinkLabel::currentTextColor() const {
    const char* key = m_state == kStateActive     ? kNRUITextColorActive
                      : m_state == kStateHover    ? kNRUITextColorHover
                      : m_state == kStateDisabled ? kNRUITextColorDisabled
                                                  : kNRUITextColorNormal;
    return colorForKey(key);
}

void NRUILinkLabel::mouseEntered(const uip::Event& /*event*/) {
    setCursor(Qt::ArrowCursor);
    if (isEnabled()) setState(kStateHover);
}

void NRUILinkLabel::mouseExited(const uip::Event& /*event*/) {
    if (isEnabled()) setState(kStateNormal);
}

void NRUILinkLabel::mouseDown(const uip::Event& /*event*/) {
    if (isEnabled()) setState(kStateActive);
}

void NRUILinkLabel::mouseDragged(const uip::Event& event) {
    // Acts only from normal, the state a press falls back to when the pointer leaves. Dragging
    // back inside with the button still down makes the link active again.
    if (!isEnabled() || m_state != kStateNormal) return;
    setState(bounds().contains(event.location) ? kStateActive : kStateNormal);
}

void NRUILinkLabel::mouseUp(const uip::Event& event) {
    if (!isEnabled()) return;
    if (!bounds().contains(event.location)) return setState(kStateNormal);
    // Set before the action goes out, so that a receiver which disables the link is not overruled
    // by a later change to hover.
    setState(kStateHover);
    sendAction();
}
