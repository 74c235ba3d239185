/*
 * Builds paths from rectangles, ovals, rounded rectangles, arcs and curves, then checks what they
 * cover. Two tests paint the path and read pixels back, with y running up as in the path's own
 * coordinates; the others ask the path directly through contains, bounds and elements. Most
 * overlap checks rest on one rule: shapes run in the same direction, so appending adds to the
 * winding count and appending reversed subtracts from it.
 */
#include "platform/ui/Path.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

using uip::Color;
using uip::Path;

namespace {
const Color kBlack = Color::rgb(0, 0, 0);
}

TEST(UipPath, RoundedRectWithAppendedRectFillsTheOverlap) {
    Path path = Path::roundedRect({10, 10, 60, 40}, 8, 8);
    // The rounded rectangle covers x 10 to 70 and y 10 to 50, the appended one x 30 to 90 and y 20
    // to 40. At (50, 30) the winding count is 2, which still fills; (80, 45) is above the second
    // and right of the first.
    path.appendRect({30, 20, 60, 20});
    const QImage image = uitest::paint(100, 60, [&](uip::Canvas& canvas) { canvas.fill(path, kBlack); });
    uitest::saveSnapshot(image, "UipPath.RoundedRectWithAppendedRect");
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 50, 30))); // inside both shapes
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 80, 30))); // the rectangle alone
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 80, 45)));
    EXPECT_TRUE(path.contains({50, 30}));
}

TEST(UipPath, OvalWithReversedInnerOvalLeavesAHole) {
    Path path = Path::oval({10, 10, 80, 80});
    // The centre is wound once each way, so its count is 0 and it stays empty. (20, 50) is 30 from
    // the centre, between the radii 20 and 40, so only the outer oval counts there.
    path.appendReversed(Path::oval({30, 30, 40, 40}));
    const QImage image = uitest::paint(100, 100, [&](uip::Canvas& canvas) { canvas.fill(path, kBlack); });
    uitest::saveSnapshot(image, "UipPath.OvalWithReversedInnerOval");
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 50, 50)));
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 20, 50)));
    EXPECT_FALSE(path.contains({50, 50}));
    EXPECT_TRUE(path.contains({20, 50}));
}

TEST(UipPath, EveryPrimitiveRunsTheSameWay) {
    // Appended without reversing, two same-direction shapes never cancel under non-zero winding.
    for (const Path& inner : {Path::rect({40, 40, 20, 20}), Path::oval({40, 40, 20, 20}),
                              Path::roundedRect({40, 40, 20, 20}, 4, 4)}) {
        // Taken by value, because the body appends to it.
        for (Path outer : {Path::rect({0, 0, 100, 100}), Path::oval({0, 0, 100, 100}),
                           Path::roundedRect({0, 0, 100, 100}, 20, 20)}) {
            outer.append(inner);
            EXPECT_TRUE(outer.contains({50, 50}));
            // The count at the centre is 2 by now, so it takes two reversed copies to reach 0;
            // after one it would be 1 and still filled.
            outer.appendReversed(inner);
            outer.appendReversed(inner);
            EXPECT_FALSE(outer.contains({50, 50}));
        }
    }
}

TEST(UipPath, EvenOddRuleCutsOverlaps) {
    Path path = Path::rect({0, 0, 100, 100});
    path.appendRect({40, 40, 20, 20});
    EXPECT_EQ(path.windingRule(), Path::WindingRule::NonZero);
    path.setWindingRule(Path::WindingRule::EvenOdd);
    // The centre lies in both rectangles, and a count of 2 is even, so it is outside.
    EXPECT_FALSE(path.contains({50, 50}));
    // The appended path has the default non-zero rule; the receiver must keep its own.
    path.append(Path::rect({200, 200, 1, 1}));
    EXPECT_EQ(path.windingRule(), Path::WindingRule::EvenOdd);
}

