/*
 * Checks a colour well in a window: its swatch, its hover animation and its link to the shared
 * colour panel. A click opens the panel with the well's colour and makes the well listen; picks
 * then change its colour and send actions. Listening ends when the well is switched off, the panel
 * closes or another well takes over. Setting a colour in code sends no action.
 */
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIColorWell.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QColorDialog>

#include <memory>

namespace {

class NRUIColorWellTest : public ControlTest {
protected:
    ActiveWindow window;
    NRUIColorWell* well = shownIn<NRUIColorWell>(window, QRectF(10, 10, 48, 24));
    ActionCounter actions{*well};
    uip::ColorPanel& panel = uip::ColorPanel::shared();

    // The panel is shared between tests, so it is closed here; left open, it would carry its state
    // into the next one.
    void TearDown() override {
        panel.close();
        ControlTest::TearDown();
    }
    // The user picking a colour in the panel.
    void pick(const QColor& color) { panel.dialog().setCurrentColor(color); }
    // The panel is a window of its own and may become active on opening; this makes the test's
    // window active again before more mouse input.
    void reactivate() { QApplication::setActiveWindow(&window.window); }
};

} // namespace

TEST_F(NRUIColorWellTest, NewWellShowsAnOpaqueColourInASwatchEightPointsSmaller) {
    EXPECT_EQ(well->color().alpha(), 1);
    ASSERT_NE(well->colorLayer(), nullptr);
    // Inset by 4 on each side: 48 - 8 = 40 and 24 - 8 = 16.
    EXPECT_EQ(well->colorLayer()->frame(), QRectF(4, 4, 40, 16));
    EXPECT_EQ(well->colorLayer()->borderWidth(), 1);
    EXPECT_EQ(well->colorLayer()->backgroundColor(), well->color().NSColor());
}

TEST_F(NRUIColorWellTest, HoverGrowsTheSwatchQuicklyAndLeavingShrinksItSlowly) {
    mouse::enter(*well, {5, 5});
    EXPECT_EQ(well->state(), NRUIColorWell::Hover);
    // colorFrame() gives the end of the growth at once, whereas presentationFrame() below gets
    // there over time.
    EXPECT_EQ(well->colorFrame(), QRectF(3, 3, 42, 18));
    // The float 0.15f widened to double differs from the double 0.15 by more than this comparison
    // allows, so the expected value takes the same route.
    EXPECT_DOUBLE_EQ(well->animationDuration(), static_cast<double>(0.15f));
    well->setNeedsDisplay();
    uitest::display(*well);
    advance(0.16);
    EXPECT_EQ(well->colorLayer()->presentationFrame(), QRectF(3, 3, 42, 18));
    EXPECT_EQ(well->borderColor(), well->colorForKey(kNRUIBackgroundColorHover));

    mouse::leave(*well);
    EXPECT_DOUBLE_EQ(well->animationDuration(), static_cast<double>(0.3f));
    uitest::display(*well);
    advance(0.15);
    // At 0.15, when the hover animation would have ended, the swatch is still on its way; at 0.31
    // it is past the 0.3 duration.
    EXPECT_NE(well->colorLayer()->presentationFrame(), QRectF(4, 4, 40, 16));
    advance(0.16);
    EXPECT_EQ(well->colorLayer()->presentationFrame(), QRectF(4, 4, 40, 16));
}

TEST_F(NRUIColorWellTest, PanelPicksKeepArrivingAfterThePointerHasLeft) {
    // Green differs from each colour picked later, so a pick that did not arrive would show.
    well->setColor(NRUIColor::colorWithRedGreenBlueAndAlpha(0, 1, 0, 1));
    mouse::click(*well, {5, 5});
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(well->isListeningToColorPanel());
    EXPECT_NEAR(panel.color().greenComponent(), 1, 1e-3);
    EXPECT_EQ(actions.sent(), 0) << "presetting the panel is no pick";

    reactivate();
    mouse::leave(*well);
    EXPECT_EQ(well->state(), NRUIColorWell::Normal);
    pick(Qt::red);
    pick(Qt::blue);
    EXPECT_EQ(actions.sent(), 2);
    EXPECT_NEAR(well->color().blue(), 1, 1e-3);
    advance(0.5);
    EXPECT_EQ(well->colorLayer()->presentation().backgroundColor, well->color().NSColor());

    // Switching off ends the listening: yellow is ignored and the well stays blue.
    well->setOn(false);
    pick(Qt::yellow);
    EXPECT_EQ(actions.sent(), 2);
    EXPECT_NEAR(well->color().blue(), 1, 1e-3);
}

TEST_F(NRUIColorWellTest, ClosingThePanelOrOpeningItFromAnotherWellStopsListening) {
    NRUIColorWell* other = shownIn<NRUIColorWell>(window, QRectF(70, 10, 48, 24));
    mouse::click(*well, {5, 5});
    panel.close();
    EXPECT_FALSE(well->isListeningToColorPanel());
    pick(Qt::red);
    // Opened again so that the other well takes over from one that is listening.
    mouse::click(*well, {5, 5});
    reactivate();
    mouse::click(*other, {5, 5});
    EXPECT_FALSE(well->isListeningToColorPanel());
    EXPECT_TRUE(other->isListeningToColorPanel());
    pick(Qt::cyan);
    // The counter watches the first well, so this covers the red picked after closing and the cyan
    // meant for the other well.
    EXPECT_EQ(actions.sent(), 0);
    EXPECT_NEAR(other->color().green(), 1, 1e-3);
}

TEST_F(NRUIColorWellTest, SetColorAndRepeatedStatesStayQuiet) {
    well->setColor(NRUIColor::colorWithRedGreenBlueAndAlpha(1, 0, 0, 1));
    EXPECT_EQ(actions.sent(), 0);
    well->setState(NRUIColorWell::Hover);
    // Lets the first cross-fade finish; a restart by the repeated state would put the value back
    // below 1.
    advance(0.2);
    well->setState(NRUIColorWell::Hover);
    EXPECT_EQ(well->animationValue(), 1) << "no new cross-fade";
}

TEST_F(NRUIColorWellTest, DisabledWellIgnoresTheMouseAndOpensNoPanel) {
    // Closed first, so that the check below speaks for this click.
    panel.close();
    well->setState(NRUIColorWell::Disabled);
    mouse::enter(*well, {5, 5});
    mouse::click(*well, {5, 5});
    EXPECT_EQ(well->state(), NRUIColorWell::Disabled);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(well->isListeningToColorPanel());
}
