/*
 * Checks how the path conversion treats the end of a path: one that finishes with a line stays
 * open and keeps its bounds, one that finishes with a curve gains a closing element, and an empty
 * one converts to nothing.
 */
#include "duvaver2/NRUIKit/NRUIPaths.h"

#include <gtest/gtest.h>

using Type = uip::Path::Element::Type;

TEST(NRUIPaths, PathOfLinesStaysOpen) {
    uip::Path triangle;
    triangle.moveTo({0, 0});
    triangle.lineTo({10, 0});
    triangle.lineTo({5, 8});
    const auto converted = NRUICreateCGPathRefFromNSBezierPath(triangle);
    // The assertion has to stop the test here, since the next lines dereference the result.
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->elements().back().type, Type::LineTo);
    EXPECT_EQ(converted->bounds(), triangle.bounds());
}

TEST(NRUIPaths, PathEndingInACurveIsClosed) {
    uip::Path arch;
    arch.moveTo({0, 0});
    arch.curveTo({10, 0}, {0, 10}, {10, 10});
    const auto converted = NRUICreateCGPathRefFromNSBezierPath(arch);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->elements().back().type, Type::ClosePath);
    EXPECT_EQ(NRUICreateCGPathRefFromNSBezierPath(uip::Path::oval({0, 0, 10, 10}))->elements().back().type,
              Type::ClosePath);
}

TEST(NRUIPaths, EmptyPathGivesNone) {
    EXPECT_FALSE(NRUICreateCGPathRefFromNSBezierPath(uip::Path()));
}