TEST(UipPath, RoundedRectRadiusIsClampedToHalfTheSide) {
    // Each radius is limited by its own side: 50 becomes 20 across the width of 40 and 5 across
    // the height of 10.
    const Path clamped = Path::roundedRect({0, 0, 40, 10}, 50, 50);
    const Path capsule = Path::roundedRect({0, 0, 40, 10}, 20, 5);
    EXPECT_EQ(clamped.bounds(), QRectF(0, 0, 40, 10));
    EXPECT_EQ(clamped.qPainterPath(), capsule.qPainterPath());
    EXPECT_FALSE(clamped.contains({0.5, 0.5}));
    EXPECT_TRUE(clamped.contains({20, 5}));
}

TEST(UipPath, ArcsRunAnticlockwiseFromThePositiveXAxis) {
    Path quarter;
    quarter.appendArc({0, 0}, 10, 0, 90);
    EXPECT_NEAR(quarter.currentPoint().x(), 0, 1e-9);
    EXPECT_NEAR(quarter.currentPoint().y(), 10, 1e-9);
    EXPECT_NEAR(quarter.bounds().left(), 0, 1e-9);
    // QRectF's top is its smallest y, so here it is the lower edge. With left also 0, the arc
    // stays in the first quadrant.
    EXPECT_NEAR(quarter.bounds().top(), 0, 1e-9);

    Path clockwise;
    clockwise.appendArc({0, 0}, 10, 90, 0, true); // the same quarter, run the other way
    EXPECT_NEAR(clockwise.bounds().width(), 10, 1e-9);
    EXPECT_NEAR(clockwise.bounds().height(), 10, 1e-9);

    Path longWay;
    longWay.appendArc({0, 0}, 10, 90, 0); // anticlockwise from 90 to 0 is three quarters
    // The long way round passes both x = -10 and x = 10; the short quarter would be only 10 wide.
    EXPECT_NEAR(longWay.bounds().width(), 20, 1e-9);

    Path pie;
    pie.moveTo({0, 0});
    pie.appendArc({0, 0}, 10, 0, 90); // a current point gets a line to the arc's start
    pie.closePath();
    EXPECT_TRUE(pie.contains({3, 3}));
    EXPECT_FALSE(pie.contains({-3, 3}));
}

TEST(UipPath, TransformAndBounds) {
    Path path = Path::rect({0, 0, 10, 20});
    // QTransform applies the later scale to the points first: x 0 to 10 becomes 0 to 20, then
    // moves to 5 to 25. The other order would start at x = 10.
    path.transform(QTransform::fromTranslate(5, 5).scale(2, 1));
    EXPECT_EQ(path.bounds(), QRectF(5, 5, 20, 20));
    EXPECT_EQ(Path::oval({0, 0, 10, 10}).transformed(QTransform::fromTranslate(1, 2)).bounds(),
              QRectF(1, 2, 10, 10));
    EXPECT_TRUE(Path().isEmpty());
}

TEST(UipPath, ElementsReportCurvesAndClosedSubpaths) {
    using Type = Path::Element::Type;
    Path open;
    open.moveTo({0, 0});
    open.lineTo({10, 0});
    open.lineTo({5, 5});
    const auto openElements = open.elements();
    ASSERT_EQ(openElements.size(), 3u);
    EXPECT_EQ(openElements.back().type, Type::LineTo);

    Path curve;
    curve.moveTo({0, 0});
    curve.curveTo({10, 0}, {2, 5}, {8, 5});
    const auto curveElements = curve.elements();
    // A curve is one element holding three points, unlike QPainterPath, which stores it as three
    // elements.
    ASSERT_EQ(curveElements.size(), 2u);
    EXPECT_EQ(curveElements[1].type, Type::CurveTo);
    // The points come back in the order curveTo was given them.
    EXPECT_EQ(curveElements[1].points[0], QPointF(10, 0));
    EXPECT_EQ(curveElements[1].points[1], QPointF(2, 5));
    EXPECT_EQ(curveElements[1].points[2], QPointF(8, 5));

    EXPECT_EQ(Path::oval({0, 0, 10, 10}).elements().back().type, Type::ClosePath);
}
