/*
 * Pins down what a colour value promises: reading and printing hex text, building from either
 * component set, changing single fields, deriving new colours, stepping by level, random variation
 * and archiving. A colour carries red, green and blue next to hue, saturation and brightness, so
 * two helpers compare each description on its own. Expected numbers are written out by hand and
 * compared with a small tolerance where a conversion rounds, but exactly where a stored value must
 * come back as it went in. The tests share no state, so they can run in any order.
 */
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Components travel in single precision.
constexpr double kSingle = 1e-6;

struct Rgb {
    double red, green, blue;
};

// Alpha defaults to 1, so a call that leaves it out also asserts that the colour is opaque.
void expectRgb(const NRUIColor& color, Rgb expected, double alpha = 1) {
    EXPECT_NEAR(color.red(), expected.red, kSingle);
    EXPECT_NEAR(color.green(), expected.green, kSingle);
    EXPECT_NEAR(color.blue(), expected.blue, kSingle);
    EXPECT_NEAR(color.alpha(), alpha, kSingle);
}

// The default tolerance leaves room for a conversion from red, green and blue; some callers pass
// kSingle where the components were given directly. Hue is compared without wrapping, so 0 and 1
// count as different, and alpha is not looked at.
void expectHsb(const NRUIColor& color, double hue, double saturation, double brightness,
               double tolerance = 1e-5) {
    EXPECT_NEAR(color.hue(), hue, tolerance);
    EXPECT_NEAR(color.saturation(), saturation, tolerance);
    EXPECT_NEAR(color.brightness(), brightness, tolerance);
}

} // namespace

TEST(NRUIColor, HexTextGivesItsColourAndMalformedTextGivesOpaqueBlack) {
    constexpr Rgb black{0, 0, 0};
    const struct Case {
        const char* text;
        Rgb expected;
    } cases[] = {
        {"   ", black}, // not empty before trimming, empty after
        {" #1a2B3c\n", {0x1a / 255.0, 0x2b / 255.0, 0x3c / 255.0}},
        {"1A2b3C", {0x1a / 255.0, 0x2b / 255.0, 0x3c / 255.0}},
        {"#abc", {0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0}},
        {"ABC", {0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0}},
        {"fffff", {1, 1, 1}},
        {"88888", {0x88 / 255.0, 0x88 / 255.0, 0x88 / 255.0}},
        {"12345", black}, // five digits must all be equal
        {"aaaaA", black}, // in the same case too
        {"#1234", black},
        {"#11223344", black},
        {"##abc", black}, // only one "#" is dropped
        {"0x123456", black},
        {"12 456", black},
        {"#", black},
        {"ghijkl", black},
        {"abcdeg", black},
    };
    // Malformed text still yields a present, opaque black colour, so a caller cannot tell it from
    // "000000" by the result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<NRUIColor> color = NRUIColor::colorWithHex(QString::fromUtf8(c.text));
        ASSERT_TRUE(color.has_value());
        expectRgb(*color, c.expected);
    }
    // Text that is empty from the start gives no colour at all, unlike the blanks in the first
    // case, which only become empty by trimming.
    EXPECT_FALSE(NRUIColor::colorWithHex(QString()).has_value());
    EXPECT_FALSE(NRUIColor::colorWithHex(QStringLiteral("")).has_value());
}

