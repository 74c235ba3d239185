/*
 * Checks the line a divider draws, as a path and as pixels, in both directions, with and without a
 * title, and with faded ends. The frame decides the direction: wider than high is horizontal,
 * anything else vertical. A horizontal line lies at the bottom until a title is shown, then moves
 * up beside the text and leaves a gap for it. Colours come from the divider's keys, and a changed
 * title colour reaches the title without a display in between.
 */
#include "duvaver2/NRUIKit/Views/NRUIDivider/NRUIDivider.h"

#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The caller owns the view, which is deleted when the returned pointer goes out of scope.
template <class T> std::unique_ptr<T> make(QRectF frame) {
    return std::unique_ptr<T>(uip::View::create<T>(frame));
}

} // namespace

TEST(NRUIDivider, NewDividerDrawsAOnePointLineInTheStrokeColourAlongTheBottom) {
    auto divider = make<NRUIDivider>({0, 0, 100, 9});
    EXPECT_TRUE(divider->isHorizontal());
    EXPECT_FALSE(divider->showsTitle());
    EXPECT_EQ(divider->margin(), 1);
    EXPECT_EQ(divider->titleMargin(), 11);
    EXPECT_EQ(divider->colorForKey(kNRUIBackgroundColorNormal), NRUIColor::uiStrokeColorWithLevel(-2));
    EXPECT_EQ(divider->colorForKey(kNRUITextColorNormal), NRUIColor::uiLabelFontColorWithLevel(0));
    // The margin of 1 is taken from both ends: 100 - 2 = 98.
    EXPECT_EQ(divider->bezierPathForKey(kNRUIBackgroundPath).bounds(), QRectF(1, 0, 98, 1));

    const QImage image = uitest::display(*divider);
    uitest::saveSnapshot(image, "divider-plain");
    const uip::Color line = NRUIColor::uiStrokeColorWithLevel(-2);
    // Pixel 0 is margin, 1 and 98 are the ends of the line, and row 1 lies just above its
    // single-point thickness.
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 0, 0)));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 1, 0), line, 3));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 98, 0), line, 3));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 50, 1)));
}

TEST(NRUIDivider, SquareOrTallDividerIsAVerticalLineWithoutTitle) {
    for (const QRectF frame : {QRectF(0, 0, 20, 20), QRectF(0, 0, 9, 60)}) {
        auto divider = make<NRUIDivider>(frame);
        // A title is asked for on purpose, to show that a vertical divider ignores it.
        divider->setShowsTitle(true);
        divider->setMargin(3);
        EXPECT_FALSE(divider->isHorizontal());
        // Here the margin moves the line in from the left and does not shorten it: x is 3 and the
        // height is the frame's.
        EXPECT_EQ(divider->bezierPathForKey(kNRUIBackgroundPath).bounds(), QRectF(3, 0, 1, frame.height()));
        const QImage image = uitest::display(*divider);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += !uitest::isWhite(image.pixelColor(x, y));
        // One pixel wide over the full height, so 20 or 60 inked pixels.
        EXPECT_EQ(inked, frame.height()); // the line alone: no title
    }
}

