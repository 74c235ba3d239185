/*
 * Tests a slider by feeding it hand-made pointer and wheel events and reading back its value,
 * state, handle rectangle and colours. A fixture wires the slider to a target that counts actions
 * and sets up the test animator, so a test moves time itself with advance(), in milliseconds,
 * instead of waiting. Building a handle path is what updates handleArea(), so tests that need the
 * handle's place build a path or draw the slider first. The last test renders several sliders in a
 * window and saves the picture.
 */
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Path.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/tests/AnimationTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <memory>

namespace {

// Hands the pointer handlers to the tests.
class TestSlider : public NRUISlider {
public:
    using NRUISlider::mouseDown;
    using NRUISlider::mouseDragged;
    using NRUISlider::mouseMoved;
    using NRUISlider::mouseUp;
    using NRUISlider::scrollWheel;

protected:
    using NRUISlider::NRUISlider;
    // uip::View::create constructs the slider, and the inherited constructors are protected, so
    // View needs this friendship.
    friend class uip::View;
};

class Target : public QObject, public uip::Responder {
public:
    int actions = 0;
    Target() {
        respondTo("slide:", [this](QObject*) { ++actions; });
    }
};

uip::Event at(double x, double y) {
    uip::Event event;
    event.location = {x, y};
    return event;
}

uip::Event scroll(double dx, double dy, uip::ScrollPhase phase = uip::ScrollPhase::None) {
    uip::Event event = at(50, 10);
    event.type = uip::EventType::ScrollWheel;
    event.scrollingDeltaX = dx;
    event.scrollingDeltaY = dy;
    event.phase = phase;
    return event;
}

struct Fixture {
    explicit Fixture(QRectF frame = {0, 0, 200, 20}) : slider(uip::View::create<TestSlider>(frame)) {
        slider->setTarget(&target);
        slider->setAction("slide:");
        testAnimator();
    }
    // Declared before the slider so that it is destroyed after it; the slider is given this
    // address as its target.
    Target target;
    std::unique_ptr<TestSlider> slider;
    int sentActions() {
        // Runs pending events before reading the count, so an action that waits in the event loop
        // is counted too.
        QApplication::processEvents();
        return target.actions;
    }
};

} // namespace

TEST(NRUISlider, GeometryFollowsValueAndOrientation) {
    Fixture wide;
    // The value spans 200 - 2 * 8.5 = 183 points from 8.5 on, so 0.5 puts the end of the fill at
    // 8.5 + 91.5 = 100.
    wide.slider->setFloatValue(0.5f);
    EXPECT_TRUE(wide.slider->isHorizontal());
    // (7.5, 7.5, 185, 5), (8.5, 8.5, 91.5, 3) and (93, 2.5, 15, 15) with edges on whole pixels.
    EXPECT_EQ(wide.slider->bezierPathForKey(kNRUIBezelPath).bounds(), QRectF(8, 8, 185, 5));
    EXPECT_EQ(wide.slider->bezierPathForKey(kNRUIFillPath).bounds(), QRectF(9, 9, 91, 3));
    // The returned path is not needed: the call is made for its effect on handleArea(), which then
    // holds the rectangle of the handle shape built last. The stroke gives 15 x 15 and the inset
    // below 7 x 7, 4 points in on each side.
    wide.slider->bezierPathForKey(kNRUIHandleStrokePath);
    EXPECT_EQ(wide.slider->handleArea(), QRectF(93, 3, 15, 15));
    wide.slider->bezierPathForKey(kNRUIHandleInsetPath);
    EXPECT_EQ(wide.slider->handleArea(), QRectF(97, 7, 7, 7));

    Fixture tall(QRectF(0, 0, 20, 200));
    tall.slider->setFloatValue(0.5f);
    EXPECT_FALSE(tall.slider->isHorizontal());
    EXPECT_EQ(tall.slider->bezierPathForKey(kNRUIBezelPath).bounds(), QRectF(8, 8, 5, 185));
    tall.slider->bezierPathForKey(kNRUIHandleStrokePath);
    EXPECT_EQ(tall.slider->handleArea(), QRectF(3, 93, 15, 15));
}

