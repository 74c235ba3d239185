/*
 * Exercises a segmented button: a bezel slides to the active segment while two highlight layers
 * cross-fade to follow the pointer. Model values such as the active index and layer frames change
 * at once, whereas the presentation values trail behind, so the tests advance the clock before
 * they read those. The last tests cover the disabled state, indexes out of range, deletion during
 * a fade and the toolbar colours.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIMultiButton.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <memory>

namespace {

// Three segments in 300 points, with centres near x 50, 150 and 250, which are the points the
// tests use. The window is declared first because the control is created inside it.
class NRUIMultiButtonTest : public ControlTest {
protected:
    ActiveWindow window;
    NRUIMultiButton* control = shownIn<NRUIMultiButton>(window, QRectF(0, 0, 300, 24));
    ActionCounter actions{*control};
};

} // namespace

TEST_F(NRUIMultiButtonTest, SegmentsShareTheWidthLessTheMargins) {
    // 95.33 wide at 0, 102.33 and 204.67, edges on whole pixels.
    EXPECT_EQ(control->rectForIndex(0), QRectF(0, 0, 95, 24));
    // Each edge is rounded by itself, not the width: 102.33 to 197.67 becomes 102 to 198, so the
    // middle segment is 96 wide and its neighbours 95.
    EXPECT_EQ(control->rectForIndex(1), QRectF(102, 0, 96, 24));
    EXPECT_EQ(control->rectForIndex(2), QRectF(205, 0, 95, 24));
    EXPECT_GT(control->rectForIndex(NRUIMultiButton::kNoHoverIndex).left(), 300);
    ASSERT_EQ(control->textLayers().size(), 3u);
    EXPECT_EQ(control->textLayers()[1]->string(), "Button02");
    EXPECT_EQ(control->sliderBezel()->frame(), control->rectForIndex(0));

    control->setTitles({"A", "B", "C", "D"});
    EXPECT_EQ(control->textLayers().size(), 4u);
    // Three gaps of 7 leave (300 - 21) / 4 = 69.75 points for each of four segments. Going back to
    // two titles must also remove the layers that are no longer used.
    EXPECT_EQ(control->rectForIndex(1).width(), 70);
    control->setTitles({"A", "B"});
    EXPECT_EQ(control->textLayers().size(), 2u);
    EXPECT_EQ(control->layer().sublayers().size(), 5u) << "bezel, two highlights, two titles";
}

// The time grows with the distance: from segment 0 to 2 the bezel needs half a second, so after a
// quarter it is midway, at 205 / 2 = 102.5. From 2 to 1 it needs a quarter, and after an eighth it
// is at (205 + 102) / 2 = 153.5.
TEST_F(NRUIMultiButtonTest, BezelSlidesAQuarterSecondPerSegmentPassed) {
    mouse::click(*control, {250, 12});
    EXPECT_EQ(control->activeIndex(), 2);
    advance(0.25);
    EXPECT_NEAR(control->sliderBezel()->presentationFrame().x(), 102.5, 1);
    advance(0.25);
    EXPECT_EQ(control->sliderBezel()->presentationFrame(), control->rectForIndex(2));

    mouse::click(*control, {150, 12});
    advance(0.125);
    EXPECT_NEAR(control->sliderBezel()->presentationFrame().x(), 153.5, 1);
    advance(0.125);
    EXPECT_EQ(control->sliderBezel()->presentationFrame(), control->rectForIndex(1));

    // The active segment again sends the action and moves nothing.
    mouse::click(*control, {150, 12});
    EXPECT_EQ(control->sliderBezel()->presentationFrame(), control->rectForIndex(1));
    EXPECT_EQ(actions.sent(), 3);
    EXPECT_EQ(actions.lastSender, control);
}

// Layer 1 belongs to the segment under the pointer and layer 2 to the one just left. On a move,
// layer 2 takes over the old place and fades out while layer 1 jumps to the new one and fades in.
// The fade lasts 0.4 seconds, so 0.2 shows both at about half and 0.41 is just past the end.
TEST_F(NRUIMultiButtonTest, HoverHighlightCrossFadesBetweenSegments) {
    mouse::move(*control, {50, 12});
    EXPECT_EQ(control->hoverIndex(), 0);
    advance(0.41);
    EXPECT_EQ(control->hoverLayer1()->presentation().opacity, 1);
    mouse::move(*control, {150, 12});
    EXPECT_EQ(control->hoverIndex(), 1);
    EXPECT_EQ(control->hoverLayer1()->frame(), control->rectForIndex(1));
    EXPECT_EQ(control->hoverLayer2()->frame(), control->rectForIndex(0));
    advance(0.2);
    EXPECT_NEAR(control->hoverLayer1()->presentation().opacity, 0.5, 0.05);
    EXPECT_NEAR(control->hoverLayer2()->presentation().opacity, 0.5, 0.05);
    advance(0.21);
    EXPECT_EQ(control->hoverLayer1()->presentation().opacity, 1);
    EXPECT_EQ(control->hoverLayer2()->presentation().opacity, 0);

    mouse::leave(*control);
    EXPECT_EQ(control->hoverIndex(), NRUIMultiButton::kNoHoverIndex);
    EXPECT_EQ(control->hoverLayer2()->frame(), control->rectForIndex(1)) << "fades out on the last segment";
    EXPECT_EQ(control->textColorForIndex(1), control->colorForKey(kNRUITextColorNormal));
}

// Only the layer under the pointer takes the pressed colour, with alpha 0.15; the other keeps
// 0.25. The release makes segment 1 active while the pointer is still over it, which puts two
// states in competition.
TEST_F(NRUIMultiButtonTest, PressShowsThePressedColourUnderThePointer) {
    mouse::move(*control, {150, 12});
    mouse::press(*control, {150, 12});
    EXPECT_EQ(control->hoverLayer1()->backgroundColor(), control->colorForKey(kNRUIBackgroundColorMouseDown));
    EXPECT_FLOAT_EQ(control->hoverLayer1()->backgroundColor().alphaComponent(), 0.15f);
    EXPECT_FLOAT_EQ(control->hoverLayer2()->backgroundColor().alphaComponent(), 0.25f);
    mouse::release(*control, {150, 12});
    EXPECT_EQ(control->buttonStateForIndex(1), 1u) << "active wins over hover";
}

TEST_F(NRUIMultiButtonTest, DisabledControlGreysEveryTitleAndIgnoresThePointer) {
    control->setEnabled(false);
    uitest::display(*control);
    // The state is 3 for segment 0 as well, although it is the active one: disabled outranks
    // active.
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(control->buttonStateForIndex(i), 3u);
        EXPECT_EQ(control->textColorForIndex(i), control->colorForKey(kNRUITextColorDisabled));
    }
    mouse::move(*control, {150, 12});
    mouse::click(*control, {150, 12});
    EXPECT_EQ(control->hoverIndex(), NRUIMultiButton::kNoHoverIndex);
    EXPECT_EQ(control->activeIndex(), 0);
    EXPECT_EQ(actions.sent(), 0);
}

TEST_F(NRUIMultiButtonTest, ActiveIndexOutsideTheTitlesIsIgnored) {
    // Valid indexes are 0 to 2, so 3 is the first one too high. A refused index must leave the
    // bezel where it was.
    for (int64_t index : {3, -1, 666}) {
        control->setActiveIndex(index);
        EXPECT_EQ(control->activeIndex(), 0) << index;
    }
    EXPECT_EQ(control->sliderBezel()->frame(), control->rectForIndex(0));
    control->setActiveIndex(2);
    EXPECT_EQ(control->activeIndex(), 2);
}

TEST_F(NRUIMultiButtonTest, ControlMayGoWhileItsHighlightsFade) {
    mouse::move(*control, {50, 12});
    mouse::move(*control, {150, 12});
    // The second move has just started a cross-fade. The clock then runs past its end, and
    // anything in the animation that still used the deleted control would fail at that point.
    delete control;
    advance(0.5);
    SUCCEED();
}

TEST_F(NRUIMultiButtonTest, ToolbarVariantTakesTheToolbarColours) {
    // Made without a parent, so the test owns it and the unique pointer deletes it.
    std::unique_ptr<NRUIMultiButton> toolbar(
        uip::View::create<NRUIToolbarMultiButton>(QRectF(0, 0, 300, 24)));
    EXPECT_EQ(toolbar->colorForKey(kNRUIBackgroundColorHover),
              NRUIColor::uiToolbarControlNormalColorWithLevel(0));
    EXPECT_EQ(toolbar->colorForKey(kNRUITextColorActive), NRUIColor::uiControlFontNormalColorWithLevel(0));
    EXPECT_EQ(toolbar->colorForKey(kNRUITextColorDisabled), control->colorForKey(kNRUITextColorDisabled));
}
