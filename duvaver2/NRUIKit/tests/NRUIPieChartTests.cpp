/*
 * Checks the pie chart's geometry, texts, animation and redrawing on a chart of 100 by 140 points.
 * The fixture turns a fraction of a turn into a point on the ring, which lets the fill be tested
 * as a path without drawing it. Animations are stepped by advancing test time, so values can be
 * read half-way and at the end.
 */
#include "duvaver2/NRUIKit/Views/NRUIPieChart/NRUIPieChart.h"

#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <cmath>

namespace {

class NRUIPieChartTest : public ControlTest {
protected:
    ActiveWindow window;
    // Built from window, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    NRUIPieChart* chart = shownIn<NRUIPieChart>(window, QRectF(0, 0, 100, 140));

    // A point in the middle of the 5-point ring, a fraction of a turn clockwise from twelve o'clock.
    QPointF onRing(double turn) const {
        const QRectF ring = chart->ringRect();
        const double radius = ring.width() / 2 - 2.5, angle = turn * 2 * M_PI;
        // Sine goes with x and cosine with y because turns start at twelve and run clockwise with
        // y pointing up. A quarter turn gives (50.5 + 44, 93.5), the ring's right side.
        return {ring.center().x() + radius * std::sin(angle), ring.center().y() + radius * std::cos(angle)};
    }
};

} // namespace

TEST_F(NRUIPieChartTest, RingTouchesTheTopAndLeavesTheTitleBelow) {
    // d = min(100, 140) - 7 = 93: (3.5, 47, 93, 93) on whole pixels, 47 points left for the title.
    EXPECT_EQ(chart->ringRect(), QRectF(4, 47, 93, 93));
}

TEST_F(NRUIPieChartTest, FillRunsClockwiseFromTwelveOverTheProportion) {
    const struct {
        // The proportion 1.5 is filled at both 0.5 and 0.95 of a turn: anything above one full
        // turn shows as a full ring.
        double proportion;
        double turn;
        bool filled;
    } cases[] = {{0.25, 0.05, true}, {0.25, 0.2, true}, {0.25, 0.3, false},
                 {0.25, 0.9, false}, {0.5, 0.45, true}, {0.5, 0.55, false},
                 {1.5, 0.5, true},   {1.5, 0.95, true}, {0, 0.1, false}};
    for (const auto& c : cases) {
        chart->setCircleFillPercentage(c.proportion);
        const uip::Path fill = chart->ringFillPath();
        EXPECT_EQ(fill.contains(onRing(c.turn)), c.filled) << c.proportion << " at " << c.turn;
        EXPECT_FALSE(fill.contains(chart->ringRect().center())) << "the centre stays empty";
    }
}

TEST_F(NRUIPieChartTest, TextsFollowTheirFormats) {
    chart->setNumericValue(42.7);
    chart->setUnit("$");
    chart->setShouldShowCurrencySymbol(true);
    // The fraction is cut off and not rounded: 42.7 reads 42.
    EXPECT_EQ(chart->valueString(), "$42");
    chart->setShouldShowCurrencySymbol(false);
    EXPECT_EQ(chart->valueString(), "42");
    EXPECT_EQ(chart->valueAloneString(), "$42") << "the unit always goes first on its own";
    chart->setShowsDecimalPlaces(true);
    EXPECT_EQ(chart->valueAloneString(), "$42.70");
    chart->setUnit("%");
    EXPECT_EQ(chart->valueAloneString(), "%42.70") << "kept as described, unit first";
    chart->setCircleFillPercentage(0.5);
    EXPECT_EQ(chart->comparisionValueString(), "50.00%");
}

TEST_F(NRUIPieChartTest, ValueAndProportionAnimateFromWhatIsShown) {
    chart->animateNumericToValue(10);
    // Half of the 0.45-second animation, so 0 to 10 stands at 5. The second step goes slightly
    // past the end, where the value must be exactly the target.
    advance(0.225);
    EXPECT_NEAR(chart->numericValue(), 5, 0.01);
    advance(0.23);
    EXPECT_EQ(chart->numericValue(), 10);
    chart->setCircleFillPercentage(0.2);
    chart->animateCircleToValue(0.9);
    // Half of 0.35 seconds: 0.2 + (0.9 - 0.2) / 2 = 0.55, which shows that the animation starts
    // from the current proportion and not from zero.
    advance(0.175);
    EXPECT_NEAR(chart->circleFillPercentage(), 0.55, 0.01);
    advance(0.18);
    EXPECT_EQ(chart->circleFillPercentage(), 0.9);
}

TEST_F(NRUIPieChartTest, OnlyValueAndProportionRedraw) {
    // Drawing first clears the pending redraw, so the flag checked below can only come from the
    // setters that follow.
    uitest::display(*chart);
    chart->setFontSize(40);
    chart->setTitle("Load");
    chart->setColor(uip::Color::rgb(1, 0, 0));
    EXPECT_FALSE(chart->layer().needsDisplay());
    chart->setNumericValue(3);
    EXPECT_TRUE(chart->layer().needsDisplay());
}
