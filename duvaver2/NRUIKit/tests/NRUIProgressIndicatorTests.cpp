/*
 * Checks the progress bar and the circular indicator, first one by one on views without a window,
 * then together in a window drawn to an image. The single tests cover clamping, labels, the
 * stripes' movement, the circle's timer and the gaps in its rings. The last test measures the
 * picture itself: how far each fill reaches, whether stripes are present, where the labels sit,
 * and that nothing is drawn outside the views.
 */
#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUICyberCircle.h"
#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUIProgressBar.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Path.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>
#include <vector>

namespace {

// The view is created without a parent, so the returned pointer is its only owner and deletes it
// at the end of the test.
template <class T> std::unique_ptr<T> make(QRectF frame) {
    return std::unique_ptr<T>(uip::View::create<T>(frame));
}

} // namespace

TEST(NRUIProgressBar, ProgressIsClampedAndLabelledInPercent) {
    const auto bar = make<NRUIProgressBar>({0, 0, 200, 20});
    EXPECT_EQ(bar->progress(), 0.5);
    EXPECT_EQ(bar->titleString(), "50.00 %");
    // Values outside 0 to 1 are stored as the nearer limit, and the label follows the stored
    // value: 1.7 becomes 1 and reads "100.00 %".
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
        // A progress of exactly 0.01 still doesn't move the stripes, so the limit itself counts as
        // too little.
        int64_t offsetAfterTwoDraws;
    } cases[] = {{0.005, 0}, {0.01, 0}, {0.5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        const auto fresh = make<NRUIProgressBar>({0, 0, 200, 20});
        fresh->setDrawsStripes(true);
        fresh->setProgress(c.progress);
        uitest::display(*fresh);
        // Without a new request the second display would have nothing to redraw, and the offset
        // would not show two draws.
        fresh->setNeedsDisplay();
        uitest::display(*fresh);
        EXPECT_EQ(fresh->progressOffset(), c.offsetAfterTwoDraws);
    }
    // The pattern wraps after 2 x 13 + 1 steps.
    for (int i = 0; i < 27; ++i) {
        // This bar keeps its initial progress of 0.5, which is enough for the stripes to move on
        // each draw.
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
    // The label would otherwise lie over the centre, and the sample there would read text instead
    // of the gradient.
    bar->setDrawPercentLabel(false);
    bar->setProgress(1);
    const QImage image = uitest::display(*bar);
    uitest::saveSnapshot(image, "progress-square");
    // The darker first stop at the centre, the same fill colour on every side around it.
    const QColor centre = uitest::pixelYUp(image, 20, 20);
    const QColor left = uitest::pixelYUp(image, 3, 20);
    EXPECT_LT(centre.lightness(), left.lightness());
    // Each sample lies 3 pixels in from its side of the 40-pixel square (40 - 1 - 3 = 36), so all
    // four are equally far from the centre and should match.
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
    // If the second start had added another timer, one stop would leave it running.
    EXPECT_FALSE(circle->isCyberRunning()) << "one stop ends a double start";
    const double before = circle->progress();
    // The step is called by hand with the timer stopped, so exactly one advance of 0.0033 is
    // measured without waiting for real time.
    circle->updateCyberneticsFromDatenAutobahn();
    EXPECT_NEAR(circle->progress(), before + 0.0033, 1e-6);
}

TEST(NRUICyberCircle, AdvanceWrapsAndTheTitleReplacesThePercent) {
    const auto circle = make<NRUICyberCircle>({0, 0, 80, 80});
    circle->setCyberneticAdvance(1.002f);
    // Going past a full turn keeps the remainder, 1.002 - 1 = 0.002, where the progress bar would
    // clamp. The tolerance allows for the single-precision argument.
    EXPECT_NEAR(circle->progress(), 0.002, 1e-6);
    EXPECT_EQ(circle->titleString(), "0.20 %");
    // Even a null title counts as set: the label becomes empty and doesn't return to the
    // percentage.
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
            // One sample per degree at radius 35.5 around the centre (40, 40), so the number of
            // misses is the gap in degrees. The tolerance of 2 in the checks allows for samples
            // that fall next to the gap's ends.
            if (!fill.contains({40 + 35.5 * std::cos(radians), 40 + 35.5 * std::sin(radians)})) ++missing;
        }
        return missing;
    };
    EXPECT_NEAR(gapDegrees(0.5), 30, 2);
    // The gap is narrowest at half progress, with 30 degrees, and is twice as wide at either end
    // of the range.
    EXPECT_NEAR(gapDegrees(0), 60, 2);
    EXPECT_NEAR(gapDegrees(1), 60, 2);
}

