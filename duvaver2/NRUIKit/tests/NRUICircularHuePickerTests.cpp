/*
 * Checks a ring-shaped hue picker in a 200 by 200 view: where its rings and handle lie, whether
 * the drawn hue matches the one a click selects, and how it follows the mouse. A hue is a fraction
 * of a clockwise turn from the top, with y counting upwards. A click glides to its hue, so tests
 * advance the time before reading the result, while setHue() and drags take effect at once. The
 * counter shows that mouse input sends actions and setHue() does not.
 */
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUICircularHuePicker.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <cmath>

namespace {

class NRUICircularHuePickerTest : public ControlTest {
protected:
    // Members are initialised in the order declared: the picker needs the window, and the counter
    // needs the picker.
    ActiveWindow window;
    NRUICircularHuePicker* picker = shownIn<NRUICircularHuePicker>(window, QRectF(0, 0, 200, 200));
    ActionCounter actions{*picker};

    // The point at a hue, `radius` from the centre (100, 100).
    static QPointF atHue(double hue, double radius) {
        // Sine on x and cosine on y put 0 at the top and run clockwise: hue 0.25 at radius 80 is
        // (180, 100).
        const double angle = hue * 2 * M_PI;
        return {100 + radius * std::sin(angle), 100 + radius * std::cos(angle)};
    }
    QPointF handleCentre() const { return picker->handleLayer().frame().center(); }
};

} // namespace

TEST_F(NRUICircularHuePickerTest, RingsLieAtTheirRadii) {
    const struct {
        const char* key;
        double inside, outside;
    } cases[] = {
        {kNRUIStrokePath, 61.5, 100}, {kNRUISecondaryStrokePath, 62.5, 99}, {kNRUIFillPath, 64.5, 97}};
    for (const auto& c : cases) {
        const uip::Path path = picker->bezierPathForKey(c.key);
        SCOPED_TRACE(c.key);
        // Probes half a point to either side of both edges, which fixes each radius to within 0.5
        // and shows that the middle is a hole.
        EXPECT_TRUE(path.contains(atHue(0.3, c.inside + 0.5)));
        EXPECT_TRUE(path.contains(atHue(0.3, c.outside - 0.5)));
        EXPECT_FALSE(path.contains(atHue(0.3, c.inside - 0.5)));
        EXPECT_FALSE(path.contains(atHue(0.3, c.outside + 0.5)));
    }
}

TEST_F(NRUICircularHuePickerTest, HandleSitsTwentyPointsInsideTheRimAtItsHue) {
    EXPECT_EQ(picker->handleLayer().frame().size(), QSizeF(18, 18));
    EXPECT_NEAR(handleCentre().x(), 100, 1e-4);
    // 100 + 80 = 180, which is 20 below the rim at 200.
    EXPECT_NEAR(handleCentre().y(), 180, 1e-4);
    picker->setHue(0.5);
    EXPECT_NEAR(handleCentre().x(), 100, 1e-4);
    EXPECT_NEAR(handleCentre().y(), 20, 1e-4);
    EXPECT_NEAR(picker->fillColorForLayer(picker->handleLayer()).hueComponent(), 0.5, 1e-3);
    EXPECT_EQ(actions.sent(), 0);
}

TEST_F(NRUICircularHuePickerTest, WheelShowsTheHueThatAClickThereSelects) {
    // Drawn once, before the clicks, with the handle at the top. The nearest sample, hue 0.05, is
    // about 25 points from the handle's centre, clear of its 18-point frame.
    const QImage image = uitest::display(*picker);
    for (double hue : {0.05, 0.25, 0.5, 0.8}) {
        const QPointF p = atHue(hue, 80);
        const QColor shown = uitest::pixelYUp(image, int(p.x()), int(p.y()));
        EXPECT_NEAR(shown.hueF(), hue, 0.02) << hue;
        mouse::click(*picker, p);
        advance(0.2);
        EXPECT_NEAR(picker->hue(), hue, 0.01);
    }
    EXPECT_EQ(actions.sent(), 4);
}

TEST_F(NRUICircularHuePickerTest, PressOutsideTheRingChangesNothingNorDoesALaterDrag) {
    picker->setHue(0.3);
    // The centre, a point in the hole and a corner outside the rim. Each drag then enters the
    // ring, which must not start a selection.
    for (const QPointF& p : {QPointF(100, 100), atHue(0.6, 40), QPointF(1, 1)}) {
        mouse::press(*picker, p);
        mouse::drag(*picker, atHue(0.7, 80));
        mouse::release(*picker, atHue(0.7, 80));
    }
    advance(0.2);
    EXPECT_EQ(picker->hue(), 0.3);
    EXPECT_EQ(actions.sent(), 0);
}

TEST_F(NRUICircularHuePickerTest, ClickAcrossTheTopTravelsTheShortWayWithAWrappedColour) {
    picker->setHue(0.9);
    mouse::press(*picker, atHue(0.1, 80));
    // The glide runs from 0.9 to 1.1, not back over 0.8. Halfway it reads 1.0 and at three
    // quarters 1.05; once done, it is wrapped to 0.1.
    advance(0.075);
    EXPECT_NEAR(picker->hue(), 1.0, 0.01) << "forwards through 1.0";
    advance(0.0375);
    EXPECT_NEAR(picker->hue(), 1.05, 0.01);
    EXPECT_NEAR(picker->fillColorForLayer(picker->handleLayer()).hueComponent(), 0.05, 0.01)
        << "not clamped to red";
    advance(0.05);
    EXPECT_NEAR(picker->hue(), 0.1, 1e-4);
    EXPECT_NEAR(handleCentre().x(), atHue(0.1, 80).x(), 0.01);
    EXPECT_EQ(actions.sent(), 1);
}

TEST_F(NRUICircularHuePickerTest, DragFollowsThePointersAngleBeyondTheView) {
    mouse::press(*picker, atHue(0.1, 80));
    // Radius 300 is far outside the view; the angle alone counts.
    mouse::drag(*picker, atHue(0.25, 300));
    EXPECT_NEAR(picker->hue(), 0.25, 1e-4) << "at once, no glide";
    mouse::drag(*picker, {-50, 100});
    EXPECT_NEAR(picker->hue(), 0.75, 1e-4);
    mouse::release(*picker, {-50, 100});
    mouse::drag(*picker, atHue(0.5, 80));
    EXPECT_NEAR(picker->hue(), 0.75, 1e-4) << "released";
    // One action for the press and one for each drag while held; the release and the late drag add
    // none.
    EXPECT_EQ(actions.sent(), 3);
}
