/*
 * Turns pointer and wheel input into a position from 0 to 1 and paints it as a track, a fill and a
 * handle. Mouse handlers hit-test against the handle area that the last drawing left behind, map
 * the point to a value and either set it at once or let it slide there. State changes run a second
 * animation, which fades the handle from the colour it had to the new state's colour. Title, fill
 * and handle are painted on the canvas, while the value text lives in a layer of its own whose
 * changes are animated.
 */
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Path.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Transaction.h"

#include <QEvent>

#include <cmath>

namespace {

constexpr double kTrackThickness = 5;
constexpr double kTrackInset = 7.5;
constexpr double kTrackRadius = 2.5;
constexpr double kHandleSize = 15;
// The handle's centre at value 0: its box starts 1 point in and half of 15 is 7.5, which makes
// 8.5.
constexpr float kHandleTravelMargin = 8.5f;
constexpr const char* kFloatValueKey = "floatValue";

} // namespace

NRUISlider::NRUISlider(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_font(NRUIDefaultFontWithSize(NRUIDefaultFontSize() - 2)) {
    initTrackingArea();
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(-1), kNRUIStrokeColorNormal);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0).withAlphaComponent(0.75f),
                   kNRUIFillColorNormal);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-1), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(0), kNRUIHandleColorNormal);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(1), kNRUIHandleColorHover);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIHandleColorActive);
    setColorForKey(NRUIColor::uiControlNormalColorWithLevel(-2), kNRUIHandleColorDisabled);
    const uip::Color text = NRUIColor::uiLabelFontColorWithLevel(0);
    for (const char* key : {kNRUITextColorNormal, kNRUITextColorActive, kNRUITextColorHover})
        setColorForKey(text, key);
    setColorForKey(text.blended(0.5f, NRUIColor::uiBackgroundColorWithLevel(0)), kNRUITextColorDisabled);
    m_nonMutableColors << kNRUIHandleColorNormal << kNRUIHandleColorHover << kNRUIHandleColorActive
                       << kNRUIHandleColorDisabled;
    // Until the first state change the old and current states are equal, and
    // handleColorWithAnimationValue then returns this colour as it is. It has to be read after the
    // handle colours are set above.
    m_oldHandleColor = colorForKey(kNRUIHandleColorNormal);
    // Sets the orientation and the click area for the initial frame, without waiting for a resize.
    frameDidChange();
}

void NRUISlider::frameDidChange() {
    NRUIView::frameDidChange();
    // A square frame counts as horizontal. The click area below is the whole view, so a press
    // beside the thin track still moves the handle.
    m_isHorizontal = frame().width() >= frame().height();
    m_sliderArea = bounds();
}

// Window activation changes repaint the slider, as the main window's controls look active.
bool NRUISlider::event(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) setNeedsDisplay();
    return NRUIView::event(event);
}

// Stops a running slide first, as its next step would otherwise overwrite the value given here.
void NRUISlider::setFloatValue(float value) {
    uip::Animator::shared().cancel(static_cast<const QObject*>(this), kFloatValueKey);
    setFloatValueAtOnce(value);
}

// The setter for the animation's own steps: going through setFloatValue would cancel the slide
// from inside its first step.
void NRUISlider::setFloatValueAtOnce(float value) {
    m_floatValue = value;
    setNeedsDisplay();
}

// Until the slide ends, floatValue() returns the step last applied and not the target.
void NRUISlider::animateFloatValue(float value) {
    if (!m_animates) return setFloatValue(value);
    animateValue(kFloatValueKey, m_floatValue, value, m_slideDuration,
                 [this](double step) { setFloatValueAtOnce(static_cast<float>(step)); });
}

float NRUISlider::transformedValue() const {
    // Works on a copy taken under the lock and calls it after the lock is released, so a
    // transformer may itself use the slider's accessors without blocking on m_blockMutex.
    const ValueTransformer transformer = valueTransformer();
    return transformer ? transformer(floatValue()) : floatValue();
}

NRUISlider::ValueTransformer NRUISlider::valueTransformer() const {
    std::lock_guard lock(m_blockMutex);
    return m_valueTransformer;
}

void NRUISlider::setValueTransformer(ValueTransformer transformer) {
    std::lock_guard lock(m_blockMutex);
    m_valueTransformer = std::move(transformer);
}

NRUISlider::ValueTitleFormatter NRUISlider::valueTitleFormatter() const {
    std::lock_guard lock(m_blockMutex);
    return m_valueTitleFormatter;
}

void NRUISlider::setValueTitleFormatter(ValueTitleFormatter formatter) {
    std::lock_guard lock(m_blockMutex);
    m_valueTitleFormatter = std::move(formatter);
}

void NRUISlider::setTitle(const QString& title) {
    m_title = title;
    updateStrings();
}

