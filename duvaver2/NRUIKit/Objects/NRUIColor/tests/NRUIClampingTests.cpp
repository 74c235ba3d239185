#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIClamping.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NRUIClamping, ClampTestsTheUpperBoundFirst) {
    EXPECT_EQ(NRUIClamf(5, 0, 1), 1);
    EXPECT_EQ(NRUIClamf(-5, 0, 1), 0);
    EXPECT_EQ(NRUIClamf(0.5, 0, 1), 0.5);
    // With the bounds crossed, a value above the maximum gives the maximum and any other the minimum.
    EXPECT_EQ(NRUIClamf(5, 2, 1), 1);
    EXPECT_EQ(NRUIClamf(0.5, 2, 1), 2);
}

TEST(NRUIClamping, RollOverWrapsByTheRemainder) {
    struct Case {
        double value, minimum, maximum, expected;
    };
    for (const Case& c : {Case{1.0, 0, 1, 0.0}, Case{-1.25, 0, 1, 0.75}, Case{1.2, 0, 1, 0.2},
                          Case{-0.1, 0, 1, 0.9}, Case{1.05, 0, 1, 0.05}, Case{0.5, 0, 1, 0.5},
                          // Below the minimum after the remainder: mirrored from the maximum.
                          Case{0.25, 0.5, 1, 0.75},
                          // An empty range has no remainder: the minimum instead of NaN.
                          Case{0.3, 0.1, 0, 0.1}, Case{0.3, 0, 0, 0}}) {
        const double result = NRUIRollOverf(c.value, c.minimum, c.maximum);
        EXPECT_NEAR(result, c.expected, 1e-6) << c.value << " in " << c.minimum << ".." << c.maximum;
        EXPECT_FALSE(std::isnan(result));
    }
}
