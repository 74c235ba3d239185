/*
 * Checks the geometry helpers against results worked out by hand: centring and fitting rectangles,
 * turning points into angles and back, rotation, and rounding to device pixels. Angles are
 * fractions of a turn, clockwise from straight up, with y counting upwards; the one radian variant
 * turns the other way. Edge cases matter most here: empty sizes, the wrap at a full turn, halves
 * and negative zero.
 */
#include "duvaver2/NRUIKit/NRUIGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectPointNear(const QPointF& actual, const QPointF& expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

} // namespace

TEST(NRUIGeometry, CenterRectInRectIgnoresTheInnerOrigin) {
    // 100 + (40 - 10) / 2 = 115 and 50 + (20 - 4) / 2 = 58.
    EXPECT_EQ(NRUICenterRectInRect({0, 0, 10, 4}, {100, 50, 40, 20}), QRectF(115, 58, 10, 4));
    EXPECT_EQ(NRUICenterRectInRect({-7, 99, 10, 4}, {100, 50, 40, 20}), QRectF(115, 58, 10, 4));
    EXPECT_EQ(NRUICenterOfRect({10, 20, 30, 40}), QPointF(25, 40));
}

TEST(NRUIGeometry, ResizeRectToSizeFitsIntoABoxAtTheZeroPoint) {
    struct Case {
        QRectF rect;
        QSizeF size;
        QRectF expected;
    };
    // The smaller of the two ratios sets the scale and the result is centred in the size. For 20
    // by 10 into 10 by 10 that is min(0.5, 1) = 0.5, giving 10 by 5 at y = 2.5.
    for (const Case& c : {
             Case{{5, 5, 20, 10}, {10, 10}, {0, 2.5, 10, 5}},
             Case{{5, 5, 20, 10}, {20, 10}, {5, 5, 20, 10}}, // same size: unchanged, origin kept
             Case{{0, 0, 8, 16}, {32, 32}, {8, 0, 16, 32}},
             Case{{3, 3, 16, 16}, {(16 + 2) * 2, 32}, {2, 0, 32, 32}},
             // Nothing to fit into, or nothing to fit: the empty rectangle instead of a division by 0.
             Case{{5, 5, 20, 10}, {0, 10}, {}},
             Case{{5, 5, 20, 10}, {0, 0}, {}},
             Case{{5, 5, 0, 0}, {16, 16}, {}},
             Case{{5, 5, 0, 10}, {16, 16}, {}},
         }) {
        const QRectF result = NRUIResizeRectToSize(c.rect, c.size);
        EXPECT_EQ(result, c.expected)
            << result.x() << "," << result.y() << " " << result.width() << "x" << result.height();
        EXPECT_FALSE(std::isnan(result.x()) || std::isnan(result.width()));
    }
}

TEST(NRUIGeometry, AngleOfPointAtTheFourQuadrants) {
    struct Case {
        QPointF point;
        double angle;
    };
    for (const Case& c : {Case{{0, 5}, 0.0}, Case{{5, 0}, 0.25}, Case{{0, -5}, 0.5}, Case{{-5, 0}, 0.75},
                          Case{{5, 5}, 0.125}, Case{{-5, 5}, 0.875}}) {
        EXPECT_NEAR(NRUIAngleOfPointRelativeToCenter(c.point, {0, 0}), c.angle, 1e-7)
            << c.point.x() << "," << c.point.y();
        // The way back: the angle and the distance must rebuild the point. For (5, 5), 0.125 of a
        // turn at radius 7.07 gives 5 on both axes.
        expectPointNear(NRUIPointForAngleRelativeToCenterWithRadius(
                            c.angle, std::hypot(c.point.x(), c.point.y()), {0, 0}),
                        c.point, 1e-5);
    }
    // Relative to its centre this is (0, 5), straight up.
    EXPECT_NEAR(NRUIAngleOfPointRelativeToCenter({10, 25}, {10, 20}), 0.0, 1e-7);
    // Just left of straight up wraps to the end of the turn, never below 0.
    const double wrapped = NRUIAngleOfPointRelativeToCenter({-1e-3, 5}, {0, 0});
    // 0.001 across over 5 up is about 0.00003 of a turn, so the result is near 0.99997.
    EXPECT_GT(wrapped, 0.99);
    EXPECT_LT(wrapped, 1.0);
    expectPointNear(NRUIPointForAngleRelativeToCenterWithRadius(0.25, 10, {0, 0}), {10, 0});
    // Half a turn points straight down: 4 - 10 = -6.
    expectPointNear(NRUIPointForAngleRelativeToCenterWithRadius(0.5, 10, {3, 4}), {3, -6});
}

TEST(NRUIGeometry, RotationByTurnsIsClockwiseAndByRadiansAnticlockwise) {
    expectPointNear(NRUIRotatePointAroundCenterPoint({0, 1}, 0.25, {0, 0}), {1, 0});
    expectPointNear(NRUIRotatePointAroundCenterPoint({0, 1}, 0.5, {0, 0}), {0, -1});
    // The offset (0, 1) from the centre turns to (1, 0), which gives (6, 5).
    expectPointNear(NRUIRotatePointAroundCenterPoint({5, 6}, 0.25, {5, 5}), {6, 5});
    expectPointNear(NRUIRotatePointAroundCenterPointWithRadians({0, 1}, M_PI / 2, {0, 0}), {-1, 0});
    expectPointNear(NRUIRotatePointAroundCenterPointWithRadians({1, 0}, M_PI / 2, {0, 0}), {0, 1});
}

TEST(NRUIGeometry, AlignRectToDevicePixelsRoundsHalvesAwayFromZero) {
    struct Case {
        double value, scale, expected;
    };
    // The value is scaled, rounded and scaled back: 1.3 * 1.5 = 1.95 becomes 2, and 2 / 1.5 = 4/3.
    // The value just under 0.5 catches rounding done by adding 0.5 and flooring, as that sum is
    // already 1 in a double. 1e17 is too large for a 32-bit integer and must come back unchanged.
    for (const Case& c : {Case{0.5, 1, 1}, Case{-0.5, 1, -1}, Case{2.5, 1, 3}, Case{-2.5, 1, -3},
                          Case{0.49999999999999994, 1, 0}, Case{-0.3, 1, -0.0}, Case{0.25, 2, 0.5},
                          Case{-0.75, 2, -1}, Case{1.3, 1.5, 4.0 / 3}, Case{1e17, 1, 1e17}}) {
        const QPointF corner(c.value, c.value);
        const QRectF aligned = NRUIAlignRectToDevicePixels(QRectF(corner, corner), c.scale);
        EXPECT_EQ(aligned.left(), c.expected) << c.value << " at " << c.scale;
        // -0.0 equals 0 in the comparison above, so the sign bit is checked separately: -0.3 has
        // to give -0.0.
        EXPECT_EQ(std::signbit(aligned.top()), std::signbit(c.expected)) << c.value << " at " << c.scale;
    }
}
