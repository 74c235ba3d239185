#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColorFromStringGenerator.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

void expectHsb(const uip::Color& color, float hue, float saturation, float brightness) {
    EXPECT_NEAR(color.hueComponent(), hue, 1e-4);
    EXPECT_NEAR(color.saturationComponent(), saturation, 1e-4);
    EXPECT_NEAR(color.brightnessComponent(), brightness, 1e-4);
    EXPECT_EQ(color.alphaComponent(), 1);
}

} // namespace

// Sums over the lower-cased UTF-8 bytes b at positions i: H = b/((i+3)42), S = b/((i+2)64),
// V = b/((i+1)128); hue = H mod 1, saturation = 0.5 + S mod 0.3, brightness = 0.8 + V mod 0.2,
// where a remainder below 0.001 becomes the top minus its magnitude.
TEST(NRUIColorFromStringGenerator, GivesTheHandComputedColours) {
    NRUIColorFromStringGenerator generator;
    // "": all sums 0, below 0.001, so every component is its top; hue 1.0 reads back as 0.
    expectHsb(generator.colorFromString(""), 0.0f, 0.8f, 1.0f);
    // "abc" (97, 98, 99): H = 97/126 + 98/168 + 99/210 = 1.824603, S = 97/128 + 98/192 + 99/256 =
    // 1.654948, V = 97/128 + 98/256 + 99/384 = 1.398438.
    expectHsb(generator.colorFromString("abc"), 0.824603f, 0.654948f, 0.998438f);
    // "Hi" as "hi" (104, 105): H = 104/126 + 105/168 = 1.450397, S = 104/128 + 105/192 = 1.359375,
    // V = 104/128 + 105/256 = 1.222656.
    expectHsb(generator.colorFromString("Hi"), 0.450397f, 0.659375f, 0.822656f);
    // "é" is one UTF-16 unit, so only its first UTF-8 byte, 0xC3 = -61 signed, counts:
    // H = -61/126 = -0.484127 -> 1 - 0.484127; S = -61/128 = -0.476563 -> mod 0.3 = -0.176563 ->
    // 0.3 - 0.176563; V = -0.476563 -> mod 0.2 = -0.076563 -> 0.2 - 0.076563.
    expectHsb(generator.colorFromString(QStringLiteral("\u00e9")), 0.515873f, 0.623438f, 0.923438f);
}

TEST(NRUIColorFromStringGenerator, LetterCaseGivesTheVeryColourCached) {
    NRUIColorFromStringGenerator generator;
    const uip::Color first = generator.colorFromString("Kick Drum");
    EXPECT_EQ(generator.colorFromString("KICK DRUM"), first);
    EXPECT_EQ(generator.colorFromString("kick drum"), first);
    EXPECT_EQ(NRUIColor::colorFromString("abc"), NRUIColor::colorFromString("ABC"));
    EXPECT_NE(generator.colorFromString("snare"), first);
}

TEST(NRUIColorFromStringGenerator, NumbersAreSpeltAsDigitWordsLeastSignificantFirst) {
    EXPECT_EQ(NRUIColor::colorFromNumber(12), NRUIColor::colorFromString("TwoLOLOne"));
    EXPECT_EQ(NRUIColor::colorFromNumber(907), NRUIColor::colorFromString("SevenZeroNine"));
    EXPECT_EQ(NRUIColor::colorFromNumber(0), NRUIColor::colorFromString(""));
    // Negative numbers have no digit words of their own: their magnitude is spelt.
    EXPECT_EQ(NRUIColor::colorFromNumber(-12), NRUIColor::colorFromNumber(12));
    // The smallest number spelt backwards: 9223372036854775808.
    EXPECT_EQ(NRUIColor::colorFromNumber(std::numeric_limits<int64_t>::min()),
              NRUIColor::colorFromString(
                  "EightZeroEightFiveSevenSevenFourFiveEightSixThreeZeroTwoLOLSevenThreeThree"
                  "TwoLOLTwoLOLNine"));
}
