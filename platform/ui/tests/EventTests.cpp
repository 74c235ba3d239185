/*
 * Feeds hand-made Qt key, mouse and wheel events to the converters and checks the Event that comes
 * out. The mouse and wheel converters also take the view, because they need its height to turn
 * Qt's downward y into an upward one. Modifiers are renamed on the way: Qt's Control becomes
 * Command and its Meta becomes Control.
 */
#include "platform/ui/Event.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

using namespace uip;

TEST(Event, ModifiersFollowThePlatformNames) {
    struct Case {
        Qt::KeyboardModifiers qt;
        ModifierFlags flags;
        // The keypad flag does not count as a modifier here: Control with the keypad is still
        // exactly one, and the keypad alone is none.
        bool exactlyOne;
    } cases[] = {
        {Qt::NoModifier, 0, false},
        {Qt::ControlModifier, CommandKeyMask, true},
        {Qt::AltModifier, AlternateKeyMask, true},
        {Qt::MetaModifier, ControlKeyMask, true},
        {Qt::ShiftModifier, ShiftKeyMask, true},
        {Qt::ControlModifier | Qt::KeypadModifier, CommandKeyMask | NumericPadKeyMask, true},
        {Qt::KeypadModifier, NumericPadKeyMask, false},
        {Qt::ControlModifier | Qt::ShiftModifier, CommandKeyMask | ShiftKeyMask, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.qt));
        EXPECT_EQ(modifierFlagsFromQt(c.qt), c.flags);
        EXPECT_EQ(hasExactlyOneModifier(c.flags), c.exactlyOne);
    }
}

TEST(Event, MousePointsAreYUpInTheView) {
    QWidget view;
    view.resize(200, 100);
    // In a view 100 high, 99.5 from the top is 0.5 from the bottom, within the tolerance of 1
    // below.
    const QMouseEvent bottomLeft(QEvent::MouseButtonPress, QPointF(0, 99.5), QPointF(0, 99.5), Qt::LeftButton,
                                 Qt::LeftButton, Qt::NoModifier);
    const Event down = mouseEventFromQt(view, bottomLeft, EventType::LeftMouseDown);
    EXPECT_NEAR(down.location.x(), 0, 1);
    EXPECT_NEAR(down.location.y(), 0, 1);
    EXPECT_EQ(down.clickCount, 1);
    EXPECT_FALSE(down.isSecondaryClick());

    const QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(150, 25), QPointF(150, 25),
                                  Qt::LeftButton, Qt::LeftButton, Qt::MetaModifier);
    const Event second = mouseEventFromQt(view, doubleClick, EventType::LeftMouseDown);
    // The height 100 less 25 gives 75; x is left alone.
    EXPECT_EQ(second.location, QPointF(150, 75));
    EXPECT_EQ(second.clickCount, 2);
    EXPECT_TRUE(second.isSecondaryClick()); // Meta-click is the platform's Control-click

    const QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                            Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(mouseEventFromQt(view, right, EventType::RightMouseDown).isSecondaryClick());
}

TEST(Event, PlainWheelsScrollAFixedDistancePerNotchAndTouchpadsInPixels) {
    QWidget view;
    view.resize(100, 100);
    // Qt reports 120 per wheel notch, so 240 is two notches. The pixel delta is null, which makes
    // this a plain wheel, and the held Shift does not turn the vertical delta into a horizontal
    // one.
    const QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 240), Qt::NoButton,
                            Qt::ShiftModifier, Qt::NoScrollPhase, false);
    const Event plain = scrollEventFromQt(view, notch);
    EXPECT_EQ(plain.scrollingDeltaY, 2 * kPointsPerWheelNotch);
    EXPECT_FALSE(plain.hasPreciseScrollingDeltas);
    EXPECT_EQ(plain.phase, ScrollPhase::None);
    EXPECT_EQ(plain.location, QPointF(10, 90));

    // Both deltas are set here, and the pixel one must win: -3 and 7 come through as they are,
    // with nothing derived from the angles -36 and 84.
    const QWheelEvent pixels(QPointF(10, 10), QPointF(10, 10), QPoint(-3, 7), QPoint(-36, 84), Qt::NoButton,
                             Qt::NoModifier, Qt::ScrollUpdate, false);
    const Event precise = scrollEventFromQt(view, pixels);
    EXPECT_TRUE(precise.hasPreciseScrollingDeltas);
    EXPECT_EQ(precise.scrollingDeltaX, -3);
    EXPECT_EQ(precise.scrollingDeltaY, 7);
    EXPECT_EQ(precise.phase, ScrollPhase::Changed);
}

TEST(Event, KeyDownCarriesKeyTextAndModifiers) {
    // The last argument marks the press as an auto-repeat, which has to arrive as isARepeat.
    const QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "a", true);
    const Event event = keyEventFromQt(key);
    EXPECT_EQ(event.type, EventType::KeyDown);
    EXPECT_EQ(event.keyCode, Qt::Key_A);
    EXPECT_EQ(event.characters, "a");
    EXPECT_TRUE(event.isARepeat);
    EXPECT_EQ(event.modifierFlags, CommandKeyMask | AlternateKeyMask);
}