void NRUISlider::setBrightness(int64_t level) {
    NRUIView::setBrightness(level);
    updateStrings();
}

void NRUISlider::updateStrings() {
    if (m_title.isEmpty() || !m_showsTitle) return;
    // The colour is built into the string, so a brightness change has to make a new string; a
    // repaint alone would keep the old colour.
    m_titleString.emplace(m_title, m_font, colorForKey(kNRUITextColorNormal));
}

// The layer is made once and kept; hiding only detaches it. drawValue uses it unchecked whenever
// m_showsValue is set, so the flag should be turned on nowhere but here.
void NRUISlider::setShowsValue(bool shows) {
    m_showsValue = shows;
    if (shows) {
        if (!m_valueTextLayer) m_valueTextLayer = std::make_shared<uip::TextLayer>();
        m_valueTextLayer->setFont(NRUIDefaultFontWithSize(NRUIDefaultFontSize()));
        m_valueTextLayer->setAlignmentMode(uip::TextLayer::Alignment::Right);
        // Repeated calls with true must not add the layer a second time.
        if (!m_valueTextLayer->superlayer()) layer().addSublayer(m_valueTextLayer);
    } else if (m_valueTextLayer) {
        m_valueTextLayer->removeFromSuperlayer();
    }
    setNeedsDisplay();
}

void NRUISlider::setState(uint64_t state) {
    if (state == m_state) return;
    // Taken before the states change, because the colour depends on both of them and on the
    // animation value. A fade that is interrupted halfway thus goes on from the mixed colour on
    // screen.
    m_oldHandleColor = handleColorWithAnimationValue(m_animationValue);
    m_oldSliderState = m_state;
    m_state = state;
    // Reads the states just stored, so it cannot move above them. Normal to hover runs from 0 to 1
    // in 0.25 s; hover to normal runs from 1 to 0 in 0.4 s.
    const bool in = doesAnimateIn();
    const double target = in ? 1 : 0;
    if (m_animates) {
        // Puts the value at the start of the fade at once, so that a repaint before the first step
        // still shows the old colour.
        m_animationValue = in ? 0 : 1;
        animateValue("animationValue", m_animationValue, target,
                     in ? m_animateInDuration : m_animateOutDuration,
                     [this](double step) { setAnimationValue(step); });
    } else {
        setAnimationValue(target);
    }
    setNeedsDisplay();
}

void NRUISlider::setAnimationValue(double value) {
    m_animationValue = value;
    setNeedsDisplay();
}

bool NRUISlider::doesAnimateIn() const {
    // Leaving normal or becoming active counts as "in"; the rest, such as active to hover, counts
    // as "out".
    return m_oldSliderState == kStateNormal || m_state == kStateActive;
}

uip::Color NRUISlider::handleColorWithAnimationValue(double t) const {
    if (m_state == m_oldSliderState) return m_oldHandleColor;
    const char* key = m_state == kStateDisabled ? kNRUIHandleColorDisabled
                      : m_state == kStateHover  ? kNRUIHandleColorHover
                      : m_state == kStateActive ? kNRUIHandleColorActive
                                                : kNRUIHandleColorNormal;
    const uip::Color stateColor = colorForKey(key);
    const auto fraction = static_cast<float>(t);
    // The two directions mirror each other, as the value rises on the way in and falls on the way
    // out. Both start from the old colour and finish on the state's colour, at 1 and at 0
    // respectively.
    return doesAnimateIn() ? m_oldHandleColor.blended(fraction, stateColor)
                           : stateColor.blended(fraction, m_oldHandleColor);
}

// Maps the part of the length between the two margins to 0..1 and clamps what lies outside. With a
// width of 117, x = 58.5 gives (58.5 - 8.5) / (117 - 17) = 0.5. The length must be more than 17
// points, or the divisor is not positive.
float NRUISlider::floatValueForPoint(const QPointF& point) const {
    const QRectF b = bounds();
    const float value = m_isHorizontal ? (static_cast<float>(point.x()) - kHandleTravelMargin) /
                                             (static_cast<float>(b.width()) - 2 * kHandleTravelMargin)
                                       : (static_cast<float>(point.y()) - kHandleTravelMargin) /
                                             (static_cast<float>(b.height()) - 2 * kHandleTravelMargin);
    return static_cast<float>(NRUIClamf(value, 0, 1));
}

QRectF NRUISlider::trackRect() const {
    const QRectF b = bounds();
    if (m_isHorizontal)
        return {b.x() + kTrackInset, b.y() + (b.height() - kTrackThickness) / 2, b.width() - 2 * kTrackInset,
                kTrackThickness};
    return {b.x() + (b.width() - kTrackThickness) / 2, b.y() + kTrackInset, kTrackThickness,
            b.height() - 2 * kTrackInset};
}

