/*
 * Checks the arithmetic of an edge drag by handing a start rectangle, the dragged edges and a
 * pointer movement to one function.
 */
#include "platform/ui/WindowMover.h"

#include <gtest/gtest.h>

namespace {

struct ResizeCase {
    // This becomes the last part of the test's name, so it has to be unique and may hold only
    // letters and digits.
    const char* name;
    Qt::Edges edges;
    QPoint delta;
    QRect expected;
};

class ResizedGeometry : public ::testing::TestWithParam<ResizeCase> {};

// A 400 x 300 window at (100, 100), at least 200 x 120 and at most 600 x 500.
TEST_P(ResizedGeometry, MovesTheDraggedEdgesWithinTheSizeLimits) {
    const ResizeCase& c = GetParam();
    EXPECT_EQ(
        uip::resizedGeometry(QRect(100, 100, 400, 300), c.edges, c.delta, QSize(200, 120), QSize(600, 500)),
        c.expected);
}

// In the minimum case the left edge moves by 350, which would leave a width of 50. The width is
// held at 200 and the right edge stays at 500, so the left one stops at 300.
INSTANTIATE_TEST_SUITE_P(
    WindowMover, ResizedGeometry,
    ::testing::Values(
        ResizeCase{"RightGrows", Qt::RightEdge, {50, 30}, {100, 100, 450, 300}},
        // The opposite edges stay where they were.
        ResizeCase{"LeftKeepsTheRightEdge", Qt::LeftEdge, {-30, 0}, {70, 100, 430, 300}},
        ResizeCase{"TopLeftCorner", Qt::TopEdge | Qt::LeftEdge, {20, 10}, {120, 110, 380, 290}},
        ResizeCase{"NeverBelowTheMinimum", Qt::LeftEdge | Qt::BottomEdge, {350, -250}, {300, 100, 200, 120}},
        ResizeCase{"NeverAboveTheMaximum", Qt::RightEdge | Qt::BottomEdge, {500, 500}, {100, 100, 600, 500}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