TEST(NRUIColor, HexStringTruncatesAndKeepsGreenInUpperCase) {
    EXPECT_EQ(NRUIColor::colorWithHex("0a0b0c")->hexString(), "0a0B0c");
    EXPECT_EQ(NRUIColor::colorWithRedGreenBlueAndAlpha(1, 1, 1, 1).hexString(), "ffFFff");
    // Together with the 0.5 below, this fixes the scale at just under 256: 0.999 * 255 would be
    // 254.7 and print fe, while 0.5 * 256 would be 128 and print 80.
    EXPECT_EQ(NRUIColor::colorWithRedGreenBlueAndAlpha(0.999f, 0, 0, 1).hexString(), "ff0000");
    EXPECT_EQ(NRUIColor::colorWithRedGreenBlueAndAlpha(0.5f, 0.5f, 0, 0).hexString(), "7f7F00");
    // Every byte survives a round trip through the text.
    for (int byte = 0; byte < 256; ++byte) {
        // Blue gets 255 - byte, which never equals byte, so swapping red and blue would fail for
        // each value.
        const QString text = QString::asprintf("%02x%02X%02x", byte, byte, 255 - byte);
        EXPECT_EQ(NRUIColor::colorWithHex(text)->hexString(), text);
    }
    // Components set outside 0..1 still give six digits.
    NRUIColor odd = NRUIColor::colorWithRedGreenBlueAndAlpha(0, 0, 0, 1);
    // Each value lands on the nearer end: -0.5 prints as 00 and 3 as ff.
    odd.setRed(-0.5);
    odd.setBlue(3);
    EXPECT_EQ(odd.hexString(), "0000ff");
}

TEST(NRUIColor, ConstructorsFillBothDescriptions) {
    // Hue 0.5 is 180 degrees, so green and blue take the full brightness 0.8 and red gets 0.8 * (1
    // - 0.5) = 0.4.
    const NRUIColor fromHsb = NRUIColor::colorWithHueSatBriAndAlpha(0.5f, 0.5f, 0.8f, 0.25f);
    expectHsb(fromHsb, 0.5, 0.5, 0.8, kSingle);
    expectRgb(fromHsb, {0.4, 0.8, 0.8}, 0.25);

    const NRUIColor fromRgb = NRUIColor::colorWithRedGreenBlueAndAlpha(1, 0.5f, 0, 1);
    // Red is the largest and blue the smallest component, so the hue is 60 * (0.5 - 0) / (1 - 0) =
    // 30 degrees.
    expectHsb(fromRgb, 30.0 / 360, 1, 1);
    // Greys have hue 0.
    expectHsb(NRUIColor::colorWithRedGreenBlueAndAlpha(0.3f, 0.3f, 0.3f, 1), 0, 0, 0.3);

    const NRUIColor fromPlatform = NRUIColor::colorWithNSColor(uip::Color::rgb(0, 0, 1, 0.5f));
    expectRgb(fromPlatform, {0, 0, 1}, 0.5);
    expectHsb(fromPlatform, 240.0 / 360, 1, 1);
    EXPECT_EQ(fromPlatform.NSColor(), uip::Color::rgb(0, 0, 1, 0.5f));

    // The stored fields are the single-precision arguments.
    EXPECT_EQ(NRUIColor::colorWithHueSatBriAndAlpha(0.1f, 0.2f, 0.3f, 1).hue(), double(0.1f));
    // The cast matters: 0.1f widened to double differs from the double 0.1, so an exact comparison
    // with the plain literal would fail.
    EXPECT_EQ(NRUIColor::colorWithRedGreenBlueAndAlpha(0.1f, 0.2f, 0.3f, 1).red(), double(0.1f));
}

TEST(NRUIColor, ComponentsOutsideTheUnitRangeAreClampedWhenAColourIsBuilt) {
    const NRUIColor color = NRUIColor::colorWithHueSatBriAndAlpha(0.3f, -0.2f, 1.4f, 2);
    // Saturation -0.2 becomes 0 and brightness 1.4 becomes 1, which makes the colour white; the
    // hue 0.3 survives in its own field although white does not show it.
    expectHsb(color, 0.3, 0, 1, kSingle);
    expectRgb(color, {1, 1, 1});
    expectRgb(NRUIColor::colorWithRedGreenBlueAndAlpha(-1, 2, 0.5f, -3), {0, 1, 0.5}, 0);
}