// The 16 is the handle's 15 points plus the 1-point start. In a width of 116 the box begins at 1
// for value 0, at 51 for 0.5 and at 101 for 1, where it ends exactly on the edge.
QRectF NRUISlider::handleBox() const {
    const QRectF b = bounds();
    const double v = m_floatValue;
    if (m_isHorizontal)
        return {(b.width() - 16) * v + 1, (b.height() - kHandleSize) / 2, kHandleSize, kHandleSize};
    return {(b.width() - kHandleSize) / 2, (b.height() - 16) * v + 1, kHandleSize, kHandleSize};
}

uip::Path NRUISlider::bezierPathForKey(const QString& key) const {
    if (key == kNRUIBezelPath)
        return uip::Path::roundedRect(centerScanRect(trackRect()), kTrackRadius, kTrackRadius);
    if (key == kNRUIFillPath) {
        QRectF fill = trackRect().adjusted(1, 1, -1, -1);
        // A gradient covers the full track whatever the value is; a plain colour stops at the
        // value. The 1-point inset leaves the bezel visible as a rim.
        if (!m_fillGradient) {
            if (m_isHorizontal)
                fill.setWidth(fill.width() * m_floatValue);
            else
                fill.setHeight(fill.height() * m_floatValue);
        }
        return uip::Path::roundedRect(centerScanRect(fill), kTrackRadius, kTrackRadius);
    }
    // Insets from the handle's box; -1 marks a key that is not a handle path and goes to the base
    // class.
    const double inset = key == kNRUIHandleStrokePath  ? 0
                         : key == kNRUIHandlePath      ? 1
                         : key == kNRUIHandleInsetPath ? 4
                                                       : -1;
    if (inset < 0) return NRUIView::bezierPathForKey(key);
    // Building any handle path also moves the hit area used by the mouse handlers, so the path
    // requested last decides it. After a normal draw that is the box inset by 1, or by 4 when a
    // gradient is set. Before the first draw it is empty.
    m_handleArea = centerScanRect(NRUIInsetRect(handleBox(), inset));
    return uip::Path::oval(m_handleArea);
}

// The order matters twice: the title leaves its line position for the value text, and the handle
// comes last to lie on top of the track and its fill.
void NRUISlider::drawContent(uip::Canvas& canvas) {
    drawBezel(canvas);
    drawFill(canvas);
    drawTitle(canvas);
    drawValue();
    drawHandle(canvas);
}

void NRUISlider::drawBezel(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIBezelPath), colorForKey(kNRUIStrokeColorNormal));
}

void NRUISlider::drawFill(uip::Canvas& canvas) {
    const uip::Path fill = bezierPathForKey(kNRUIFillPath);
    if (m_fillGradient)
        m_fillGradient->fill(canvas, fill, m_isHorizontal ? 0 : 90);
    else
        canvas.fill(fill, colorForKey(kNRUIFillColorNormal));
}

void NRUISlider::drawTitle(uip::Canvas& canvas) {
    if (!m_showsTitle || !m_isHorizontal || !m_titleString) return;
    const QRectF track = trackRect();
    const QRectF size = NRUIAttributedStringBounds(*m_titleString);
    // Starts where the track's 5-point thickness ends. The position and height are kept for
    // drawValue, which puts its text on the same line.
    const QRectF rect = centerScanRect({track.x() + 3.5, track.y() + 5, size.width(), size.height() + 2});
    m_textYPosition = rect.y();
    m_titleTextHeight = rect.height();
    m_titleString->draw(canvas, rect);
}

void NRUISlider::drawValue() {
    if (!m_showsValue || !m_isHorizontal) return;
    const char* colorKey = m_state == kStateHover      ? kNRUITextColorHover
                           : m_state == kStateActive   ? kNRUITextColorActive
                           : m_state == kStateDisabled ? kNRUITextColorDisabled
                                                       : kNRUITextColorNormal;
    // The text is 2 points larger while the handle is held.
    const double fontSize = NRUIDefaultFontSize() - (m_state == kStateActive ? 0 : 2);
    const ValueTitleFormatter formatter = valueTitleFormatter();
    const QString text = formatter ? formatter(floatValue(), transformedValue())
                                   : QString::asprintf("%.2f", transformedValue());
    // Without a title drawn yet, the value takes the line a title would have.
    double y = m_textYPosition, height = m_titleTextHeight;
    if (height == 0) {
        const QRectF line = centerScanRect({0, trackRect().y() + 5, 0, NRUIHeightForFont(m_font) + 2});
        y = line.y();
        height = line.height();
    }
    const double w = bounds().width();
    uip::ScopedTransaction transaction;
    // The text layer changes over the same time as the handle's fade.
    uip::Transaction::setAnimationDuration(doesAnimateIn() ? m_animateInDuration : m_animateOutDuration);
    m_valueTextLayer->setForegroundColor(colorForKey(colorKey));
    m_valueTextLayer->setFont(NRUIDefaultFontWithSize(static_cast<float>(fontSize)));
    // The right edge stays 10.5 points inside the view: a width of 200 gives a frame from 89.5 to
    // 189.5. The font size term moves the larger text by half of its growth.
    m_valueTextLayer->setFrame(centerScanRect({w / 2 - 10.5, y - 1 + (fontSize - 9) / 2, w / 2, height}));
    m_valueTextLayer->setString(text);
}

