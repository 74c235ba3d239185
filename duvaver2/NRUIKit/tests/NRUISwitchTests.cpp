/*
 * Drives an on/off switch with simulated mouse input and manual time steps, and checks its handle,
 * word, colours and action count. The switch keeps two things that these tests tell apart: the on
 * state, which picks the word, and the animation value, which runs from 0 at the left to 1 at the
 * right and places handle and text. Mouse input can change both and sends an action on an enabled
 * switch, while setting the state from code sends none.
 */
#include "duvaver2/NRUIKit/Views/NRUISwitch/NRUISwitch.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"

#include <memory>

namespace {

class NRUISwitchTest : public ControlTest {
protected:
    std::unique_ptr<NRUISwitch> control{uip::View::create<NRUISwitch>(QRectF(0, 0, 90, 24))};
    // Declared after the control because it is built from it.
    ActionCounter actions{*control};
};

} // namespace

TEST_F(NRUISwitchTest, HandleAndTextSpaceAtNinetyByTwentyFour) {
    EXPECT_EQ(control->handleSize(), QSizeF(50, 22));
    EXPECT_EQ(control->handleRect(), QRectF(1, 1, 50, 22));
    // The free width beside the handle (90 - 50 - 3), so "Off" stays inside the frame.
    EXPECT_EQ(control->textSpace(), QRectF(52, 1, 37, 22));
    EXPECT_EQ(control->onOffString(), "Off");
    control->setAnimationValue(1);
    // The right end is 90 - 1 - 50 = 39, so the handle travels 38 points from its start at 1.
    EXPECT_EQ(control->handleRect(), QRectF(39, 1, 50, 22));
    EXPECT_EQ(control->textSpace(), QRectF(2, 1, 37, 22));
    for (double value : {0.0, 1.0}) {
        control->setAnimationValue(value);
        const QRectF text = control->textSpace(), handle = control->handleRect();
        EXPECT_LE(text.right(), control->bounds().width() - 1);
        EXPECT_FALSE(text.intersects(handle)) << value;
    }
}

TEST_F(NRUISwitchTest, ClickTogglesSlidesTheHandleAndSendsOneAction) {
    mouse::click(*control, {70, 12});
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(control->onOffString(), "On");
    // Half of a 0.15 s slide; the next step passes its end.
    advance(0.075);
    EXPECT_NEAR(control->animationValue(), 0.5, 0.05);
    advance(0.08);
    EXPECT_EQ(control->animationValue(), 1);
    EXPECT_EQ(actions.sent(), 1);
    mouse::click(*control, {70, 12});
    advance(0.2);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(control->animationValue(), 0);
    EXPECT_EQ(actions.sent(), 2);
}

TEST_F(NRUISwitchTest, DraggingTheHandlePastTheMiddleTurnsItOnAtOnce) {
    mouse::press(*control, {20, 12});
    mouse::drag(*control, {30, 12});
    EXPECT_FALSE(control->isOn());
    // The value is the pointer's place across the whole width, 54 / 90 = 0.6, with no offset for
    // where the handle was grabbed. The drag to 30 gave 0.33, still on the off side of 0.5.
    mouse::drag(*control, {54, 12});
    EXPECT_TRUE(control->isOn()) << "on while still held";
    EXPECT_DOUBLE_EQ(control->animationValue(), 0.6) << "the handle follows the pointer";
    mouse::release(*control, {54, 12});
    EXPECT_TRUE(control->isOn());
    advance(0.2);
    EXPECT_EQ(control->animationValue(), 1);
    EXPECT_EQ(actions.sent(), 1);
}

TEST_F(NRUISwitchTest, ShortDragThatStaysOnItsSideKeepsTheStateAndStillSendsTheAction) {
    mouse::press(*control, {20, 12});
    mouse::drag(*control, {25, 12});
    // The drag ended at 25 / 90 = 0.28, so the handle slides back to 0 after the release.
    mouse::release(*control, {25, 12});
    advance(0.2);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(control->animationValue(), 0);
    EXPECT_EQ(actions.sent(), 1);
}

TEST_F(NRUISwitchTest, PressBesideTheHandleNeverMovesItAndTogglesUnlessTheDragCrossedIt) {
    // Off: the handle covers x 1..51, the press lands on the free part.
    mouse::press(*control, {80, 12});
    mouse::drag(*control, {60, 12});
    EXPECT_EQ(control->animationValue(), 0);
    mouse::release(*control, {60, 12});
    EXPECT_TRUE(control->isOn());
    advance(0.2);

    // On: the handle covers 39..89; the drag from the free part passes over it.
    mouse::press(*control, {10, 12});
    // The press was beside the handle, so the value stays at 1. Reaching the handle at 50 cancels
    // the toggle on release, yet an action is still sent, the second in this test.
    mouse::drag(*control, {50, 12});
    EXPECT_EQ(control->animationValue(), 1);
    mouse::release(*control, {50, 12});
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(actions.sent(), 2);
}

TEST_F(NRUISwitchTest, DisabledSwitchIgnoresTheMouseAndUsesTheDisabledColours) {
    control->setIsDisabled(true);
    mouse::click(*control, {20, 12});
    mouse::press(*control, {20, 12});
    mouse::drag(*control, {80, 12});
    mouse::release(*control, {80, 12});
    advance(0.2);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(control->animationValue(), 0);
    EXPECT_EQ(actions.sent(), 0);
    EXPECT_EQ(control->textColor(), control->colorForKey(kNRUITextColorDisabled));
    EXPECT_NE(control->colorForKey(kNRUIFillColorDisabled), control->colorForKey(kNRUIFillColorNormal));
}

TEST_F(NRUISwitchTest, SetIsOnChangesOnlyTheWordWhileAnimateToOnMovesTheHandle) {
    control->setIsOn(true);
    advance(0.2);
    EXPECT_EQ(control->onOffString(), "On");
    EXPECT_EQ(control->animationValue(), 0);
    // The switch is already on here, so the call changes just the handle's place.
    control->animateToOn(true);
    advance(0.2);
    EXPECT_EQ(control->animationValue(), 1);
    // The word takes the active colour as the handle reaches the on side.
    EXPECT_EQ(control->textColor(), control->colorForKey(kNRUITextColorActive));
    EXPECT_EQ(actions.sent(), 0);
}