TEST(NRUIColor, SettersChangeOneFieldOnly) {
    NRUIColor color = *NRUIColor::colorWithHex("336699");
    const QString hex = color.hexString();
    const uip::Color platform = color.NSColor();
    // Neither red, green and blue, seen through the hex text, nor the platform colour is
    // recomputed, so after a setter the descriptions may disagree.
    color.setHue(0.9);
    EXPECT_EQ(color.hue(), 0.9);
    EXPECT_EQ(color.hexString(), hex);
    EXPECT_EQ(color.NSColor(), platform);
    EXPECT_EQ(NRUIColor(), NRUIColor::colorWithRedGreenBlueAndAlpha(0, 0, 0, 0)); // transparent black
}

TEST(NRUIColor, DerivedColoursReplaceOneComponentAndKeepTheRest) {
    const NRUIColor base = NRUIColor::colorWithHueSatBriAndAlpha(0.3f, 0.5f, 0.9f, 0.7f);
    expectHsb(base.colorWithNewBrightness(0.2f), 0.3, 0.5, 0.2);
    expectHsb(base.colorWithNewHue(0.6f), 0.6, 0.5, 0.9);
    expectHsb(base.colorWithNewSaturation(0.1f), 0.3, 0.1, 0.9);
    // Alpha belongs to neither component set, so it has to be carried over separately.
    EXPECT_NEAR(base.colorWithNewBrightness(0.2f).alpha(), 0.7, kSingle);

    const NRUIColor rgb = NRUIColor::colorWithRedGreenBlueAndAlpha(0.1f, 0.2f, 0.3f, 0.4f);
    expectRgb(rgb.colorWithNewRed(0.9f), {0.9, 0.2, 0.3}, 0.4);
    expectRgb(rgb.colorWithNewGreen(0.9f), {0.1, 0.9, 0.3}, 0.4);
    expectRgb(rgb.colorWithNewBlue(0.9f), {0.1, 0.2, 0.9}, 0.4);
    expectRgb(rgb.colorWithNewAlpha(0.9f), {0.1, 0.2, 0.3}, 0.9);
    EXPECT_EQ(rgb, NRUIColor::colorWithRedGreenBlueAndAlpha(0.1f, 0.2f, 0.3f, 0.4f)); // unchanged
}

// One level up adds 0.15 to brightness, takes 0.1 from saturation and turns the hue by 7 degrees;
// one level down does the reverse. Brightness wraps here, whereas nsColorWithLevel stops at 0 and
// 1.
TEST(NRUIColor, LevelStepsTurnTheHueAndWrapEveryComponent) {
    const NRUIColor color = NRUIColor::colorWithHueSatBriAndAlpha(0.1f, 0.6f, 0.9f, 0.5f);
    EXPECT_EQ(color.colorWithLevel(0), color);
    // Brightness 0.9 + 0.15 passes 1 and starts again from 0.
    const NRUIColor brighter = color.brighterColor();
    expectHsb(brighter, 0.1 + 7.0 / 360, 0.5, 0.05);
    EXPECT_NEAR(brighter.alpha(), 0.5, kSingle);
    expectHsb(color.darkerColor(), 0.1 - 7.0 / 360, 0.7, 0.75);
    // Inside 0.25..0.75 the hue turns the other way; at the bounds it does not.
    EXPECT_NEAR(NRUIColor::colorWithHueSatBriAndAlpha(0.5f, 0.5f, 0.5f, 1).darkerColor().hue(),
                0.5 + 7.0 / 360, 1e-6);
    EXPECT_NEAR(NRUIColor::colorWithHueSatBriAndAlpha(0.25f, 0.5f, 0.5f, 1).brighterColor().hue(),
                0.25 + 7.0 / 360, 1e-6);
    EXPECT_NEAR(NRUIColor::colorWithHueSatBriAndAlpha(0.75f, 0.5f, 0.5f, 1).brighterColor().hue(),
                0.75 + 7.0 / 360, 1e-6);
    // A hue pushed below 0 wraps to just under 1.
    EXPECT_NEAR(NRUIColor::colorWithHueSatBriAndAlpha(0, 0.5f, 0.5f, 1).darkerColor().hue(), 1 - 7.0 / 360,
                1e-6);
}