TEST(NRUISlider, PointsMapToValuesAndHandlesBack) {
    // Along the track 8.5 maps to 0 and 191.5 to 1, so 100 gives (100 - 8.5) / 183 = 0.5. Points
    // beyond the ends, -30 and 400, are clamped, and the coordinate across the track does not
    // count, as (100, 0) shows.
    const struct {
        QRectF frame;
        QPointF point;
        float value;
    } cases[] = {
        {{0, 0, 200, 20}, {8.5, 10}, 0},   {{0, 0, 200, 20}, {191.5, 10}, 1},
        {{0, 0, 200, 20}, {-30, 10}, 0},   {{0, 0, 200, 20}, {400, 10}, 1},
        {{0, 0, 200, 20}, {100, 0}, 0.5f}, {{0, 0, 20, 200}, {10, 8.5}, 0},
        {{0, 0, 20, 200}, {10, 191.5}, 1}, {{0, 0, 20, 200}, {10, 100}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width() << "x" << c.frame.height() << " at " << c.point.x()
                                        << "," << c.point.y());
        Fixture f(c.frame);
        EXPECT_FLOAT_EQ(f.slider->floatValueForPoint(c.point), c.value);
        // The handle drawn for the value lies (within a pixel) where the value is read back.
        f.slider->setFloatValue(c.value);
        f.slider->bezierPathForKey(kNRUIHandleStrokePath);
        // Whole-pixel edges shift the handle a little: for 0.5 it spans 93 to 108, so its centre
        // 100.5 reads back as 92 / 183 = 0.503.
        EXPECT_NEAR(f.slider->floatValueForPoint(f.slider->handleArea().center()), c.value, 0.01);
    }
}

TEST(NRUISlider, TrackClickSlidesTheHandleThereOverPointTwelveSeconds) {
    Fixture f;
    uitest::display(*f.slider);
    f.slider->mouseDown(at(100, 10));
    EXPECT_EQ(f.slider->state(), NRUISlider::kStateActive);
    // Half of the 120 ms slide, so the value must be on its way but short of 0.5. The next step of
    // 61 ends just past the slide, where the value has to be exact.
    uip::Animator::shared().advance(60);
    EXPECT_GT(f.slider->floatValue(), 0.1f);
    EXPECT_LT(f.slider->floatValue(), 0.4f);
    uip::Animator::shared().advance(61);
    EXPECT_FLOAT_EQ(f.slider->floatValue(), f.slider->floatValueForPoint({100, 10}));

    Fixture still;
    still.slider->setAnimates(false);
    uitest::display(*still.slider);
    still.slider->mouseDown(at(100, 10));
    EXPECT_FLOAT_EQ(still.slider->floatValue(), still.slider->floatValueForPoint({100, 10}));
    // The handle colour changes at once too.
    EXPECT_EQ(still.slider->handleColorWithAnimationValue(still.slider->animationValue()),
              still.slider->colorForKey(kNRUIHandleColorActive));
}