void NRUISlider::drawHandle(uip::Canvas& canvas) {
    // The full oval goes first and the handle, inset by 1, covers all but a 1-point rim of it.
    canvas.fill(bezierPathForKey(kNRUIHandleStrokePath), colorForKey(kNRUIStrokeColorNormal));
    canvas.fill(bezierPathForKey(kNRUIHandlePath), handleColorWithAnimationValue(m_animationValue));
    if (!m_fillGradient) return;
    const uip::Path inset = bezierPathForKey(kNRUIHandleInsetPath);
    canvas.fill(inset, m_fillGradient->interpolatedColorAtLocation(m_floatValue));
    canvas.stroke(inset, colorForKey(kNRUIStrokeColorNormal));
}

void NRUISlider::mouseDown(const uip::Event& event) {
    if (!isEnabled()) return;
    const QPointF p = event.location;
    // Remembers where the handle was gripped, so it does not jump to the pointer on the first
    // drag. With the centre at 50 and a press at 53 the offset is -3, and dragging to 63 puts the
    // centre at 60.
    m_clickOffsetFromCenter = m_handleArea.center() - p;
    // Has to be tested before the slider area, which spans the whole view and would turn a grip on
    // the handle into a jump.
    if (m_handleArea.contains(p)) {
        setState(kStateActive);
    } else if (m_sliderArea.contains(p)) {
        // The handle slides to be centred under the pointer, so later drags need no offset.
        m_clickOffsetFromCenter = {};
        setState(kStateActive);
        animateFloatValue(floatValueForPoint(p));
    }
}

void NRUISlider::mouseDragged(const uip::Event& event) {
    if (!isEnabled() || m_state != kStateActive) return;
    const float value = floatValueForPoint(event.location + m_clickOffsetFromCenter);
    // Compared before the value is set, so a drag beyond the end of the track sends no repeated
    // actions.
    const bool changed = value != floatValue();
    setFloatValue(value);
    if (changed && isContinuous()) sendAction();
}

void NRUISlider::mouseUp(const uip::Event& event) {
    if (!isEnabled()) return;
    if (m_state != kStateActive) return setState(kStateNormal);
    // The tests below use the handle's intended centre, not the pointer: releasing just outside
    // the view can still count as inside.
    const QPointF q = event.location + m_clickOffsetFromCenter;
    const bool inHandle = m_handleArea.contains(q);
    const bool inSlider = m_sliderArea.contains(q);
    if (!inHandle && !inSlider) {
        setState(kStateNormal);
        setFloatValue(floatValueForPoint(q));
    } else if (inSlider) {
        animateFloatValue(floatValueForPoint(q));
        setState(kStateHover);
    } else {
        setState(kStateHover);
        setFloatValue(floatValueForPoint(q));
    }
    // A release after a held state sends the action even when the value did not change.
    sendAction();
}

void NRUISlider::mouseMoved(const uip::Event& event) {
    setCursor(Qt::ArrowCursor);
    // Without this return, moving the pointer would take a disabled slider back to hover or
    // normal.
    if (!isEnabled()) return;
    const bool over = m_handleArea.contains(event.location) || m_sliderArea.contains(event.location);
    setState(over ? kStateHover : kStateNormal);
}

void NRUISlider::mouseExited(const uip::Event& /*event*/) {
    // A held handle stays active when the pointer leaves the view, so the drag goes on.
    if (m_state == kStateHover) setState(kStateNormal);
}

void NRUISlider::scrollWheel(const uip::Event& event) {
    if (m_state != kStateHover) return;
    // Scrolling that reports a phase moves a quarter as far. With a width of 200, a vertical delta
    // of 10 changes the value by -0.05 without a phase and by -0.0125 with one.
    const double divisor = bounds().width() * (event.phase != uip::ScrollPhase::None ? 4 : 1);
    const auto dx = static_cast<float>(event.scrollingDeltaX / divisor);
    const auto dy = static_cast<float>(-event.scrollingDeltaY / divisor);
    const float before = floatValue();
    // The axis with the larger movement wins, and a tie goes to the vertical one.
    float value = before + (std::fabs(dx) > std::fabs(dy) ? dx : dy);
    value = value < 0 ? 0 : value > 1 ? 1 : value;
    setFloatValue(value);
    // At either end the clamped value stays the same, and no action is sent.
    if (value != before) sendAction();
}