TEST(NRUIProgressIndicators, BarsFillToTheirProgressAndCirclesDrawTheirTrackOnlyWhenAsked) {
    QWidget window;
    window.resize(500, 150);
    struct Bar {
        double progress;
        QRectF frame;
    };
    std::vector<Bar> bars;
    double y = 120;
    for (double progress : {0.0, 0.3, 0.75, 1.0}) {
        const QRectF frame(10, y, 180, 20);
        auto* bar = uip::View::create<NRUIProgressBar>(frame, &window);
        bar->setProgress(progress);
        // Only the bars at 0.75 and 1 get stripes; the one at 0.3 serves as the plain fill for
        // comparison.
        bar->setDrawsStripes(progress > 0.5);
        bars.push_back({progress, frame});
        y -= 30;
    }
    // The label sits in the inner band's hole, which only holds it from about 120 points across.
    const QRectF bare(210, 5, 130, 130), backed(355, 5, 130, 130);
    for (const auto& [frame, progress] : {std::pair{bare, 0.1}, std::pair{backed, 0.5}}) {
        auto* circle = uip::View::create<NRUICyberCircle>(frame, &window);
        circle->setProgress(progress);
        circle->setDrawsBackground(progress > 0.3);
    }
    QImage image(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    window.render(&image);
    uitest::saveSnapshot(image, "progress-indicators");

    // The corner pixel lies in no view's frame, so it gives the colour against which ink is
    // counted.
    const QColor backdrop = uitest::pixelYUp(image, 0, 0);
    int inViews = 0;
    for (const Bar& bar : bars)
        inViews += uitest::inkCount(image, bar.frame, backdrop);
    inViews += uitest::inkCount(image, bare, backdrop) + uitest::inkCount(image, backed, backdrop);
    // The frames don't overlap, so no pixel is counted twice and the sum equals the whole window's
    // ink unless something is drawn outside them.
    EXPECT_EQ(uitest::inkCount(image, QRectF(0, 0, 500, 150), backdrop), inViews) << "ink outside the views";

    const auto blue = [](const QColor& c) { return c.blue() > c.red() + 40; };
    for (const Bar& bar : bars) {
        SCOPED_TRACE(bar.progress);
        // A row below the label: the fill runs from the left end to the progress, the track beyond.
        const int row = static_cast<int>(2 * (bar.frame.y() + 4));
        const int left = static_cast<int>(2 * bar.frame.left()) + 4;
        // Ends as the last blue pixel in the row, or stays at -1 when there is none, as expected
        // for the empty bar.
        int fillEnd = -1;
        for (int x = left; x < 2 * bar.frame.right() - 4; ++x)
            if (blue(uitest::pixelYUp(image, x, row))) fillEnd = x;
        if (bar.progress == 0) {
            EXPECT_EQ(fillEnd, -1);
            continue;
        }
        // The fill has 178 of the 180 points, one being left free at each end. At 0.3 it ends near
        // 10 + 1 + 53.4 = 64.4; halving turns pixels into points.
        EXPECT_NEAR(fillEnd / 2.0, bar.frame.left() + 1 + 178 * bar.progress, 3);
        // Stripes cross the fill several times; a plain fill's gradient changes smoothly.
        int edges = 0;
        // Each pixel is compared with the one three to its left, so a stripe's soft edge still
        // gives a clear jump while a slow gradient stays under 12. The margin of 8 keeps both
        // pixels within the fill.
        for (int x = left + 8; x < fillEnd - 8; ++x)
            edges += std::abs(uitest::pixelYUp(image, x, row).lightness() -
                              uitest::pixelYUp(image, x - 3, row).lightness()) > 12;
        if (bar.progress > 0.5)
            EXPECT_GE(edges, 8);
        else
            EXPECT_EQ(edges, 0);
    }
    // The point (20, 124) is inside the empty bar, near its left end and below the label, so it
    // shows the bare track from which the label is told apart.
    const QColor track = uitest::pixelYUp(image, 2 * 20, 2 * 124);
    const QRectF label = uitest::inkBounds(image, bars[0].frame.adjusted(4, 3, -4, -3), track);
    ASSERT_FALSE(label.isNull()) << "the empty bar's label";
    EXPECT_NEAR(label.center().x(), bars[0].frame.center().x(), 3);

    // Only the circle asked for a background draws the dark track under its rings.
    const auto dark = [&](const QRectF& frame) {
        int count = 0;
        for (int x = 2 * frame.left(); x < 2 * frame.right(); ++x)
            for (int y = 2 * frame.top(); y < 2 * frame.bottom(); ++y)
                count += uitest::isDark(uitest::pixelYUp(image, x, y));
        return count;
    };
    EXPECT_EQ(dark(bare), 0);
    EXPECT_GT(dark(backed), 200);
    for (const QRectF& frame : {bare, backed}) {
        // Cutting 34 points from each side leaves the middle 62 by 62, which keeps the rings out
        // and measures the label alone.
        const QRectF percent = uitest::inkBounds(image, frame.adjusted(34, 34, -34, -34), backdrop);
        ASSERT_FALSE(percent.isNull());
        EXPECT_NEAR(percent.center().x(), frame.center().x(), 3);
        EXPECT_NEAR(percent.center().y(), frame.center().y(), 3);
    }
}