TEST(NRUISlider, DraggingKeepsTheGrabOffsetAndSendsActionsOnlyWhenContinuous) {
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        Fixture f;
        f.slider->setContinuous(continuous);
        f.slider->setFloatValue(0.5f);
        uitest::display(*f.slider);
        const QPointF centre = f.slider->handleArea().center();
        // The grab sits 3 points right of the handle's centre. Each drag below adds the same 3, so
        // the value has to follow the centre and not the pointer; 18.3 points of travel are a
        // tenth of the 183-point track.
        f.slider->mouseDown(at(centre.x() + 3, centre.y()));
        EXPECT_FLOAT_EQ(f.slider->floatValue(), 0.5f) << "no jump on the grab";
        f.slider->mouseDragged(at(centre.x() + 3 + 18.3, centre.y()));
        const float expected = f.slider->floatValueForPoint({centre.x() + 18.3, centre.y()});
        EXPECT_FLOAT_EQ(f.slider->floatValue(), expected);
        f.slider->mouseDragged(at(centre.x() + 3 + 36.6, centre.y()));
        // A continuous slider sends one action for each drag and another on release, 2 + 1 = 3;
        // otherwise the release sends the only one.
        EXPECT_EQ(f.sentActions(), continuous ? 2 : 0);
        f.slider->mouseUp(at(centre.x() + 3 + 36.6, centre.y()));
        EXPECT_EQ(f.sentActions(), continuous ? 3 : 1);
        EXPECT_EQ(f.slider->state(), NRUISlider::kStateHover);
    }
}

TEST(NRUISlider, WheelMovesOnlyAHoveredSlider) {
    // The same delta of -10 moves the value by 0.1 without a phase, but by a quarter of that when
    // the phase is Changed.
    const struct {
        uip::ScrollPhase phase;
        double step;
    } cases[] = {{uip::ScrollPhase::None, 0.1}, {uip::ScrollPhase::Changed, 0.025}};
    for (const auto& c : cases) {
        Fixture f(QRectF(0, 0, 100, 20));
        f.slider->setFloatValue(0.5f);
        f.slider->scrollWheel(scroll(0, -10, c.phase));
        EXPECT_FLOAT_EQ(f.slider->floatValue(), 0.5f) << "not hovered";
        f.slider->mouseMoved(at(50, 10));
        ASSERT_EQ(f.slider->state(), NRUISlider::kStateHover);
        f.slider->scrollWheel(scroll(0, -10, c.phase));
        EXPECT_NEAR(f.slider->floatValue(), 0.5 + c.step, 1e-6);
        // The larger axis wins; the value stays within 0..1.
        f.slider->scrollWheel(scroll(-1000, 10, c.phase));
        // The y delta of 10 could not bring the value from about 0.6 down to 0, so this shows that
        // the x axis was used and the result clamped.
        EXPECT_EQ(f.slider->floatValue(), 0);
        EXPECT_EQ(f.sentActions(), 2);
        f.slider->scrollWheel(scroll(-1000, 10, c.phase));
        EXPECT_EQ(f.sentActions(), 2) << "no change, no action";
    }
}

TEST(NRUISlider, DisabledSliderIgnoresPointerAndWheel) {
    Fixture f(QRectF(0, 0, 100, 20));
    f.slider->setFloatValue(0.5f);
    uitest::display(*f.slider);
    f.slider->setEnabled(false);
    EXPECT_FALSE(f.slider->isEnabled());
    f.slider->mouseMoved(at(50, 10));
    f.slider->mouseDown(at(90, 10));
    f.slider->mouseDragged(at(10, 10));
    f.slider->mouseUp(at(10, 10));
    f.slider->scrollWheel(scroll(0, -10));
    // Leaves time for a slide to run out, so a press that started one would show up in the value
    // below.
    uip::Animator::shared().advance(500);
    EXPECT_EQ(f.slider->state(), NRUISlider::kStateDisabled);
    EXPECT_FLOAT_EQ(f.slider->floatValue(), 0.5f);
    EXPECT_EQ(f.sentActions(), 0);
}

