/*
 * Drives a two-axis slider and a saturation and brightness picker through direct calls and
 * simulated mouse events, and checks geometry, values, actions and colours against worked numbers.
 * The fixture shows a 100 by 100 slider in an active window and counts the actions it sends. Tests
 * that follow the handle let time run with advance() and read where it is shown, so a glide can be
 * caught on its way.
 */
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIBriturationPicker.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUIXYSlider.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"

#include <memory>

namespace {

class NRUIXYSliderTest : public ControlTest {
protected:
    // The order of these members matters: the slider is built into the window, and the counter
    // dereferences the slider.
    ActiveWindow window;
    NRUIXYSlider* slider = shownIn<NRUIXYSlider>(window, QRectF(0, 0, 100, 100));
    ActionCounter actions{*slider};

    // The handle's centre in view coordinates, as shown now.
    QPointF shownHandleCentre() const {
        // The handle's frame is relative to the clipping layer, so that layer's origin is added.
        // The presentation frame follows a glide under way, which the halfway check of the click
        // test needs.
        return slider->handleLayer().presentationFrame().center() + slider->clippingLayer().frame().topLeft();
    }
};

} // namespace

TEST_F(NRUIXYSliderTest, NewSliderCentresItsHandleInTheSliderArea) {
    // (3.25, 3.25, 93.5, 93.5) on whole pixels, then inset by the 3-point border.
    EXPECT_EQ(slider->backgroundRect(), QRectF(3, 3, 94, 94));
    EXPECT_EQ(slider->sliderArea(), QRectF(6, 6, 88, 88));
    EXPECT_EQ(slider->xValue(), 0.5);
    EXPECT_EQ(slider->yValue(), 0.5);
    EXPECT_EQ(slider->handleLayer().frame().size(), QSizeF(16, 16));
    EXPECT_EQ(shownHandleCentre(), QPointF(50, 50));
    EXPECT_EQ(slider->handleSizeForState(NRUIXYSlider::Normal), QSizeF(13, 13));
    EXPECT_EQ(slider->handleSizeForState(NRUIXYSlider::Hover), QSizeF(13, 13));
    EXPECT_EQ(slider->handleSizeForState(NRUIXYSlider::Active), QSizeF(14, 14));
}

TEST_F(NRUIXYSliderTest, PointsMapToValuesPinnedAtTheEdges) {
    // The mapping is x = (px - 7) / 88 and y = (py - 4) / 88, pinned to 0..1: {29, 70} gives 22 /
    // 88 = 0.25 and 66 / 88 = 0.75.
    const struct {
        QPointF point;
        double x, y;
    } cases[] = {
        {{7, 4}, 0, 0}, // one point right of the area's left edge, two below its bottom
        {{95, 92}, 1, 1},   {{51, 48}, 0.5, 0.5},   {{-40, 300}, 0, 1},
        {{300, -40}, 1, 0}, {{29, 70}, 0.25, 0.75},
    };
    for (const auto& c : cases) {
        slider->setHandlePosition(c.point);
        EXPECT_FLOAT_EQ(slider->xValue(), c.x) << c.point.x();
        EXPECT_FLOAT_EQ(slider->yValue(), c.y) << c.point.y();
    }
    // Pinning belongs to setHandlePosition(), not to this setter: 1.5 puts the handle's centre at
    // 6 + 1.5 * 88 = 138, beyond the 100-point view.
    slider->setXValue(1.5);
    EXPECT_EQ(slider->xValue(), 1.5) << "stored unclamped";
    advance(0.2);
    EXPECT_GT(slider->handleLayer().frame().left(), slider->clippingLayer().bounds().right())
        << "outside the clipping layer";
    EXPECT_TRUE(slider->clippingLayer().masksToBounds());
}

TEST_F(NRUIXYSliderTest, ClickAwayFromTheHandleGlidesThereAndSendsOneActionOnRelease) {
    mouse::press(*slider, {29, 70});
    EXPECT_EQ(slider->state(), NRUIXYSlider::Active);
    EXPECT_EQ(actions.sent(), 0);
    advance(0.06);
    const QPointF halfway = shownHandleCentre();
    EXPECT_NEAR(halfway.x(), 50 - 11, 1.5);
    advance(0.07);
    // The handle ends at 28 and 72, not under the pointer at 29 and 70, because of the offset in
    // the point mapping.
    EXPECT_NEAR(shownHandleCentre().x(), 6 + 0.25 * 88, 0.01);
    EXPECT_NEAR(shownHandleCentre().y(), 6 + 0.75 * 88, 0.01);
    mouse::release(*slider, {29, 70});
    EXPECT_EQ(actions.sent(), 1);
    EXPECT_EQ(slider->state(), NRUIXYSlider::Hover);
}

