/*
 * Draws a button by blending between an old and a target colour, one pair for the bezel and one
 * for the title, and turns mouse and key events into state changes and actions. Each state change
 * goes through setState, which keeps the colours on screen as the starting point and runs
 * m_animationValue between 0 and 1. Every step of that run asks for a redisplay, and drawing works
 * the colours out again from the value. Target colours are looked up by key while drawing, so
 * nothing but the old colours and the value has to be stored for a fade.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Responder.h"

#include <QCursor>
#include <QKeySequence>

namespace {

// Names the fade that setState starts; setBrightness cancels it under the same key, so both must
// keep using this one.
constexpr char kAnimationValueKey[] = "animationValue";
constexpr uip::ModifierFlags kEquivalentModifiers =
    uip::ShiftKeyMask | uip::ControlKeyMask | uip::AlternateKeyMask | uip::CommandKeyMask;

// In Qt's portable text "Ctrl" stands for the Command key on macOS and "Meta" for the Control key,
// hence the apparent swap. Command and Shift with "s" give "Ctrl+Shift+s".
QKeySequence keySequenceFor(const QString& characters, uip::ModifierFlags modifiers) {
    QString text;
    if (modifiers & uip::CommandKeyMask) text += QStringLiteral("Ctrl+");
    if (modifiers & uip::AlternateKeyMask) text += QStringLiteral("Alt+");
    if (modifiers & uip::ControlKeyMask) text += QStringLiteral("Meta+");
    if (modifiers & uip::ShiftKeyMask) text += QStringLiteral("Shift+");
    return QKeySequence::fromString(text + characters, QKeySequence::PortableText);
}

} // namespace

NRUIButton::NRUIButton(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_titleFont(NRUIDefaultFontWithSize(NRUIDefaultFontSize())) {
    initTrackingArea();
    const uip::Color normal = NRUIColor::uiControlNormalColorWithLevel(0);
    const uip::Color text = NRUIColor::uiControlFontNormalColorWithLevel(0);
    m_backgroundColor = normal;
    m_textColor = text;
    setColorForKey(normal, kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIBackgroundColorActive);
    setColorForKey(NRUIColor::stateColorBlend(normal, NRUIColor::uiControlNormalColorWithLevel, 2),
                   kNRUIBackgroundColorDisabled);
    setColorForKey(NRUIColor::stateColorBlend(normal, NRUIColor::uiControlNormalColorWithLevel, 1),
                   kNRUIBackgroundColorHover);
    setColorForKey(text, kNRUITextColorNormal);
    setColorForKey(NRUIColor::uiControlFontActiveColorWithLevel(0), kNRUITextColorActive);
    setColorForKey(text.blended(0.5f, NRUIColor::uiControlFontNormalColorWithLevel(1)), kNRUITextColorHover);
    setColorForKey(NRUIColor::disabledTextColor(text, NRUIColor::uiControlFontNormalColorWithLevel, -2),
                   kNRUITextColorDisabled);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(-1).withAlphaComponent(0.75f), kNRUIShadowColor);
    // Until the first state change colorForCurrentState returns the old colour, so a new button is
    // drawn from these two. They can be read only after the keys above are set.
    m_oldFillColor = colorForKey(kNRUIBackgroundColorNormal);
    m_oldTextColor = colorForKey(kNRUITextColorNormal);
    // One point below the bezel; the overflow margin keeps it from being cut off.
    setOverflowMargins(QMarginsF(0, 0, 0, 1));
    setShadow(colorForKey(kNRUIShadowColor), QSizeF(0, -1), 0);
}

void NRUIButton::setState(uint64_t state) {
    if (state == m_state) return;
    // The colours must be captured before m_oldButtonState and m_state change, since the blend
    // reads both. A fade interrupted halfway therefore goes on from the mixed colour on screen
    // instead of jumping.
    m_oldFillColor = fillColorForCurrentStateWithAnimationValue(m_animationValue);
    m_oldTextColor = textColorForCurrentStateWithAnimationValue(m_animationValue);
    m_oldButtonState = m_state;
    m_state = state;
    // The direction depends on both states, so it is asked for only now. Normal to Hover runs 0 to
    // 1 in 0.25 s; Hover back to Normal runs 1 to 0 in 0.4 s. Setting the start value first keeps
    // the previous fade's end value from being combined with the new states.
    const bool in = doesAnimateIn();
    const double from = in ? 0 : 1;
    setAnimationValue(from);
    animateValue(kAnimationValueKey, from, 1 - from, in ? m_animateInDuration : m_animateOutDuration,
                 [this](double value) { setAnimationValue(value); });
}

bool NRUIButton::doesAnimateIn() const {
    // Disabled to Active counts as in because of the new state, Normal to Disabled because of the
    // old one; Active to Hover is out.
    return m_oldButtonState == Normal || m_state == Active;
}

void NRUIButton::setOn(bool on) {
    // isOn is read while drawing, so the switch changes colour at the next redisplay, without a
    // fade.
    m_switchState = on ? 1 : 0;
    setNeedsDisplay();
}

void NRUIButton::setTitle(const QString& title) {
    // NRUIIconButton recognises a missing title by this single space, so the two must stay the
    // same.
    m_title = title.isEmpty() ? QStringLiteral(" ") : title;
    setNeedsDisplay();
}

void NRUIButton::setTitleFont(const uip::Font& font) {
    m_titleFont = font;
    setNeedsDisplay();
}

void NRUIButton::setKeyEquivalent(const QString& characters, uip::ModifierFlags modifiers) {
    m_keyEquivalent = characters;
    // performKeyEquivalent compares for equality after masking the event's flags, so a bit outside
    // the mask kept here would stop the equivalent from ever matching.
    m_keyEquivalentModifiers = modifiers & kEquivalentModifiers;
    uip::View::setKeyEquivalent(characters.isEmpty() ? QKeySequence()
                                                     : keySequenceFor(characters, m_keyEquivalentModifiers));
}

bool NRUIButton::performKeyEquivalent(const uip::Event& event) {
    if (!isEnabled() || m_keyEquivalent.isEmpty() || event.characters != m_keyEquivalent) return false;
    // Command alone does not match an equivalent set with Command and Shift, nor the other way
    // round; flags outside the four are ignored.
    if ((event.modifierFlags & kEquivalentModifiers) != m_keyEquivalentModifiers) return false;
    sendAction();
    return true;
}

void NRUIButton::setBackgroundColor(const uip::Color& color) {
    m_backgroundColor = color;
    setColorForKey(color, kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::nsColorWithLevel(color, 1), kNRUIBackgroundColorHover);
    setColorForKey(NRUIColor::nsColorWithLevel(color, -1), kNRUIBackgroundColorActive);
    // A button that has not changed state yet draws the old colour, not the keyed one, so without
    // this the new colour would not show until the first change.
    m_oldFillColor = colorForKey(kNRUIBackgroundColorNormal);
    setNeedsDisplay();
}

void NRUIButton::setTextColor(const uip::Color& color) {
    m_textColor = color;
    setColorForKey(color, kNRUITextColorNormal);
    setColorForKey(NRUIColor::nsColorWithLevel(color, -1), kNRUITextColorActive);
    setColorForKey(NRUIColor::nsColorWithLevel(color, 1), kNRUITextColorHover);
    m_oldTextColor = colorForKey(kNRUITextColorNormal);
    setNeedsDisplay();
}

void NRUIButton::setBrightness(int64_t level) {
    NRUIView::setBrightness(level);
    // Shows the current state's colours at the new level at once; a disabled button stays so.
    uip::Animator::shared().cancel(this, kAnimationValueKey);
    // With the old colour equal to the target, the blend gives the state's own colour. The fade
    // has to be cancelled before this, or its next step would overwrite the value set below.
    m_oldFillColor = colorForKey(fillKeyForState(m_state));
    m_oldTextColor = colorForKey(textKeyForState(m_state));
    // The value a finished fade would have left: 1 after an in change, 0 after an out change.
    setAnimationValue(doesAnimateIn() ? 1 : 0);
}

void NRUIButton::setAnimationValue(double value) {
    m_animationValue = value;
    setNeedsDisplay();
}

const char* NRUIButton::fillKeyForState(uint64_t state) const {
    switch (state) {
    case Disabled:
        return kNRUIBackgroundColorDisabled;
    case Hover:
        return kNRUIBackgroundColorHover;
    case Normal:
        return kNRUIBackgroundColorNormal;
    default:
        return kNRUIBackgroundColorActive;
    }
}

const char* NRUIButton::textKeyForState(uint64_t state) const {
    switch (state) {
    case Disabled:
        return kNRUITextColorDisabled;
    case Hover:
        return kNRUITextColorHover;
    case Normal:
        return kNRUITextColorNormal;
    default:
        return kNRUITextColorActive;
    }
}

// The fraction falls from 1 to 0 on the way out, so the two ends are swapped there and both
// directions start at the old colour. Going in, 0.25 is a quarter of the way to the target; going
// out, 0.75 is the same point.
uip::Color NRUIButton::colorForCurrentState(double fraction, const uip::Color& oldColor,
                                            const char* targetKey, const char* activeKey) const {
    const uip::Color target = colorForKey(targetKey);
    uip::Color from = doesAnimateIn() ? oldColor : target;
    uip::Color to = doesAnimateIn() ? target : oldColor;
    // Equal ends make the fraction irrelevant, so a switch that is on keeps the active colour in
    // every state, disabled included.
    if (m_isSwitch && isOn()) from = to = colorForKey(activeKey);
    // True only before the first state change, as setState ignores a repeated state; the old
    // colour is then the one to show.
    if (m_oldButtonState == m_state) return from;
    return from.blended(static_cast<float>(fraction), to);
}

uip::Color NRUIButton::fillColorForCurrentStateWithAnimationValue(double fraction) const {
    return colorForCurrentState(fraction, m_oldFillColor, fillKeyForState(m_state),
                                kNRUIBackgroundColorActive);
}

uip::Color NRUIButton::textColorForCurrentStateWithAnimationValue(double fraction) const {
    return colorForCurrentState(fraction, m_oldTextColor, textKeyForState(m_state), kNRUITextColorActive);
}

uip::Path NRUIButton::bezierPathForKey(const QString& key) const {
    if (key == kNRUIBezelPath) return uip::Path::roundedRect(bounds(), cornerRadius(), cornerRadius());
    return NRUIView::bezierPathForKey(key);
}

void NRUIButton::drawContent(uip::Canvas& canvas) {
    drawBezel(canvas);
    drawTitle(canvas);
}

void NRUIButton::drawBezel(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBezelPath),
                fillColorForCurrentStateWithAnimationValue(m_animationValue));
}

void NRUIButton::drawTitle(uip::Canvas& canvas) {
    // The title keeps clear of the corners: with the radius of 4, an 80 wide button leaves 72
    // starting at x = 4.
    drawTitleInArea(canvas, bounds().adjusted(cornerRadius(), 0, -cornerRadius(), 0), true);
}

void NRUIButton::drawTitleInArea(uip::Canvas& canvas, const QRectF& area, bool centered) {
    const uip::Color color = textColorForCurrentStateWithAnimationValue(m_animationValue);
    // Built once and then updated in place.
    if (!m_titleString) m_titleString.emplace(m_title, m_titleFont, color);
    m_titleString->setString(m_title);
    m_titleString->setColor(color);
    m_titleString->setFont(m_titleFont);
    QRectF rect = NRUIAttributedStringBounds(*m_titleString);
    // A title 140 wide in an area 100 wide gets a rectangle of 100; a shorter one keeps its own
    // width, so it can be centred.
    rect.setWidth(std::min(rect.width(), area.width()));
    rect = NRUICenterRectInRect(rect, area);
    // Only the horizontal place changes; the vertical centring stays.
    if (!centered) rect.moveLeft(area.left());
    m_titleString->draw(canvas, canvas.centerScanRect(rect));
}

void NRUIButton::mouseDown(const uip::Event&) {
    if (!isEnabled()) return;
    if (!m_mouseDownAction.empty()) uip::sendAction(m_mouseDownAction, target(), this);
    setState(Active);
}

void NRUIButton::mouseUp(const uip::Event& event) {
    if (!isEnabled()) return;
    // Releasing outside cancels the click: no toggle and no action.
    if (!bounds().contains(event.location)) {
        setState(Normal);
        return;
    }
    // Toggled before setState because NRUIIconButton's override reads isOn for the icon size, and
    // before sendAction so that the target sees the new value. Any non-zero value turns to 0.
    if (m_isSwitch) m_switchState = m_switchState == 0 ? 1 : 0;
    setState(Hover);
    sendAction();
}

void NRUIButton::mouseDragged(const uip::Event& event) {
    // Shows the button pressed again when a drag comes back after mouseExited has set it to
    // Normal; in other states a drag changes nothing.
    if (isEnabled() && m_state == Normal && bounds().contains(event.location)) setState(Active);
}

void NRUIButton::mouseEntered(const uip::Event&) {
    setCursor(Qt::ArrowCursor);
    if (isEnabled()) setState(Hover);
}

void NRUIButton::mouseExited(const uip::Event&) {
    if (isEnabled()) setState(Normal);
}
