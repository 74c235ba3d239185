/*
 * Paints two-colour gradients into small images and reads pixels back, counting y from the bottom,
 * to check the direction and extent of linear and radial fills. The colour between several stops
 * is checked directly, without painting.
 */
#include "platform/ui/Gradient.h"

#include "UiTestSupport.h"
#include "platform/ui/Path.h"

#include <gtest/gtest.h>

using uip::Color;
using uip::Gradient;

TEST(UipGradient, NinetyDegreesRunsFromBottomToTop) {
    const Gradient gradient(Color::rgb(0, 0, 0), Color::rgb(1, 1, 1));
    const QImage image = uitest::paint(40, 40, [&](uip::Canvas& canvas) {
        gradient.fill(canvas, uip::Path::rect({0, 0, 40, 40}), 90);
    });
    uitest::saveSnapshot(image, "UipGradient.NinetyDegrees");
    // The samples lie one pixel inside the edges, so they are not pure black and white: row 1 is
    // about 1.5 / 40 of the way up, a lightness near 10, and row 38 is near 245.
    const QColor bottom = uitest::pixelYUp(image, 20, 1), top = uitest::pixelYUp(image, 20, 38);
    EXPECT_LT(bottom.lightness(), 20);
    EXPECT_GT(top.lightness(), 235);
    EXPECT_EQ(uitest::pixelYUp(image, 5, 20), uitest::pixelYUp(image, 35, 20)); // no change across
}

TEST(UipGradient, ZeroDegreesRunsFromLeftToRightAcrossThePathsBounds) {
    const Gradient gradient(Color::rgb(0, 0, 0), Color::rgb(1, 1, 1));
    const QImage image = uitest::paint(100, 20, [&](uip::Canvas& canvas) {
        // The gradient has to span the path, 50 to 100, and not the canvas. At x = 51 it is then
        // about 3% along and nearly black; spread over the canvas it would be mid-grey there.
        gradient.fill(canvas, uip::Path::rect({50, 0, 50, 20}), 0);
    });
    EXPECT_LT(uitest::pixelYUp(image, 51, 10).lightness(), 20);
    EXPECT_GT(uitest::pixelYUp(image, 98, 10).lightness(), 235);
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 25, 10))); // outside the path
}

TEST(UipGradient, FourStopsInterpolateBetweenNeighbours) {
    // The stops are given out of order and must end up sorted by location, which puts 0.25 at
    // index 1.
    const Gradient gradient({{Color::rgb(1, 0, 0), 0.0},
                             {Color::rgb(0, 0, 1), 1.0},
                             {Color::rgb(0, 1, 0), 0.25},
                             {Color::rgb(0, 0, 0), 0.75}});
    EXPECT_EQ(gradient.stops()[1].location, 0.25);
    EXPECT_EQ(gradient.interpolatedColorAtLocation(0.0), Color::rgb(1, 0, 0));
    // 0.5 is half way between green at 0.25 and black at 0.75.
    EXPECT_EQ(gradient.interpolatedColorAtLocation(0.5), Color::rgb(0, 0.5f, 0));
    EXPECT_EQ(gradient.interpolatedColorAtLocation(1.0), Color::rgb(0, 0, 1));
    // A location before the first stop takes that stop's colour.
    EXPECT_EQ(gradient.interpolatedColorAtLocation(-3.0), Color::rgb(1, 0, 0));
}

TEST(UipGradient, RadialStartsAtTheRelativeCentre) {
    const Gradient gradient(Color::rgb(0, 0, 0), Color::rgb(1, 1, 1));
    const QImage image = uitest::paint(40, 40, [&](uip::Canvas& canvas) {
        gradient.fillRadial(canvas, uip::Path::rect({0, 0, 40, 40}), {-1, -1}); // bottom-left corner
    });
    uitest::saveSnapshot(image, "UipGradient.RadialFromBottomLeft");
    EXPECT_LT(uitest::pixelYUp(image, 0, 0).lightness(), 20);
    EXPECT_GT(uitest::pixelYUp(image, 39, 39).lightness(), 235);
    // Both pixels are equally far from the corner, so a circular gradient gives them the same
    // colour.
    EXPECT_EQ(uitest::pixelYUp(image, 30, 0), uitest::pixelYUp(image, 0, 30));
}
