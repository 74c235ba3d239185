/*
 * Exercises a button that shows a scaled shape with an icon above a title and animates between its
 * states. A layer's frame() jumps to the new target as soon as the state changes, while
 * presentationFrame() follows the animation, so the tests set a state, step the time with
 * advance() and compare the two. Expected frames come from shapeFrame, which repeats the layout
 * arithmetic for the 80 x 80 button that makeButton returns. Colours are looked up in the palette
 * or under the button's own keys.
 */
#include "duvaver2/NRUIKit/Views/NRUIShapeButton/NRUIShapeButton.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using uip::Color;

namespace {

class NRUIShapeButtonTest : public ButtonTest {
protected:
    // The 80 x 80 frame is built into shapeFrame as well, so the two sizes have to change
    // together.
    static std::unique_ptr<NRUIShapeButton> makeButton() {
        return std::unique_ptr<NRUIShapeButton>(uip::View::create<NRUIShapeButton>(QRectF(0, 0, 80, 80)));
    }
};

// Measured at run time because the line height depends on the fonts installed.
double fontHeight() {
    return NRUIHeightForFont(NRUIDefaultFontWithSize(11));
}

// The shape's frame at factor f in an 80 x 80 button.
QRectF shapeFrame(double f) {
    // One point stays free on each side and the title's line takes the bottom, with y upwards. For
    // a line height of 14 the box is {1, 15, 78, 64}, and a factor of 0.75 gives a shape of 58.5 x
    // 48 centred in it.
    const QRectF box(1, 1 + fontHeight(), 78, 78 - fontHeight());
    return NRUICenterRectInRect(QRectF(0, 0, 78 * f, box.height() * f), box);
}

// Ten points a side make the expected icon size ten times the icon factor: 1.65 gives 16.5.
uip::Image square(const Color& color) {
    return uip::Image::render({10, 10}, 1, [&](uip::Canvas& canvas) {
        canvas.fillRect({0, 0, 10, 10}, color);
    });
}

} // namespace

TEST_F(NRUIShapeButtonTest, NewButtonShowsAnOvalAtThreeQuartersAboveItsTitle) {
    auto button = makeButton();
    EXPECT_EQ(button->title(), "ShapeButton");
    EXPECT_EQ(button->textLayer().string(), "ShapeButton");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->resizesIcon());
    EXPECT_FALSE(button->tintsIcon());
    // The path keeps the full size of the button; scaling shows in the layer's frame, not in the
    // path.
    EXPECT_EQ(button->shape().bounds(), QRectF(0, 0, 80, 80));
    EXPECT_EQ(button->pathLayer().frame(), shapeFrame(0.75));
    EXPECT_EQ(button->textLayer().frame(), QRectF(1, 1, 78, fontHeight()));
    const Color text = NRUIColor::uiControlFontNormalColorWithLevel(0);
    EXPECT_EQ(button->colorForKey(kNRUITextColorHover), NRUIColor::uiControlFontNormalColorWithLevel(1));
    EXPECT_EQ(button->colorForKey(kNRUITextColorActive), NRUIColor::uiControlFontActiveColorWithLevel(0));
    // The disabled colour is the normal one blended halfway into the background, hence a tolerance
    // for float rounding.
    expectNear(button->colorForKey(kNRUITextColorDisabled),
               text.blended(0.5f, NRUIColor::uiBackgroundColorWithLevel(0)), 1e-3);
    EXPECT_EQ(button->shownTextColor(), text);

    const QImage image = uitest::display(*button);
    uitest::saveSnapshot(image, "shapebutton-new");
    // Oval's centre in the bezel colour, its box's corner left white.
    const QPointF centre = shapeFrame(0.75).center();
    const QColor fill = uitest::pixelYUp(image, int(centre.x()), int(centre.y()));
    EXPECT_NEAR(fill.red(), NRUIColor::uiControlNormalColorWithLevel(0).toQColor().red(), 2);
    EXPECT_TRUE(uitest::isWhite(
        uitest::pixelYUp(image, int(shapeFrame(0.75).x()) + 1, int(shapeFrame(0.75).y()) + 1)));
}