TEST(NRUIColor, RandomColoursStayBelowOneAndVariationsStayInRange) {
    for (int i = 0; i < 500; ++i) {
        const NRUIColor color = NRUIColor::randomColor();
        for (double component : {color.red(), color.green(), color.blue()}) {
            // Strictly below 1 and a whole number of 255ths means 254/255 at most, so pure white
            // cannot come up.
            EXPECT_LT(component, 1.0);
            EXPECT_GE(component, 0.0);
            // A whole number of 255ths.
            EXPECT_NEAR(component * 255, std::round(component * 255), 1e-3);
        }
        EXPECT_EQ(color.alpha(), 1.0);
    }
    // The base lies close to the ends: a move of 0.09 could take the hue to 1.07, saturation to
    // 1.04 and brightness to -0.04, so wrapping and both stops get exercised.
    const NRUIColor base = NRUIColor::colorWithHueSatBriAndAlpha(0.98f, 0.95f, 0.05f, 0.6f);
    for (int i = 0; i < 500; ++i) {
        const NRUIColor varied =
            base.randomVariationWithDivergentHueSaturationAndBrightness(0.1f, 0.1f, 0.1f);
        // At most 0.09 either way; the hue wraps, saturation and brightness stop at 0 and 1.
        const double hueMove = std::remainder(varied.hue() - base.hue(), 1.0);
        // std::remainder gives the shorter signed way round the circle: from 0.98 to 0.05 the
        // plain difference is -0.93, but the move is 0.07.
        EXPECT_LE(std::abs(hueMove), 0.09 + 1e-6);
        EXPECT_GE(varied.hue(), 0.0);
        EXPECT_LE(varied.hue(), 1.0);
        EXPECT_LE(std::abs(varied.saturation() - base.saturation()), 0.09 + 1e-6);
        EXPECT_LE(varied.saturation(), 1.0);
        EXPECT_GE(varied.brightness(), 0.0);
        EXPECT_NEAR(varied.alpha(), 0.6, kSingle);
    }
    // A divergence below one hundredth, zero or nonsense allows no move at all.
    for (float divergence : {0.005f, 0.0f, -3.0f, std::nanf("")}) {
        EXPECT_EQ(
            base.randomVariationWithDivergentHueSaturationAndBrightness(divergence, divergence, divergence),
            base);
    }
}

TEST(NRUIColor, ArchiveRestoresTheComponentsInSinglePrecision) {
    NRUIColor color = NRUIColor::colorWithHueSatBriAndAlpha(0.123456789f, 0.5f, 0.25f, 0.75f);
    // The setter keeps the full double, so the loss of digits checked below happens on the way
    // into the archive.
    color.setHue(0.1234567890123); // beyond single precision
    foundation::PlistValue::Dictionary archive;
    color.encodeWithCoder(archive);
    ASSERT_EQ(archive.size(), 7u);
    EXPECT_EQ(archive.at("hue").toDouble(), double(0.1234567890123f));
    const NRUIColor restored(archive);
    EXPECT_EQ(restored.hue(), double(0.1234567890123f));
    // Red was never set in double precision, so it survives the archive exactly.
    EXPECT_EQ(restored.red(), color.red());
    EXPECT_EQ(restored.alpha(), 0.75);

    // Missing or non-numeric keys read as 0.
    archive.erase("red");
    // The text reads as 0, so the restored colour is fully transparent despite what the word says.
    archive["alpha"] = "opaque";
    const NRUIColor damaged(archive);
    EXPECT_EQ(damaged.red(), 0);
    EXPECT_EQ(damaged.alpha(), 0);
    EXPECT_EQ(damaged.green(), color.green());
}
