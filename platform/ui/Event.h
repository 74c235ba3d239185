// Mouse, scroll and key events as the toolkit's views receive them: points in the receiving
// view's own coordinates with the origin at the bottom left and y growing upwards, the platform's
// modifier names (Command is Ctrl, Option is Alt, Control is Meta), click counts and scroll phases.
// Plain values; made on the main thread from Qt's events.
#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>

class QKeyEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QWheelEvent;
class QWidget;

namespace uip {

enum ModifierFlag : uint32_t {
    ShiftKeyMask = 1u << 0,
    ControlKeyMask = 1u << 1,   // the Meta key
    AlternateKeyMask = 1u << 2, // Alt (the platform's Option)
    CommandKeyMask = 1u << 3,   // Ctrl
    NumericPadKeyMask = 1u << 4,
};
using ModifierFlags = uint32_t;

// True when exactly one of Shift, Control, Option and Command is held; the keypad flag, which
// arrow keys carry, does not count.
bool hasExactlyOneModifier(ModifierFlags flags);

enum class EventType {
    LeftMouseDown,
    LeftMouseUp,
    LeftMouseDragged,
    RightMouseDown,
    RightMouseUp,
    RightMouseDragged,
    MouseMoved,
    MouseEntered,
    MouseExited,
    ScrollWheel,
    // Trackpad gestures: a pinch between its begin and end.
    BeginGesture,
    Magnify,
    EndGesture,
    KeyDown,
    KeyUp,
};

// Where a scroll gesture stands; plain wheels have no phase.
enum class ScrollPhase { None, Began, Changed, Ended };

struct Event {
    EventType type = EventType::MouseMoved;
    QPointF location;       // in the receiving view, y up
    QPointF screenLocation; // mouse events: the pointer on the screen, in Qt's (y-down) screen coordinates
    int clickCount = 0;
    ModifierFlags modifierFlags = 0;

    // Scrolling: points to move (positive y scrolls towards the top of the content).
    double scrollingDeltaX = 0, scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    ScrollPhase phase = ScrollPhase::None;

    // A pinch step: the change of scale, positive when the fingers spread.
    double magnification = 0;

    // Keys: Qt's key code and the typed text.
    int keyCode = 0;
    QString characters;
    bool isARepeat = false;

    // A right click, or a click with the Control (Meta) key, asks for a context menu.
    bool isSecondaryClick() const;
};

// Points one notch of a plain mouse wheel scrolls.
constexpr double kPointsPerWheelNotch = 10.0;

ModifierFlags modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);
// The y-up point in view of a point in its Qt (y-down) coordinates.
QPointF toYUp(const QWidget& view, const QPointF& qtPoint);

Event mouseEventFromQt(const QWidget& view, const QMouseEvent& event, EventType type);
Event scrollEventFromQt(const QWidget& view, const QWheelEvent& event);
// A pinch's begin, zoom step or end (Qt's BeginNativeGesture, ZoomNativeGesture, EndNativeGesture).
Event gestureEventFromQt(const QWidget& view, const QNativeGestureEvent& event);
Event keyEventFromQt(const QKeyEvent& event);

} // namespace uip
