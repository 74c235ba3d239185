// Draws every control of the switch, selector, breadcrumb, picker, palette, answer ball and pie
// chart families in a few states, in the light style the application uses, to PNG files under the
// build folder for a person to look at.
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIBreadCrumb/NRUIBreadCrumb.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIMultiButton.h"
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIBriturationPicker.h"
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUICircularHuePicker.h"
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIColorWell.h"
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIPaletteView.h"
#include "duvaver2/NRUIKit/Views/NRUIMagicEightBall/NRUIMagicEightBall.h"
#include "duvaver2/NRUIKit/Views/NRUIPieChart/NRUIPieChart.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUIXYSlider.h"
#include "duvaver2/NRUIKit/Views/NRUISwitch/NRUISwitch.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QImage>

#include <memory>

namespace {

// Gives the breadcrumb three fixed titles, so the bar has a middle entry for the pointer to rest
// on.
struct Path : NRBreadCrumbDelegate {
    std::optional<QStringList> titlesForView(NRUIBreadCrumb&) override {
        return QStringList{"Sounds", "Field recordings", "Rain"};
    }
};

class NRUIPickersSnapshotTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The style is switched through a static call and so outlives the test; TearDown puts
        // style 0 back so that later tests in the same process don't inherit this one.
        NRUIColor::switchUIStyle(1);
    }
    void TearDown() override {
        NRUIColor::switchUIStyle(0);
        ControlTest::TearDown();
    }

    // Lets every animation end, then draws the window at twice the scale, over the theme's
    // background.
    static QImage snapshot(ActiveWindow& gallery, const QString& name) {
        // One second of test time is meant to outlast the controls' animations, so a picture shows
        // end states and not a frame half-way through.
        advance(1);
        // The image has two pixels per point, so a test that samples it must double its point
        // coordinates: point (10, 176) is read at pixel (20, 352).
        QImage image(gallery.window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(NRUIColor::uiBackgroundColorWithLevel(0).toQColor());
        // With DrawChildren alone the window leaves out its own background, which would otherwise
        // paint over the fill above.
        gallery.window.render(&image, {}, {}, QWidget::DrawChildren);
        uitest::saveSnapshot(image, name);
        return image;
    }
};

} // namespace

TEST_F(NRUIPickersSnapshotTest, SwitchesAndSelectors) {
    ActiveWindow gallery(420, 200);
    shownIn<NRUISwitch>(gallery, {10, 166, 90, 24});
    shownIn<NRUISwitch>(gallery, {110, 166, 90, 24})->animateToOn(true);
    shownIn<NRUISwitch>(gallery, {210, 166, 90, 24})->setIsDisabled(true);
    auto* disabledOn = shownIn<NRUISwitch>(gallery, {310, 166, 90, 24});
    disabledOn->animateToOn(true);
    disabledOn->setIsDisabled(true);

    shownIn<NRUIMultiButton>(gallery, {10, 126, 400, 24});
    auto* chosen = shownIn<NRUIMultiButton>(gallery, {10, 96, 400, 24});
    chosen->setTitles({"Left", "Both", "Right", "Mono"});
    chosen->setActiveIndex(2);
    // With index 2 active and the pointer over index 0, a single row shows an active, a hovered
    // and two plain segments.
    mouse::move(*chosen, chosen->rectForIndex(0).center());
    shownIn<NRUIMultiButton>(gallery, {10, 66, 400, 24})->setEnabled(false);
    shownIn<NRUIToolbarMultiButton>(gallery, {10, 36, 400, 24})->setActiveIndex(1);

    // The test holds its own reference to the delegate until it ends, so the titles can still be
    // asked for while the snapshot is drawn.
    auto owner = std::make_shared<Path>();
    auto* bar = shownIn<NRUIBreadCrumb>(gallery, {10, 6, 400, 24});
    bar->setDelegate(owner);
    bar->setNeedsDisplay();
    // The bar is drawn once with the delegate's titles before textRects is read; entry 1 is then
    // "Field recordings".
    uitest::display(*bar);
    mouse::move(*bar, bar->textRects()[1].center());

    const QImage image = snapshot(gallery, "switches-and-selectors");
    // The first switch starts at x = 10 and spans y = 166 to 190, so this samples its left edge 10
    // points up. The next line samples the second switch, which spans x = 110 to 200, at 20 points
    // from its right end, where the handle rests once it is on.
    EXPECT_FALSE(uitest::isWhite(uitest::pixelYUp(image, 2 * 10, 2 * 176))) << "the switch's frame";
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 2 * 180, 2 * 176))) << "the handle on the right";
}

