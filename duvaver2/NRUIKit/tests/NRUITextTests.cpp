/*
 * Checks the default font choice and the rounding of text bounds. Line metrics are fed in directly
 * where exact numbers are wanted, and real strings are measured where only relations between
 * bounds and metrics can be relied on.
 */
#include "duvaver2/NRUIKit/NRUIText.h"

#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

TEST(NRUIText, DefaultFontIsTheSmallFaceBelowEightPoints) {
    EXPECT_EQ(NRUIDefaultFontSize(), 11);
    // The smaller face is chosen strictly below 8: 7.9 still gets it, 8 already gets the system
    // font.
    const uip::Font small = NRUIDefaultFontWithSize(7.9f);
    EXPECT_FLOAT_EQ(small.pointSize(), 7.9f);
    EXPECT_EQ(small.family(), uip::Font::named("LucidaGrande", 7.9).family());
    const uip::Font regular = NRUIDefaultFontWithSize(8);
    EXPECT_EQ(regular.pointSize(), 8);
    EXPECT_EQ(regular.family(), uip::Font::systemFont(8).family());
    EXPECT_EQ(NRUIDefaultFontWithSize(11).qFont().pixelSize(), 11);
}

TEST(NRUIText, BoundsWidthIsRoundedUpToAnEvenWholeNumber) {
    struct Case {
        double width, expectedWidth;
    };
    // The width goes up to the next multiple of 2: 34.1 / 2 = 17.05 becomes 18, giving 36, while
    // 34.0 stays as it is and 0 stays empty. The origin is on the baseline, so y is minus the
    // descent.
    for (const Case& c : {Case{33.2, 34}, Case{34.0, 34}, Case{34.1, 36}, Case{0.0, 0}, Case{0.5, 2}}) {
        const QRectF bounds = NRUIBoundsForLineMetrics({c.width, 8.6, 2.3});
        EXPECT_EQ(bounds.width(), c.expectedWidth) << c.width;
        EXPECT_EQ(bounds.height(), 11); // ceil(8.6 + 2.3)
        EXPECT_DOUBLE_EQ(bounds.y(), -2.3);
        EXPECT_EQ(bounds.x(), 0);
    }
}

TEST(NRUIText, AttributedStringBoundsOfRealText) {
    const uip::AttributedString title("Click Me", NRUIDefaultFontWithSize(NRUIDefaultFontSize()));
    const QRectF bounds = NRUIAttributedStringBounds(title);
    const auto metrics = title.lineMetrics();
    ASSERT_TRUE(metrics);
    EXPECT_EQ(std::fmod(bounds.width(), 2.0), 0.0);
    EXPECT_GE(bounds.width(), metrics->width);
    // Rounding up to an even number adds less than 2 to the measured width.
    EXPECT_LT(bounds.width(), metrics->width + 2);
    EXPECT_EQ(bounds.height(), std::ceil(metrics->ascent + metrics->descent));
    EXPECT_LE(bounds.height(), 21); // a 21-point control holds its title
    // Empty text gives a null rectangle, without even the height of a line.
    EXPECT_EQ(NRUIAttributedStringBounds(uip::AttributedString("", uip::Font::systemFont(11))), QRectF());
    EXPECT_EQ(NRUIHeightForFont(uip::Font::systemFont(11)),
              NRUIAttributedStringBounds(uip::AttributedString("a", uip::Font::systemFont(11))).height());
}
