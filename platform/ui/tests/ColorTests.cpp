/*
 * Checks how a colour converts between red, green, blue and hue, saturation, brightness, how it
 * blends and clamps, and how it passes to and from QColor. Components that went through float
 * arithmetic are compared within a tolerance, while whole colours are compared with their own
 * equality, which also tells the clear colour from a transparent black.
 */
#include "platform/ui/Color.h"

#include <gtest/gtest.h>

using uip::Color;

TEST(UipColor, HueSaturationBrightnessRoundTrip) {
    struct Case {
        float hue, saturation, brightness;
    };
    for (const Case c : {Case{0.0f, 1.0f, 1.0f}, Case{0.25f, 0.5f, 0.8f}, Case{0.562f, 0.816f, 0.673f},
                         Case{0.906f, 0.3f, 0.913f}}) {
        const Color color = Color::hsb(c.hue, c.saturation, c.brightness, 0.5f);
        EXPECT_NEAR(color.hueComponent(), c.hue, 1e-5f);
        EXPECT_NEAR(color.saturationComponent(), c.saturation, 1e-5f);
        EXPECT_NEAR(color.brightnessComponent(), c.brightness, 1e-5f);
        EXPECT_FLOAT_EQ(color.alphaComponent(), 0.5f);
    }
}

TEST(UipColor, GreysHaveHueAndSaturationZero) {
    // With saturation 0 the three channels equal the brightness, 0.913, so the hue 0.906 cannot be
    // recovered and reads back as 0.
    const Color grey = Color::hsb(0.906f, 0.0f, 0.913f);
    EXPECT_FLOAT_EQ(grey.redComponent(), 0.913f);
    EXPECT_FLOAT_EQ(grey.hueComponent(), 0.0f);
    EXPECT_FLOAT_EQ(grey.saturationComponent(), 0.0f);
    EXPECT_EQ(Color::white(0.5f), Color::rgb(0.5f, 0.5f, 0.5f));
    // Black has no spread between its channels and no brightness, so a plain division for the hue
    // would give no number.
    EXPECT_FLOAT_EQ(Color::rgb(0, 0, 0).hueComponent(), 0.0f);
}

TEST(UipColor, PrimaryHues) {
    EXPECT_FLOAT_EQ(Color::rgb(1, 0, 0).hueComponent(), 0.0f);
    EXPECT_NEAR(Color::rgb(0, 1, 0).hueComponent(), 1.0f / 3, 1e-6f);
    EXPECT_NEAR(Color::rgb(0, 0, 1).hueComponent(), 2.0f / 3, 1e-6f);
    // Magenta lies between blue and red, where the hue must come out as 5/6 and not as -1/6.
    EXPECT_NEAR(Color::rgb(1, 0, 1).hueComponent(), 5.0f / 6, 1e-6f);
    // Hue is a circle: 1 is the same red as 0.
    EXPECT_EQ(Color::hsb(1.0f, 1.0f, 1.0f), Color::rgb(1, 0, 0));
}

TEST(UipColor, BlendedIsComponentLerpIncludingAlpha) {
    const Color from = Color::rgb(0.2f, 0.4f, 0.6f, 1.0f);
    const Color to = Color::rgb(1.0f, 0.0f, 0.2f, 0.0f);
    const Color half = from.blended(0.5f, to);
    EXPECT_FLOAT_EQ(half.redComponent(), 0.6f);
    EXPECT_FLOAT_EQ(half.greenComponent(), 0.2f);
    EXPECT_FLOAT_EQ(half.blueComponent(), 0.4f);
    EXPECT_FLOAT_EQ(half.alphaComponent(), 0.5f);
    EXPECT_EQ(from.blended(0.0f, to), from);
    EXPECT_EQ(from.blended(1.0f, to), to);
}

TEST(UipColor, ClearColourIsKnownByIdentityNotByAlpha) {
    EXPECT_TRUE(Color::clear().isClear());
    EXPECT_FALSE(Color::rgb(0, 0, 0, 0).isClear());
    EXPECT_NE(Color::clear(), Color::rgb(0, 0, 0, 0));
    EXPECT_FALSE(Color::clear().withAlphaComponent(0.0f).isClear());
}

TEST(UipColor, ComponentsAreClampedToUnitRange) {
    const Color color = Color::rgb(1.5f, -0.5f, 0.5f, 2.0f);
    EXPECT_EQ(color, Color::rgb(1.0f, 0.0f, 0.5f, 1.0f));
}

TEST(UipColor, PaintColoursRoundTripAtEightBits) {
    // 51 / 255 is 0.2, so these components fall on whole eighth-bit steps and nothing is lost to
    // rounding in QColor.
    const Color color = Color::rgb(51 / 255.0f, 102 / 255.0f, 1.0f, 0.2f);
    EXPECT_EQ(color.toQColor(), QColor(51, 102, 255, 51));
    const Color back = Color::fromQColor(QColor(51, 102, 255, 51));
    EXPECT_NEAR(back.redComponent(), color.redComponent(), 1e-6f);
    EXPECT_NEAR(back.alphaComponent(), 0.2f, 1e-6f);
}