// For each change: the shape's and the icon's factors, and how long the shape takes.
TEST_F(NRUIShapeButtonTest, EveryStateHasItsShapeAndIconSizeAndDuration) {
    // State 0 is at rest, 1 active, 2 hovered and 3 disabled. The duration depends on where a
    // change starts as well as where it ends: state 2 takes 0.1 from 0 but 0.25 from 1. A switch
    // that is on adds 0.1 to the shape and 0.35 to the icon. The f suffixes matter, since 0.85f
    // widened to double is not 0.85 and the frames are compared without a tolerance.
    const struct {
        uint64_t from, to;
        bool switchOn;
        double shape, icon, duration;
    } cases[] = {
        {0, 2, false, 0.85f, 1.15f, 0.1f}, {2, 1, false, 1.0, 1.65f, 0.1f},
        {1, 2, false, 0.85f, 1.15f, 0.25}, {2, 0, false, 0.75, 1.0, 0.25},
        {1, 0, false, 0.75, 1.0, 0.25},    {0, 3, false, 0.75, 1.0, 0.1f},
        {3, 0, false, 0.75, 1.0, 0.1f},    {2, 0, true, 0.75 + 0.1f, 1.0 + 0.35f, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << (c.switchOn ? " on" : ""));
        auto button = makeButton();
        button->setIcon(square(Color::rgb(1, 0, 0)));
        button->setIsSwitch(c.switchOn);
        button->setOn(c.switchOn);
        // State 1 is entered by way of 2, as when a pointer moves onto the button before pressing.
        if (c.from == 1) button->setState(2);
        button->setState(c.from);
        // Lets the animations started by the setup run out; the longest, an icon's, takes 0.25 *
        // 1.65, about 0.41.
        advance(1);
        const QRectF shapeBefore = button->pathLayer().frame(), iconBefore = button->iconLayer().frame();
        button->setState(c.to);
        EXPECT_NEAR(button->shapeFactorForCurrentState(), c.shape, 1e-6);
        EXPECT_NEAR(button->iconFactorForCurrentState(), c.icon, 1e-6);
        EXPECT_NEAR(button->layoutDurationForCurrentState(), c.duration, 1e-6);
        const QRectF shape = shapeFrame(c.shape);
        EXPECT_EQ(button->pathLayer().frame(), shape);
        advance(c.duration - 0.01);
        // From 0 to 3 neither factor changes, so there is no movement to catch before the end and
        // this check would fail.
        if (shape != shapeBefore) {
            EXPECT_NE(button->pathLayer().presentationFrame(), shape);
        }
        advance(0.01);
        EXPECT_EQ(button->pathLayer().presentationFrame(), shape);
        // The icon takes 1.65 times as long.
        const QRectF icon = NRUICenterRectInRect(QRectF(0, 0, 10 * c.icon, 10 * c.icon), shape);
        EXPECT_EQ(button->iconLayer().frame(), icon);
        // The shape's duration has already passed, so 0.65 of it is left for the icon. At 0.25 the
        // shape ends at 0.25 and the icon at about 0.41, another 0.16 later.
        advance(c.duration * 0.65f - 0.01);
        if (icon != iconBefore) {
            EXPECT_NE(button->iconLayer().presentationFrame(), icon);
        }
        advance(0.01);
        EXPECT_EQ(button->iconLayer().presentationFrame(), icon);
        uitest::saveSnapshot(
            uitest::display(*button),
            QStringLiteral("shapebutton-%1-to-%2%3").arg(c.from).arg(c.to).arg(c.switchOn ? "-on" : ""));
    }
}