TEST_F(NRUIXYSliderTest, DraggingFollowsAtOnceAndSendsAnActionPerStep) {
    mouse::press(*slider, {50, 50});
    mouse::drag(*slider, {80, 20});
    EXPECT_NEAR(shownHandleCentre().x(), 80 - 1, 0.01) << "no glide while dragging";
    mouse::drag(*slider, {400, 400});
    EXPECT_EQ(slider->xValue(), 1);
    EXPECT_EQ(slider->yValue(), 1);
    mouse::release(*slider, {400, 400});
    // One action for each of the two drags and one for the release; the press sends none.
    EXPECT_EQ(actions.sent(), 3);
    EXPECT_EQ(slider->state(), NRUIXYSlider::Normal);
}

TEST_F(NRUIXYSliderTest, DisabledSliderIgnoresTheMouse) {
    slider->setState(NRUIXYSlider::Disabled);
    mouse::move(*slider, {50, 50});
    mouse::press(*slider, {10, 10});
    mouse::drag(*slider, {90, 90});
    mouse::release(*slider, {90, 90});
    // Lets a late change or glide show before the checks. Had the mouse counted, xValue would be
    // (90 - 7) / 88 by now.
    advance(0.2);
    EXPECT_EQ(slider->state(), NRUIXYSlider::Disabled);
    EXPECT_EQ(slider->xValue(), 0.5);
    EXPECT_EQ(actions.sent(), 0);
}

TEST_F(NRUIXYSliderTest, FrameRingShowsTwoLinesWithTheBandBetween) {
    std::unique_ptr<NRUIBriturationPicker> picker(
        uip::View::create<NRUIBriturationPicker>(QRectF(0, 0, 100, 100)));
    EXPECT_EQ(picker->sliderArea(), QRectF(7, 7, 86, 86));
    const struct {
        NRUIView* view;
        double depth;
        bool line;
    } cases[] = {{slider, 0.5, true},       {slider, 1.5, false},      {slider, 2.5, true},
                 {slider, 3.5, false},      {picker.get(), 0.5, true}, {picker.get(), 2, false},
                 {picker.get(), 3.5, true}, {picker.get(), 4.5, false}};
    // Probes go inward at mid-height from the background's left edge at x = 3, so depth 2.5 is x =
    // 5.5. The slider's inner line is met there, the picker's at depth 3.5, as its border is a
    // point wider.
    for (const auto& c : cases)
        EXPECT_EQ(c.view->bezierPathForKey(kNRUIStrokePath).contains({3 + c.depth, 50}), c.line)
            << c.view->metaObject()->className() << " at depth " << c.depth;
}

TEST_F(NRUIXYSliderTest, PickerCornersGiveRedBlackAndWhiteAndTheRingFlipsForContrast) {
    std::unique_ptr<NRUIBriturationPicker> picker(
        uip::View::create<NRUIBriturationPicker>(QRectF(0, 0, 100, 100)));
    // The hue keeps its starting value, red. For 0.6 and 0.4 the largest component is 0.4 and the
    // others are 0.4 * (1 - 0.6) = 0.16; 2 and -1 are clamped to 1 and 0, which is black.
    const struct {
        double saturation, brightness;
        float red, green, blue;
        const char* ring;
    } cases[] = {{1, 1, 1, 0, 0, kNRUIStrokeColorActive},
                 {0, 0, 0, 0, 0, kNRUIStrokeColorActive},
                 {0, 1, 1, 1, 1, kNRUIStrokeColorNormal},
                 {0.6, 0.4, 0.4f, 0.16f, 0.16f, kNRUIStrokeColorNormal},
                 {2, -1, 0, 0, 0, kNRUIStrokeColorActive}};
    for (const auto& c : cases) {
        picker->setSaturationValue(c.saturation);
        picker->setBrightnessValue(c.brightness);
        const NRUIColor color = picker->color();
        EXPECT_NEAR(color.red(), c.red, 1e-5) << c.saturation << "," << c.brightness;
        EXPECT_NEAR(color.green(), c.green, 1e-5);
        EXPECT_NEAR(color.blue(), c.blue, 1e-5);
        EXPECT_EQ(picker->handleRingColor(), picker->colorForKey(c.ring));
    }
    // Reads what the loop's last case left, where 2 was set, so that case must stay last.
    EXPECT_EQ(picker->saturationValue(), 1) << "clamped";
    picker->setHue(0.5);
    EXPECT_EQ(picker->horizontalGradient()->stops().back().color, uip::Color::hsb(0.5f, 1, 1));
    EXPECT_EQ(picker->verticalGradient()->stops().back().color.alphaComponent(), 0);
}
