#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUICyberCircle.h"
#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUIProgressBar.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Path.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>

namespace {

template <class T> std::unique_ptr<T> make(QRectF frame) {
    return std::unique_ptr<T>(uip::View::create<T>(frame));
}

} // namespace

TEST(NRUIProgressBar, ProgressIsClampedAndLabelledInPercent) {
    const auto bar = make<NRUIProgressBar>({0, 0, 200, 20});
    EXPECT_EQ(bar->progress(), 0.5);
    EXPECT_EQ(bar->titleString(), "50.00 %");
    const struct {
        double set, stored;
        const char* label;
    } cases[] = {{-0.3, 0, "0.00 %"}, {0.25, 0.25, "25.00 %"}, {1.7, 1, "100.00 %"}};
    for (const auto& c : cases) {
        bar->setProgress(c.set);
        EXPECT_EQ(bar->progress(), c.stored);
        EXPECT_EQ(bar->titleString(), c.label);
    }
}

TEST(NRUIProgressBar, StripesAdvanceOnePointPerDrawAndNeedSomeProgress) {
    const auto bar = make<NRUIProgressBar>({0, 0, 200, 20});
    bar->setDrawsStripes(true);
    const struct {
        double progress;
        int64_t offsetAfterTwoDraws;
    } cases[] = {{0.005, 0}, {0.01, 0}, {0.5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        const auto fresh = make<NRUIProgressBar>({0, 0, 200, 20});
        fresh->setDrawsStripes(true);
        fresh->setProgress(c.progress);
        uitest::display(*fresh);
        fresh->setNeedsDisplay();
        uitest::display(*fresh);
        EXPECT_EQ(fresh->progressOffset(), c.offsetAfterTwoDraws);
    }
    // The pattern wraps after 2 x 13 + 1 steps.
    for (int i = 0; i < 27; ++i) {
        bar->setNeedsDisplay();
        uitest::display(*bar);
    }
    EXPECT_EQ(bar->progressOffset(), 0);
}

TEST(NRUIProgressBar, GradientRunsAlongTheLongerSide) {
    EXPECT_EQ(make<NRUIProgressBar>({0, 0, 200, 20})->gradientAngle(), 0);
    EXPECT_EQ(make<NRUIProgressBar>({0, 0, 20, 200})->gradientAngle(), 90);
}

TEST(NRUIProgressBar, SquareIndicatorFillsRadiallyFromItsCentre) {
    const auto bar = make<NRUIProgressBar>({0, 0, 40, 40});
    bar->setDrawPercentLabel(false);
    bar->setProgress(1);
    const QImage image = uitest::display(*bar);
    uitest::saveSnapshot(image, "progress-square");
    // The darker first stop at the centre, the same fill colour on every side around it.
    const QColor centre = uitest::pixelYUp(image, 20, 20);
    const QColor left = uitest::pixelYUp(image, 3, 20);
    EXPECT_LT(centre.lightness(), left.lightness());
    for (const QPoint side : {QPoint(36, 20), QPoint(20, 3), QPoint(20, 36)}) {
        const QColor other = uitest::pixelYUp(image, side.x(), side.y());
        EXPECT_NEAR(other.lightness(), left.lightness(), 3);
    }
}

TEST(NRUICyberCircle, TimerStartsStopsAndSurvivesADoubleStart) {
    const auto circle = make<NRUICyberCircle>({0, 0, 80, 80});
    EXPECT_NEAR(circle->progress(), 0.235, 1e-9);
    circle->startCyber();
    EXPECT_TRUE(circle->isCyberRunning());
    circle->startCyber();
    EXPECT_TRUE(circle->isCyberRunning());
    circle->stopCyber();
    EXPECT_FALSE(circle->isCyberRunning()) << "one stop ends a double start";
    const double before = circle->progress();
    circle->updateCyberneticsFromDatenAutobahn();
    EXPECT_NEAR(circle->progress(), before + 0.0033, 1e-6);
}

TEST(NRUICyberCircle, AdvanceWrapsAndTheTitleReplacesThePercent) {
    const auto circle = make<NRUICyberCircle>({0, 0, 80, 80});
    circle->setCyberneticAdvance(1.002f);
    EXPECT_NEAR(circle->progress(), 0.002, 1e-6);
    EXPECT_EQ(circle->titleString(), "0.20 %");
    circle->setTitle(QString());
    EXPECT_EQ(circle->titleString(), "");
    uitest::display(*circle); // an empty label draws nothing and does not fail
}

TEST(NRUICyberCircle, RingGapsWidenAwayFromTheMiddle) {
    const auto circle = make<NRUICyberCircle>({0, 0, 80, 80});
    // Sample the outer band half-way between its radii all around; the gap is what is missing.
    const auto gapDegrees = [&](double progress) {
        circle->setProgress(progress);
        const uip::Path fill = circle->bezierPathForKey(kNRUIFillPath);
        int missing = 0;
        for (int degree = 0; degree < 360; ++degree) {
            const double radians = degree * M_PI / 180;
            if (!fill.contains({40 + 35.5 * std::cos(radians), 40 + 35.5 * std::sin(radians)})) ++missing;
        }
        return missing;
    };
    EXPECT_NEAR(gapDegrees(0.5), 30, 2);
    EXPECT_NEAR(gapDegrees(0), 60, 2);
    EXPECT_NEAR(gapDegrees(1), 60, 2);
}

TEST(NRUIProgressIndicators, Snapshot) {
    QWidget window;
    window.resize(500, 150);
    double y = 120;
    for (double progress : {0.0, 0.3, 0.75, 1.0}) {
        auto* bar = uip::View::create<NRUIProgressBar>(QRectF(10, y, 180, 20), &window);
        bar->setProgress(progress);
        bar->setDrawsStripes(progress > 0.5);
        y -= 30;
    }
    // The label sits in the inner band's hole, which only holds it from about 120 points across.
    double x = 210;
    for (double progress : {0.1, 0.5}) {
        auto* circle = uip::View::create<NRUICyberCircle>(QRectF(x, 5, 130, 130), &window);
        circle->setProgress(progress);
        circle->setDrawsBackground(progress > 0.3);
        x += 145;
    }
    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    window.render(&image);
    uitest::saveSnapshot(image, "progress-indicators");
}