TEST_F(NRUIShapeButtonTest, TitleColourFadesToTheStatesColourOverItsDuration) {
    // The title has durations of its own: fading to the hover colour takes 0.5, while the shape is
    // done after 0.1.
    const struct {
        uint64_t to;
        const char* key;
        double duration;
    } cases[] = {
        {2, kNRUITextColorHover, 0.5}, {1, kNRUITextColorActive, 0.2}, {3, kNRUITextColorDisabled, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto button = makeButton();
        const Color from = button->shownTextColor(), to = button->colorForKey(c.key);
        button->setState(c.to);
        advance(c.duration / 2);
        // At half time the colour is an even mix of both ends; at the full time it must equal the
        // target exactly.
        expectNear(button->shownTextColor(), from.blended(0.5f, to), 1e-3);
        advance(c.duration / 2);
        EXPECT_EQ(button->shownTextColor(), to);
    }
}

TEST_F(NRUIShapeButtonTest, PressOnTheShapeSendsTheActionAtOnceAndFlipsASwitch) {
    Recorder recorder{"pushed:"};
    auto button = makeButton();
    button->setTarget(&recorder);
    button->setAction("pushed:");
    button->setIsSwitch(true);
    const QPointF centre = shapeFrame(0.75).center();

    // A press in the view's corner, outside the shape, does nothing.
    click(*button, {2, 78}, {2, 78});
    // Events are run before the check, so an action sent from a queued event would be noticed too.
    QApplication::processEvents();
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_EQ(button->state(), NRUIShapeButton::Normal);

    click(*button, centre, centre);
    QApplication::processEvents();
    EXPECT_EQ(recorder.received, std::vector<std::string>{"pushed:"});
    EXPECT_TRUE(button->isOn());
    // The pointer is still over the shape after the release, so the button settles in Hover and
    // not in Normal.
    EXPECT_EQ(button->state(), NRUIShapeButton::Hover);
    advance(1);
    uitest::saveSnapshot(uitest::display(*button), "shapebutton-on-hover");

    button->setEnabled(false);
    EXPECT_EQ(button->state(), NRUIShapeButton::Disabled);
    click(*button, centre, centre);
    QApplication::processEvents();
    // Still the one action from before: a disabled button drops the press.
    EXPECT_EQ(recorder.received.size(), 1u);
    advance(1);
    EXPECT_EQ(button->pathLayer().frame(),
              shapeFrame(0.75 + static_cast<double>(0.1f))); // the on switch's 0.1
    uitest::saveSnapshot(uitest::display(*button), "shapebutton-disabled");
    button->setEnabled(true);
    // Enabling goes back to Normal, although the last click was on the shape.
    EXPECT_EQ(button->state(), NRUIShapeButton::Normal);
}

TEST_F(NRUIShapeButtonTest, TintedIconIsDimmedAtRestAndTheTintOtherwise) {
    auto button = makeButton();
    const Color tint = Color::rgb(0, 0.5f, 1);
    // Black, so that any colour found in the icons below must come from the tint.
    button->setIcon(square(Color::rgb(0, 0, 0)));
    button->setTintColor(tint);
    button->setTintsIcon(true);
    const Color rest = tint.blended(0.45f, NRUIColor::uiBackgroundColorWithLevel(0));
    ASSERT_FALSE(button->normalIcon().isNull());
    // The source is 10 x 10, so the active icon is made at twice its size.
    EXPECT_EQ(button->activeIcon().size(), QSizeF(20, 20));
    // Pixels hold eight bits a channel, a step of about 0.004, so 0.01 allows for rounding.
    expectNear(Color::fromQColor(button->normalIcon().qImage().pixelColor(5, 5)), rest, 0.01);
    expectNear(Color::fromQColor(button->activeIcon().qImage().pixelColor(5, 5)), tint, 0.01);
    EXPECT_EQ(button->iconLayer().contents().qImage(), button->normalIcon().qImage());
    button->setState(NRUIShapeButton::Hover);
    // The layer swaps its picture as soon as the state changes, before any time has passed.
    EXPECT_EQ(button->iconLayer().contents().qImage(), button->activeIcon().qImage());
    advance(1);
    uitest::saveSnapshot(uitest::display(*button), "shapebutton-tinted-hover");
}

TEST_F(NRUIShapeButtonTest, NewFrameIsLaidOutOnlyAtTheNextChange) {
    auto button = makeButton();
    const QRectF before = button->pathLayer().frame();
    button->setFrame({0, 0, 120, 120});
    EXPECT_EQ(button->pathLayer().frame(), before);
    // The offset serves here as the change that triggers a layout, which then picks up the 120 x
    // 120 frame.
    button->setIconOffset({0, 0});
    EXPECT_NE(button->pathLayer().frame(), before);
}
