/*
 * An on/off switch whose look follows one animated number. The animation value runs from 0 to 1
 * and sets the handle's place, the free space for the word and the text colour, while the on flag
 * is separate and picks the word. A press on the handle arms dragging, a drag moves the value
 * directly, and the release settles the flag, slides the value to the matching end and sends the
 * action. animateToOn takes the same slide but sends no action.
 */
#include "duvaver2/NRUIKit/Views/NRUISwitch/NRUISwitch.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Animator.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Path.h"

namespace {

constexpr double kFrameRadius = 4;
constexpr double kHandleRadius = 3;
constexpr const char* kAnimationValueKey = "animationValue";

} // namespace

NRUISwitch::NRUISwitch(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_font(NRUIDefaultFontWithSize(NRUIDefaultFontSize())) {
    // Halfway between the handle and background colours. The disabled text starts from the normal
    // text colour and is blended towards this one, so both fade together.
    const uip::Color disabledHandle =
        NRUIColor::uiControlNormalColorWithLevel(1).blended(0.5f, NRUIColor::uiBackgroundColorWithLevel(-1));
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-2), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-1), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(1), kNRUIFillColorNormal);
    setColorForKey(disabledHandle, kNRUIFillColorDisabled);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(0), kNRUITextColorNormal);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUITextColorActive);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(0).blended(0.35f, disabledHandle),
                   kNRUITextColorDisabled);
}

void NRUISwitch::animateToOn(bool on) {
    m_isOn = on;
    slideHandleTo(on ? 1 : 0);
}

void NRUISwitch::slideHandleTo(double value) {
    // The slide starts from the current value, so a handle released or switched back midway
    // continues from where it stands instead of jumping to an end.
    animateValue(kAnimationValueKey, m_animationValue, value, m_animateOutDuration,
                 [this](double step) { setAnimationValue(step); });
}

void NRUISwitch::setAnimationValue(double value) {
    m_animationValue = value;
    setNeedsDisplay();
}

QSizeF NRUISwitch::handleSize() const {
    const QRectF b = bounds();
    // Cut down to whole points: a switch of 50 by 20 gets a handle of 27 by 18, since 50 * 5 / 9
    // is 27.8.
    return {static_cast<double>(static_cast<int64_t>(b.width() * (5.0f / 9.0f))),
            static_cast<double>(static_cast<int64_t>(b.height() - 2))};
}

QPointF NRUISwitch::handlePosition() const {
    // Leaves 1 point free at either end. With a width of 50 and a handle of 27 the travel is 21,
    // so the handle covers 1 to 28 when off and 22 to 49 when on.
    return {1 + m_animationValue * (bounds().width() - handleSize().width() - 2), 1};
}

QRectF NRUISwitch::handleRect() const {
    return {handlePosition(), handleSize()};
}

// The width beside the handle, not the handle's own: "Off" is wider than the free part would be
// at the handle's width and would spill past the frame.
QRectF NRUISwitch::textSpace() const {
    const QSizeF handle = handleSize();
    // Moves against the handle: in the same switch of 50 the space covers 29 to 49 when off and 2
    // to 22 when on.
    return {2 + (1 - m_animationValue) * handle.width(), 1, bounds().width() - handle.width() - 3,
            handle.height()};
}

uip::Color NRUISwitch::textColor() const {
    if (m_isDisabled) return colorForKey(kNRUITextColorDisabled);
    // At 0 this is the normal colour and at 1 the active one, so the text changes colour along
    // with the slide.
    return colorForKey(kNRUITextColorNormal)
        .blended(static_cast<float>(m_animationValue), colorForKey(kNRUITextColorActive));
}

QString NRUISwitch::onOffString() const {
    return m_isOn ? QStringLiteral("On") : QStringLiteral("Off");
}

uip::Path NRUISwitch::bezierPathForKey(const QString& key) const {
    if (key == kNRUIStrokePath) return uip::Path::roundedRect(bounds(), kFrameRadius, kFrameRadius);
    if (key == kNRUIBackgroundPath)
        return uip::Path::roundedRect(NRUIInsetRect(bounds(), 1), kFrameRadius, kFrameRadius);
    if (key == kNRUIHandlePath) return uip::Path::roundedRect(handleRect(), kHandleRadius, kHandleRadius);
    return NRUIView::bezierPathForKey(key);
}

void NRUISwitch::drawContent(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIStrokePath), colorForKey(kNRUIStrokeColorNormal));
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));

    const uip::AttributedString text(onOffString(), m_font, textColor(), Qt::AlignHCenter);
    QRectF textRect = NRUIAttributedStringBounds(text);
    // The extra 10 points give the centred word some slack on both sides of its measured width.
    textRect.setWidth(textRect.width() + 10);
    textRect = centerScanRect(NRUICenterRectInRect(textRect, textSpace())).translated(0, -1);
    text.draw(canvas, textRect);

    // The handle is painted after the word and covers it where the two meet during a slide. Its
    // fill follows its stroke and hides the inner half of the line.
    const uip::Path handle = bezierPathForKey(kNRUIHandlePath);
    canvas.stroke(handle, colorForKey(kNRUIStrokeColorNormal));
    canvas.fill(handle, colorForKey(m_isDisabled ? kNRUIFillColorDisabled : kNRUIFillColorNormal));
}

void NRUISwitch::mouseDown(const uip::Event& event) {
    if (m_isDisabled) return;
    // A press elsewhere changes nothing yet; the release still flips the switch.
    if (handleRect().contains(event.location)) m_handleClicked = true;
}

void NRUISwitch::mouseDragged(const uip::Event& event) {
    if (m_isDisabled) return;
    if (handleRect().contains(event.location)) m_isDragging = true;
    if (!m_handleClicked) return;
    // A slide still running would keep writing its own steps over the dragged value.
    uip::Animator::shared().cancel(static_cast<const QObject*>(this), kAnimationValueKey);
    // The pointer's share of the full width, not of the handle's travel: x = 30 of 50 gives 0.6
    // and turns the switch on, x = 60 is clamped to 1. Exactly 0.5 counts as off.
    m_animationValue = NRUIClamf(event.location.x() / bounds().width(), 0, 1);
    m_isOn = m_animationValue > 0.5;
    setNeedsDisplay();
}

void NRUISwitch::mouseUp(const uip::Event& /*event*/) {
    if (m_isDisabled) return;
    // A click, or a press whose drag never passed over the handle, flips the switch.
    if (!m_isDragging) m_isOn = !m_isOn;
    // After a drag this covers the rest of the way to the nearer end; after a click it is the full
    // slide.
    slideHandleTo(m_isOn ? 1 : 0);
    m_isDragging = false;
    m_handleClicked = false;
    // Sent once the on flag is final, so the target can read the new state while the handle may
    // still be sliding.
    sendAction();
}