TEST_F(NRUIPickersSnapshotTest, ColourPickersAndPalette) {
    ActiveWindow gallery(560, 220);
    shownIn<NRUIXYSlider>(gallery, {10, 110, 100, 100});
    auto* picker = shownIn<NRUIBriturationPicker>(gallery, {120, 110, 100, 100});
    picker->setHue(0.6);
    picker->setSaturationValue(0.7);
    picker->setBrightnessValue(0.8);
    auto* pale = shownIn<NRUIBriturationPicker>(gallery, {120, 5, 100, 100});
    pale->setHue(0.08);
    pale->setSaturationValue(0.2);
    pale->setBrightnessValue(0.9);
    shownIn<NRUICircularHuePicker>(gallery, {230, 10, 200, 200})->setHue(0.3);
    shownIn<NRUIColorWell>(gallery, {10, 70, 48, 24})
        ->setColor(NRUIColor::colorWithRedGreenBlueAndAlpha(1, 0.5f, 0, 1));
    auto* hovered = shownIn<NRUIColorWell>(gallery, {62, 70, 48, 24});
    hovered->setColor(NRUIColor::colorWithRedGreenBlueAndAlpha(0.2f, 0.4f, 1, 1));
    mouse::enter(*hovered, {5, 5});
    auto* palette = shownIn<NRUIPaletteView>(gallery, {440, 10, 104, 43});
    palette->setMultiselection(true);
    palette->setActiveIndices({2, 3});
    // Cell 8 is hovered while cells 2 and 3 are selected, so both kinds of highlight appear in one
    // picture.
    mouse::move(*palette, palette->colorLayers()[8]->frame().center());

    const QImage image = snapshot(gallery, "colour-pickers");
    // The wheel's frame (230, 10, 200, 200) has its centre at (330, 110); 80 points to the right
    // of that lies on the wheel at three o'clock.
    const QColor wheel = uitest::pixelYUp(image, 2 * (330 + 80), 2 * 110);
    EXPECT_NEAR(wheel.hueF(), 0.25, 0.02) << "the wheel shows hue 0.25 at three o'clock";
}

TEST_F(NRUIPickersSnapshotTest, AnswerBallAndPieCharts) {
    ActiveWindow gallery(560, 160);
    shownIn<NRUIMagicEightBall>(gallery, {10, 5, 150, 150});
    auto* answered = shownIn<NRUIMagicEightBall>(gallery, {170, 5, 150, 150});
    // A single possible answer makes the outcome of the click predictable, whatever way the ball
    // picks one.
    answered->setAnswers({"Outlook good"});
    mouse::click(*answered, {75, 75});
    auto* plain = shownIn<NRUIPieChart>(gallery, {330, 10, 100, 140});
    plain->setNumericValue(42.7);
    plain->setUnit("$");
    plain->setCircleFillPercentage(0.25);
    auto* both = shownIn<NRUIPieChart>(gallery, {440, 10, 100, 140});
    both->setShowsPercentageUnderValue(true);
    both->setNumericValue(3);
    both->setUnit(" GB");
    both->setTitle("Disk");
    both->animateCircleToValue(0.62);

    const QImage image = snapshot(gallery, "answer-ball-and-pie-charts");
    EXPECT_EQ(answered->answer(), "Outlook good");
    // The chart's ring is centred at (50.5, 93.5) in its own frame. The sample at (80, 123) is
    // 29.5 points right of and above that, about 41.7 from the centre: just inside the 5-point
    // band, which starts at 41.5, and an eighth of a turn from twelve, within the filled quarter.
    const QColor fill = uitest::pixelYUp(image, 2 * (330 + 50 + 30), 2 * (10 + 47 + 46 + 30));
    EXPECT_GT(fill.greenF(), fill.redF()) << "the ring's filled quarter is green";
}
