/*
 * Translates Qt's mouse, wheel, gesture and key events into one plain Event value. Each converter
 * starts from a default Event and fills in the fields its kind uses, so the others keep their
 * defaults. Positions go through toYUp and modifiers through modifierFlagsFromQt, which keeps both
 * conventions the same for every kind that carries them.
 */
#include "platform/ui/Event.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

#include <bit>

namespace uip {

bool hasExactlyOneModifier(ModifierFlags flags) {
    // Shift with the keypad flag leaves one bit and passes; the keypad flag alone leaves none and
    // fails.
    return std::popcount(flags & ~uint32_t(NumericPadKeyMask)) == 1;
}

bool Event::isSecondaryClick() const {
    switch (type) {
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
        return true;
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
        // Control counts only for a left press or release; drags of either button fall to the
        // default.
        return modifierFlags & ControlKeyMask;
    default:
        return false;
    }
}

ModifierFlags modifierFlagsFromQt(Qt::KeyboardModifiers modifiers) {
    ModifierFlags flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= ShiftKeyMask;
    // Meta feeds the Control flag and Qt's Control feeds Command. isSecondaryClick() relies on
    // this, so Ctrl with a left click is not a secondary click.
    if (modifiers & Qt::MetaModifier) flags |= ControlKeyMask;
    if (modifiers & Qt::AltModifier) flags |= AlternateKeyMask;
    if (modifiers & Qt::ControlModifier) flags |= CommandKeyMask;
    if (modifiers & Qt::KeypadModifier) flags |= NumericPadKeyMask;
    return flags;
}

QPointF toYUp(const QWidget& view, const QPointF& qtPoint) {
    // Uses the view's height at the time of the call: in a view 100 high, Qt's y = 30 becomes 70.
    return {qtPoint.x(), view.height() - qtPoint.y()};
}

Event mouseEventFromQt(const QWidget& view, const QMouseEvent& event, EventType type) {
    Event result;
    result.type = type;
    result.location = toYUp(view, event.position());
    result.screenLocation = event.globalPosition();
    result.modifierFlags = modifierFlagsFromQt(event.modifiers());
    const bool pressOrRelease = type == EventType::LeftMouseDown || type == EventType::LeftMouseUp ||
                                type == EventType::RightMouseDown || type == EventType::RightMouseUp;
    // Qt sends a double-click event in place of the second press, so that press counts 2, while
    // its release counts 1 again. Moves and drags keep 0.
    if (pressOrRelease) result.clickCount = event.type() == QEvent::MouseButtonDblClick ? 2 : 1;
    return result;
}

Event scrollEventFromQt(const QWidget& view, const QWheelEvent& event) {
    Event result;
    result.type = EventType::ScrollWheel;
    result.location = toYUp(view, event.position());
    result.modifierFlags = modifierFlagsFromQt(event.modifiers());
    // Pixel deltas are taken as points unchanged when the device reports them; otherwise the wheel
    // angle is used.
    if (!event.pixelDelta().isNull()) {
        result.hasPreciseScrollingDeltas = true;
        result.scrollingDeltaX = event.pixelDelta().x();
        result.scrollingDeltaY = event.pixelDelta().y();
    } else {
        // angleDelta counts eighths of a degree; one notch is 15 degrees.
        result.scrollingDeltaX = event.angleDelta().x() / 120.0 * kPointsPerWheelNotch;
        // A full notch is 120 units and gives 10 points; a half step of 60 gives 5.
        result.scrollingDeltaY = event.angleDelta().y() / 120.0 * kPointsPerWheelNotch;
    }
    switch (event.phase()) {
    case Qt::ScrollBegin:
        result.phase = ScrollPhase::Began;
        break;
    case Qt::ScrollUpdate:
    // Momentum after the fingers lift is reported as Changed, like the scroll itself.
    case Qt::ScrollMomentum:
        result.phase = ScrollPhase::Changed;
        break;
    case Qt::ScrollEnd:
        result.phase = ScrollPhase::Ended;
        break;
    case Qt::NoScrollPhase:
        break;
    }
    return result;
}

Event gestureEventFromQt(const QWidget& view, const QNativeGestureEvent& event) {
    Event result;
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        result.type = EventType::BeginGesture;
        break;
    case Qt::EndNativeGesture:
        result.type = EventType::EndGesture;
        break;
    // Any gesture other than begin and end is read as a zoom step, so callers must pass no
    // rotations or swipes, whose value would become a scale change.
    default:
        result.type = EventType::Magnify;
        result.magnification = event.value();
        break;
    }
    result.location = toYUp(view, event.position());
    result.screenLocation = event.globalPosition();
    result.modifierFlags = modifierFlagsFromQt(event.modifiers());
    return result;
}

Event keyEventFromQt(const QKeyEvent& event) {
    Event result;
    // Anything but a release becomes KeyDown, so the caller must pass only key events.
    result.type = event.type() == QEvent::KeyRelease ? EventType::KeyUp : EventType::KeyDown;
    result.modifierFlags = modifierFlagsFromQt(event.modifiers());
    result.keyCode = event.key();
    result.characters = event.text();
    result.isARepeat = event.isAutoRepeat();
    return result;
}

} // namespace uip
