/*
 * Checks a push button's colours, fades, clicks and key equivalents. Each state has a fill and a
 * text colour under its own key, and a state change fades from the colours on screen to those of
 * the new state. Most tests compute the shown colour from the animation value after stepping the
 * test clock, without drawing. Others send clicks and key events to the button and record the
 * actions that arrive. A press action arrives at once, while the main action is posted and needs
 * the event queue to run.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Responder.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

using uip::Color;

namespace {

class NRUIButtonTest : public ButtonTest {
protected:
    static std::unique_ptr<NRUIButton> makeButton(const QRectF& frame = {0, 0, 80, 24}) {
        return std::unique_ptr<NRUIButton>(uip::View::create<NRUIButton>(frame));
    }
};

// The array is in the order of the state values: 0 normal, 1 pressed, 2 hover, 3 disabled. The
// state indexes it unchecked, so it has to be below 4; textKey relies on the same order.
const char* fillKey(uint64_t state) {
    const char* keys[] = {kNRUIBackgroundColorNormal, kNRUIBackgroundColorActive, kNRUIBackgroundColorHover,
                          kNRUIBackgroundColorDisabled};
    return keys[state];
}
const char* textKey(uint64_t state) {
    const char* keys[] = {kNRUITextColorNormal, kNRUITextColorActive, kNRUITextColorHover,
                          kNRUITextColorDisabled};
    return keys[state];
}

// Asks for the fill at the point the fade has now reached, so a test can look at any moment of it
// without drawing.
Color shownFill(const NRUIButton& button) {
    return button.fillColorForCurrentStateWithAnimationValue(button.animationValue());
}
Color shownText(const NRUIButton& button) {
    return button.textColorForCurrentStateWithAnimationValue(button.animationValue());
}

// Builds a key press with the text it produces and its modifiers, for passing straight to
// performKeyEquivalent.
uip::Event keyEvent(const QString& characters, uip::ModifierFlags modifiers = 0) {
    uip::Event event;
    event.type = uip::EventType::KeyDown;
    event.characters = characters;
    event.modifierFlags = modifiers;
    return event;
}

} // namespace

TEST_F(NRUIButtonTest, NewButtonIsAnEnabledPushButtonInTheNormalColoursWithAShadowBelow) {
    auto button = makeButton();
    EXPECT_EQ(button->title(), "Click Me");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isSwitch());
    EXPECT_FALSE(button->isOn());
    EXPECT_EQ(button->state(), NRUIButton::Normal);
    EXPECT_EQ(button->cornerRadius(), 4);
    EXPECT_EQ(button->animateInDuration(), 0.25);
    // The duration is stored from a float, and 0.4f widened to double is not equal to the double
    // 0.4, so the exact comparison needs the same cast.
    EXPECT_EQ(button->animateOutDuration(), static_cast<double>(0.4f));
    EXPECT_EQ(shownFill(*button), NRUIColor::uiControlNormalColorWithLevel(0));
    EXPECT_EQ(shownText(*button), NRUIColor::uiControlFontNormalColorWithLevel(0));
    // A new button's hover colour is halfway between levels 0 and 1 of the control colour, not the
    // full level that an owner's colour gets.
    expectNear(button->colorForKey(kNRUIBackgroundColorHover),
               NRUIColor::uiControlNormalColorWithLevel(0).blended(
                   0.5f, NRUIColor::uiControlNormalColorWithLevel(1)));

    const QImage image = viewSnapshot(*button);
    uitest::saveSnapshot(image, "button-new");
    // The bezel's middle shows the normal colour; the row beneath it shows the shadow.
    const QColor bezel = image.pixelColor(2 * 1 + 4, image.height() / 2);
    const QColor expected = NRUIColor::uiControlNormalColorWithLevel(0).toQColor();
    EXPECT_NEAR(bezel.red(), expected.red(), 2);
    EXPECT_NEAR(bezel.green(), expected.green(), 2);
    EXPECT_NE(image.pixelColor(40, image.height() - 1), QColor(Qt::white));
}

// For every change of state: the direction, its duration, and the colours at the start, middle
// and end of the fade.
TEST_F(NRUIButtonTest, EveryStateChangeFadesInOrOutFromTheColourOnScreen) {
    for (uint64_t from = 0; from < 4; ++from) {
        for (uint64_t to = 0; to < 4; ++to) {
            if (from == to) continue;
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            auto button = makeButton();
            button->setState(from);
            // A full second outlasts either duration, so the next change starts from a settled
            // colour.
            advance(1);
            const Color startFill = button->colorForKey(fillKey(from));
            const Color startText = button->colorForKey(textKey(from));
            if (from != 0) expectNear(shownFill(*button), startFill);

            button->setState(to);
            // A change fades in when it leaves Normal or goes to the pressed state, and fades out
            // otherwise. So 2 to 1 takes 0.25 s, while 1 to 2 takes 0.4 s.
            const bool in = from == 0 || to == 1;
            EXPECT_EQ(button->doesAnimateIn(), in);
            const double duration = in ? 0.25 : static_cast<double>(0.4f);
            const Color endFill = button->colorForKey(fillKey(to));
            const Color endText = button->colorForKey(textKey(to));
            expectNear(shownFill(*button), startFill);
            expectNear(shownText(*button), startText);
            // Half the time gives an even mix of start and end colour.
            advance(duration / 2);
            expectNear(shownFill(*button), startFill.blended(0.5f, endFill));
            expectNear(shownText(*button), startText.blended(0.5f, endText));
            // Stops 0.01 s before the end, where the animation must still be running, and then
            // lands on it exactly. For 0.25 s the steps are 0.125, 0.115 and 0.01.
            advance(duration / 2 - 0.01);
            EXPECT_TRUE(uip::Animator::shared().isAnimating(button.get(), "animationValue"));
            advance(0.01);
            EXPECT_FALSE(uip::Animator::shared().isAnimating(button.get(), "animationValue"));
            expectNear(shownFill(*button), endFill);
            expectNear(shownText(*button), endText);
        }
    }
}

TEST_F(NRUIButtonTest, LeavingHalfwayFadesBackFromTheColourThenShown) {
    auto button = makeButton();
    button->setState(NRUIButton::Hover);
    // Half of the 0.25 s fade in. The way back takes 0.4 s, so the 0.2 s below is its middle, and
    // the expected mix starts from the halfway colour and not from full hover.
    advance(0.125);
    const Color halfway = shownFill(*button);
    button->setState(NRUIButton::Normal);
    expectNear(shownFill(*button), halfway);
    advance(0.2);
    expectNear(shownFill(*button), halfway.blended(0.5f, button->colorForKey(kNRUIBackgroundColorNormal)));
}

TEST_F(NRUIButtonTest, AnOnSwitchShowsThePressedColoursInEveryState) {
    auto button = makeButton();
    button->setIsSwitch(true);
    button->setOn(true);
    // A new button is in state 0, so starting with 2 makes each step a real change of state.
    for (uint64_t state : {2, 3, 0, 1}) {
        button->setState(state);
        // 0.1 s is shorter than either fade, so the pressed colours have to hold during a change
        // and not only after it.
        advance(0.1);
        expectNear(shownFill(*button), button->colorForKey(kNRUIBackgroundColorActive));
        expectNear(shownText(*button), button->colorForKey(kNRUITextColorActive));
    }
}

TEST_F(NRUIButtonTest, ClicksSendThePressActionFirstAndTheActionOnlyWhenReleasedInside) {
    Recorder recorder{"pressed:", "clicked:"};
    auto button = makeButton();
    button->setTarget(&recorder);
    button->setAction("clicked:");
    button->setMouseDownAction("pressed:");
    button->setIsSwitch(true);

    // Presses at the first point and releases at the second, both inside the 80 by 24 frame.
    click(*button, {10, 10}, {12, 10});
    EXPECT_EQ(recorder.received, std::vector<std::string>{"pressed:"}); // the release action is posted
    QApplication::processEvents();
    EXPECT_EQ(recorder.received, (std::vector<std::string>{"pressed:", "clicked:"}));
    // The pointer is still over the button after the release, so it goes to Hover and not to
    // Normal.
    EXPECT_EQ(button->state(), NRUIButton::Hover);
    EXPECT_TRUE(button->isOn());
    // Released inside, the switch turned on fades from the pressed colour (it is on) in 0.4 s.
    EXPECT_FALSE(button->doesAnimateIn());

    recorder.received.clear();
    // The release at x 200 is outside the 80-wide button. The press action has already gone out,
    // but the main action is not sent, and the switch keeps the value it had.
    click(*button, {10, 10}, {200, 10});
    QApplication::processEvents();
    EXPECT_EQ(recorder.received, std::vector<std::string>{"pressed:"});
    EXPECT_EQ(button->state(), NRUIButton::Normal);
    EXPECT_TRUE(button->isOn());

    recorder.received.clear();
    button->setEnabled(false);
    // Disabled blocks the press action as well as the main one, and the click leaves the state as
    // it was.
    click(*button, {10, 10}, {12, 10});
    QApplication::processEvents();
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_EQ(button->state(), NRUIButton::Disabled);
}

TEST_F(NRUIButtonTest, KeyEquivalentMatchesCharactersAndModifiersAndDoesNothingWhenDisabled) {
    Recorder recorder{"clicked:"};
    auto button = makeButton();
    button->setTarget(&recorder);
    button->setAction("clicked:");
    // With no key equivalent set, a key must not match, and the event stays free for others.
    EXPECT_FALSE(button->performKeyEquivalent(keyEvent("x")));

    button->setKeyEquivalent("x");
    EXPECT_TRUE(button->performKeyEquivalent(keyEvent("x")));
    // Both the character and the modifiers have to match: "X" with Shift is not "x", and neither
    // is "x" with Command.
    EXPECT_FALSE(button->performKeyEquivalent(keyEvent("X", uip::ShiftKeyMask)));
    EXPECT_FALSE(button->performKeyEquivalent(keyEvent("x", uip::CommandKeyMask)));
    // The keypad flag that arrow keys carry is not a modifier.
    EXPECT_TRUE(button->performKeyEquivalent(keyEvent("x", uip::NumericPadKeyMask)));

    button->setKeyEquivalent("s", uip::CommandKeyMask);
    EXPECT_FALSE(button->performKeyEquivalent(keyEvent("s")));
    EXPECT_TRUE(button->performKeyEquivalent(keyEvent("s", uip::CommandKeyMask)));
    QApplication::processEvents();
    // Three of the events above were accepted: the plain "x", the "x" with the keypad flag and
    // Command-s. Refused ones must not have posted an action.
    EXPECT_EQ(recorder.received.size(), 3u);

    button->setEnabled(false);
    EXPECT_FALSE(button->performKeyEquivalent(keyEvent("s", uip::CommandKeyMask)));
    // A click made from code is held back by the disabled state too, so the count stays at three.
    button->performClick();
    QApplication::processEvents();
    EXPECT_EQ(recorder.received.size(), 3u);
}

TEST_F(NRUIButtonTest, BrightnessKeepsADisabledButtonDisabledAndShowsTheNewLevelAtOnce) {
    auto button = makeButton();
    button->setEnabled(false);
    advance(1);
    // A change of brightness sets the colours again. That must neither enable the button nor start
    // a fade, so the clock is not advanced before the checks.
    button->setBrightness(2);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->state(), NRUIButton::Disabled);
    expectNear(shownFill(*button), button->colorForKey(kNRUIBackgroundColorDisabled));
    EXPECT_FALSE(uip::Animator::shared().isAnimating(button.get(), "animationValue"));

    // A fade under way ends at once at the new level.
    button->setEnabled(true);
    // 0.1 s into the change back to normal, which is too short for it to have finished.
    advance(0.1);
    button->setBrightness(-1);
    expectNear(shownFill(*button), NRUIColor::nsColorWithLevel(button->backgroundColor(), -1));
    // The clock has not moved since the state changed, so the fade to hover has to start from the
    // normal colour at the new level and not from one kept from before.
    button->setState(NRUIButton::Hover);
    expectNear(shownFill(*button), NRUIColor::nsColorWithLevel(button->backgroundColor(), -1));
}

TEST_F(NRUIButtonTest, OwnerColoursMakeHoverLighterAndPressedDarkerAndKeepTheDisabledColour) {
    auto button = makeButton();
    // Read before the owner's colours are set, so that the check below shows they left it alone.
    const Color disabled = button->colorForKey(kNRUIBackgroundColorDisabled);
    const Color c = Color::rgb(0.2f, 0.4f, 0.6f);
    // One colour from the owner yields three: itself for normal, its level 1 for hover and its
    // level -1 for pressed. The shown colour changes at once, as the last two checks read it
    // without advancing the clock.
    button->setBackgroundColor(c);
    button->setTextColor(Color::white(0.9f));
    EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorHover), NRUIColor::nsColorWithLevel(c, 1));
    EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorActive), NRUIColor::nsColorWithLevel(c, -1));
    EXPECT_EQ(button->colorForKey(kNRUITextColorHover), NRUIColor::nsColorWithLevel(Color::white(0.9f), 1));
    EXPECT_EQ(button->colorForKey(kNRUIBackgroundColorDisabled), disabled);
    EXPECT_EQ(shownFill(*button), c);
    EXPECT_EQ(shownText(*button), Color::white(0.9f));
}

TEST_F(NRUIButtonTest, EmptyTitleIsASpaceAndALongTitleIsCutToTheBezel) {
    auto button = makeButton({0, 0, 40, 20});
    button->setTitle("");
    EXPECT_EQ(button->title(), " ");
    // Black text on a white bezel makes a stray glyph show up as a dark pixel.
    button->setBackgroundColor(Color::white(1));
    button->setTextColor(Color::white(0));
    button->setTitle("A very long title that cannot fit");
    const QImage image = viewSnapshot(*button);
    uitest::saveSnapshot(image, "button-long-title");
    // No text in the corner-radius margins at either side (the rounded corners aside).
    for (int y = 5; y < 16; ++y) {
        // The three outermost columns on each side, well within the corner radius of 4. Rows 5 to
        // 15 avoid the rounded corners, which are not filled and would confuse the reading.
        for (int x : {0, 1, 2, image.width() - 3, image.width() - 2, image.width() - 1})
            EXPECT_GT(image.pixelColor(x, y).lightness(), 200) << x << "," << y;
    }
}