TEST(NRUIDivider, ShownTitleCutsTheLineFromTwoPointsBeforeItToItsRightEdge) {
    auto divider = make<NRUIDivider>({0, 0, 160, 20});
    divider->setTitle("Levels");
    divider->setShowsTitle(true);
    const QRectF title = divider->titleRect();
    const QRectF bounds = NRUIAttributedStringBounds(*divider->titleString());
    EXPECT_EQ(title.x(), 11);
    // With text 15 high, 10 - 7.5 = 2.5 rounds to 3.
    EXPECT_EQ(title.y(), std::round(10 - bounds.height() / 2)); // on whole pixels
    EXPECT_EQ(title.size(), bounds.size());

    // Two points below the middle of the title: with y 3 and height 15 this is 3 + 7 - 2 = 8. The
    // 0.5 added below probes the middle of the line's thickness.
    const double lineY = title.y() + (title.height() - 1) / 2 - 2;
    const uip::Path path = divider->bezierPathForKey(kNRUIBackgroundPath);
    // The gap starts at 11 - 2 = 9, so x = 5 is on the line and x = 10 is in the gap.
    EXPECT_TRUE(path.contains({5, lineY + 0.5}));
    EXPECT_FALSE(path.contains({title.x() - 1, lineY + 0.5}));
    EXPECT_FALSE(path.contains({title.right() - 1, lineY + 0.5}));
    EXPECT_TRUE(path.contains({title.right() + 1, lineY + 0.5}));

    const QImage image = uitest::display(*divider);
    uitest::saveSnapshot(image, "divider-title");
    const uip::Color line = NRUIColor::uiStrokeColorWithLevel(-2);
    EXPECT_TRUE(near(uitest::pixelYUp(image, 5, int(lineY)), line));
    // Two pixels on from the truncated right edge is past the gap even when the title's width has
    // a fraction.
    EXPECT_TRUE(near(uitest::pixelYUp(image, int(title.right()) + 2, int(lineY)), line));
}

TEST(NRUIDivider, TitleCasesThatCutNothing) {
    auto empty = make<NRUIDivider>({0, 0, 160, 20});
    empty->setTitle("");
    empty->setShowsTitle(true);
    EXPECT_TRUE(empty->titleRect().isNull());
    // With no text there is no gap, and the line stays at the bottom over 160 - 2 = 158 points.
    EXPECT_EQ(empty->bezierPathForKey(kNRUIBackgroundPath).bounds(), QRectF(1, 0, 158, 1));

    // Lower than its title: the title rests on the bottom.
    auto low = make<NRUIDivider>({0, 0, 160, 4});
    low->setShowsTitle(true);
    // Centring a title 15 high in 4 points would give round(2 - 7.5) = -6; the result is held at
    // 0.
    EXPECT_EQ(low->titleRect().y(), 0);
}

TEST(NRUIDivider, SettingTheTitleColourRecoloursTheTitleAtOnce) {
    auto divider = make<NRUIDivider>({0, 0, 160, 20});
    const uip::Color red = uip::Color::rgb(1, 0, 0);
    divider->setColorForKey(red, kNRUITextColorNormal);
    EXPECT_EQ(divider->titleString()->color(), red);
}

TEST(NRUIDivider, AdvancedDividerFadesInFromBothEnds) {
    for (const QRectF frame : {QRectF(0, 0, 202, 10), QRectF(0, 0, 10, 202)}) {
        auto divider = make<NRUIAdvancedDivider>(frame);
        // Without a margin the line fills all 202 points, so the positions below count from its
        // very ends.
        divider->setMargin(0);
        const QImage image = uitest::display(*divider);
        uitest::saveSnapshot(image, divider->isHorizontal() ? "divider-advanced-horizontal"
                                                            : "divider-advanced-vertical");
        // Reads along the line in either direction; for a vertical divider, 0 is the lower end.
        const auto at = [&](int along) {
            return divider->isHorizontal() ? uitest::pixelYUp(image, along, 0)
                                           : uitest::pixelYUp(image, 0, along);
        };
        const uip::Color line = NRUIColor::uiStrokeColorWithLevel(-2);
        EXPECT_TRUE(uitest::isWhite(at(0)));
        EXPECT_TRUE(uitest::isWhite(at(201)));
        // The fade covers about a quarter of the length at each end. Positions 51 and 150 mirror
        // each other and have nearly the full colour, while 25 is still about halfway there.
        EXPECT_TRUE(near(at(51), line, 4));
        EXPECT_TRUE(near(at(101), line));
        EXPECT_TRUE(near(at(150), line, 4));
        EXPECT_FALSE(near(at(25), line, 4));
    }
}