TEST(NRUISlider, ValueTextIsFormattedAndItsLayerReused) {
    Fixture f;
    f.slider->setShowsValue(true);
    f.slider->setFloatValue(0.25f);
    f.slider->setValueTransformer([](float v) { return v * 100; });
    uitest::display(*f.slider);
    EXPECT_EQ(f.slider->valueTextLayer()->string(), "25.00");
    float seenValue = -1, seenTransformed = -1;
    f.slider->setValueTitleFormatter([&](float value, float transformed) {
        seenValue = value;
        seenTransformed = transformed;
        return QStringLiteral("%1 %").arg(transformed);
    });
    f.slider->setNeedsDisplay();
    uitest::display(*f.slider);
    EXPECT_EQ(seenValue, 0.25f);
    EXPECT_EQ(seenTransformed, 25.0f);
    EXPECT_EQ(f.slider->valueTextLayer()->string(), "25 %");
    EXPECT_GT(f.slider->valueTextLayer()->frame().height(), 0) << "a line of its own without a title";

    // Hiding the value detaches the text layer but keeps the object, so the saved pointer stays
    // usable and the same layer has to come back when the value is shown again.
    uip::TextLayer* const layer = f.slider->valueTextLayer();
    f.slider->setShowsValue(false);
    EXPECT_EQ(layer->superlayer(), nullptr);
    f.slider->setShowsValue(true);
    EXPECT_EQ(f.slider->valueTextLayer(), layer);
    EXPECT_EQ(layer->superlayer(), &f.slider->layer());
}

TEST(NRUISlider, HandleColourCrossFadesBetweenStates) {
    Fixture f;
    const uip::Color normal = f.slider->colorForKey(kNRUIHandleColorNormal);
    const uip::Color hover = f.slider->colorForKey(kNRUIHandleColorHover);
    f.slider->setState(NRUISlider::kStateHover);
    // The argument is a blend position between the old and the new state's colour, so both ends
    // can be checked before the animation has run.
    EXPECT_EQ(f.slider->handleColorWithAnimationValue(0), normal);
    EXPECT_EQ(f.slider->handleColorWithAnimationValue(1), hover);
    uip::Animator::shared().advance(250);
    EXPECT_EQ(f.slider->animationValue(), 1);
    // Back to normal animates out: from the hover colour at 1 to normal at 0.
    f.slider->setState(NRUISlider::kStateNormal);
    EXPECT_EQ(f.slider->animationValue(), 1);
    EXPECT_EQ(f.slider->handleColorWithAnimationValue(1), hover);
    uip::Animator::shared().advance(400);
    EXPECT_EQ(f.slider->handleColorWithAnimationValue(f.slider->animationValue()), normal);
}

TEST(NRUISlider, SnapshotShowsTrackFillHandleTitleAndValue) {
    auto& animator = testAnimator();
    QWidget window;
    window.resize(260, 200);
    const auto add = [&](QRectF frame, float value) {
        auto* slider = uip::View::create<NRUISlider>(frame, &window);
        slider->setAnimates(false);
        slider->setFloatValue(value);
        return slider;
    };
    add({10, 170, 200, 20}, 0);
    add({10, 145, 200, 20}, 0.5f);
    auto* titled = add({10, 100, 200, 40}, 0.75f);
    titled->setShowsTitle(true);
    titled->setTitle(QStringLiteral("Threshold"));
    titled->setShowsValue(true);
    auto* gradient = add({10, 70, 200, 20}, 0.3f);
    gradient->setFillGradient(uip::Gradient(uip::Color::rgb(0, 0, 1), uip::Color::rgb(1, 0, 0)));
    add({10, 45, 200, 20}, 0.6f)->setEnabled(false);
    // This slider's value spans 163 points from y 18.5, so at 0.8 the fill reaches about 149 and
    // the sample at y 40 below lies inside it.
    add({225, 10, 20, 180}, 0.8f);

    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // This pass starts the value text's animation and its picture is thrown away. A new QImage
    // holds undefined pixels, so the fill before the second pass is needed as well.
    window.render(&image);
    // The value text moves into place over a quarter of a second.
    animator.advance(500);
    image.fill(Qt::white);
    window.render(&image);
    uitest::saveSnapshot(image, "sliders");
    // The vertical slider's fill reaches up its track; its top stays empty.
    const QColor fillColor = uitest::pixelYUp(image, 2 * 235, 2 * 40);
    const QColor trackTop = uitest::pixelYUp(image, 2 * 235, 2 * 185);
    EXPECT_NE(fillColor, trackTop);
}
