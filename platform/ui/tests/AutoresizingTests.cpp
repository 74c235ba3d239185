/*
 * Tests how a child's frame follows the size of its parent, first as plain arithmetic in
 * autoresizedFrame(), then on real widgets. The table feeds one parameterised test. The widget
 * tests build a Family, resize its parent and, for the most part, expect a View and a plain
 * QWidget to end up alike. Frames are y-up and keep fractions, while geometry() is y-down in whole
 * pixels, so a check of geometry() has to go through the parent's height.
 */
#include "platform/ui/Autoresizing.h"
#include "platform/ui/View.h"
#include "platform/ui/WidgetFrame.h"

#include <gtest/gtest.h>

#include <memory>

using namespace uip;

namespace {

// One row: a frame placed in a parent of oldSize, and the frame expected once that parent has
// newSize.
struct AutoresizingCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    unsigned mask;
    QRectF frame;
    QSizeF oldSize, newSize;
    QRectF expected;
};

class AutoresizedFrame : public ::testing::TestWithParam<AutoresizingCase> {};

// Frames are y-up: the bottom margin is the "min Y" one.
const AutoresizingCase kCases[] = {
    {"Fixed", ViewNotSizable, {10, 10, 20, 20}, {100, 100}, {160, 130}, {10, 10, 20, 20}},
    {"WidthTakesAll", ViewWidthSizable, {10, 10, 20, 20}, {100, 100}, {160, 130}, {10, 10, 80, 20}},
    {"TitleBarFill",
     ViewWidthSizable | ViewHeightSizable,
     {0, 0, 100, 22},
     {100, 22},
     {160, 22},
     {0, 0, 160, 22}},
    {"LeftMarginKeepsTheRightEdge", ViewMinXMargin, {10, 0, 20, 5}, {100, 5}, {160, 5}, {70, 0, 20, 5}},
    {"BottomMarginKeepsTheTopDistance", ViewMinYMargin, {0, 10, 5, 20}, {5, 100}, {5, 130}, {0, 40, 5, 20}},
    {"TopMarginKeepsTheBottomDistance", ViewMaxYMargin, {0, 10, 5, 20}, {5, 100}, {5, 130}, {0, 10, 5, 20}},
    // Margins 10 and 70 share 60 as 10 : 70.
    {"BothMarginsShareByLength",
     ViewMinXMargin | ViewMaxXMargin,
     {10, 0, 20, 5},
     {100, 5},
     {160, 5},
     {17.5, 0, 20, 5}},
    // 10 + 20 + 70: each part grows by 60 %.
    {"AllThreeShareByLength",
     ViewMinXMargin | ViewWidthSizable | ViewMaxXMargin,
     {10, 0, 20, 5},
     {100, 5},
     {160, 5},
     {16, 0, 32, 5}},
    {"CentredStaysCentred",
     ViewMinXMargin | ViewMaxXMargin,
     {40, 0, 20, 5},
     {100, 5},
     {160, 5},
     {70, 0, 20, 5}},
    // Nothing to share in proportion to: the parts share evenly.
    {"EmptyPartsShareEvenly",
     ViewWidthSizable | ViewMaxXMargin,
     {0, 0, 0, 5},
     {0, 5},
     {30, 5},
     {0, 0, 15, 5}},
    {"LengthStopsAtZero", ViewWidthSizable, {10, 0, 20, 5}, {100, 5}, {50, 5}, {10, 0, 0, 5}},
    // A margin outside the superview gives nothing.
    {"OutsideMarginGivesNothing",
     ViewMinXMargin | ViewWidthSizable,
     {-10, 0, 20, 5},
     {100, 5},
     {190, 5},
     {-10, 0, 110, 5}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AutoresizedFrame, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In WidthTakesAll the parent gains 60, and the width as the only flexible part goes from 20 to
// 80. In LengthStopsAtZero it loses 50, more than the width of 20, which stops at 0 instead of
// -30. In OutsideMarginGivesNothing the margin of -10 counts as no length, so the width takes the
// whole 90 and becomes 110.
TEST_P(AutoresizedFrame, SharesTheChangeAmongTheFlexibleParts) {
    const AutoresizingCase& c = GetParam();
    EXPECT_EQ(autoresizedFrame(c.frame, c.oldSize, c.newSize, c.mask), c.expected);
}

TEST(AutoresizedFrame, GrowingThenShrinkingBackRestoresTheFrame) {
    // With all six flags every part scales with the parent: x goes from 13 to 22.49 and the width
    // from 29 to 50.17 at a factor of 1.73. The way back divides by the same factor, hence a
    // tolerance for rounding.
    const unsigned all = ViewMinXMargin | ViewWidthSizable | ViewMaxXMargin | ViewMinYMargin |
                         ViewHeightSizable | ViewMaxYMargin;
    const QRectF frame(13, 7, 29, 41);
    const QRectF grown = autoresizedFrame(frame, {100, 100}, {173, 211}, all);
    const QRectF back = autoresizedFrame(grown, {173, 211}, {100, 100}, all);
    EXPECT_NEAR(back.x(), frame.x(), 1e-9);
    EXPECT_NEAR(back.y(), frame.y(), 1e-9);
    EXPECT_NEAR(back.width(), frame.width(), 1e-9);
    EXPECT_NEAR(back.height(), frame.height(), 1e-9);
}

// A minimal View for the tests; the friend declaration gives View::create() access to its
// protected members.
class Plain : public View {
protected:
    using View::View;
    friend class View;
};

// A parent of 100 x 100 holding a view and a plain widget at the same frame.
struct Family {
    // Declared first because the two children are constructed with it as their parent. It owns
    // them, so the raw pointers last as long as it does.
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    View* view = View::create<Plain>(parent.get());
    QWidget* widget = new QWidget(parent.get());

    explicit Family(unsigned mask, const QRectF& frame = {10, 10, 20, 20}) {
        // The size comes before the frames, since a y-up frame is placed from the parent's bottom
        // edge: y 10 and height 20 in a height of 100 put the widget's top at 70.
        parent->resize(100, 100);
        for (QWidget* child : {static_cast<QWidget*>(view), widget}) {
            setWidgetFrame(*child, frame);
            setWidgetAutoresizingMask(*child, mask);
        }
    }
};

TEST(Autoresizing, ViewsAndPlainWidgetsFollowTheirParentAlike) {
    for (const unsigned mask : {unsigned(ViewNotSizable), ViewWidthSizable | ViewMinYMargin,
                                ViewMinXMargin | ViewHeightSizable | ViewMaxYMargin}) {
        SCOPED_TRACE(mask);
        Family family(mask);
        // Shown before the resize, so that the resize event arrives at once.
        family.parent->show();
        family.parent->resize(160, 130);
        // Taken from autoresizedFrame(), which the table checks separately; here the question is
        // whether the widgets apply it.
        const QRectF expected = autoresizedFrame({10, 10, 20, 20}, {100, 100}, {160, 130}, mask);
        for (QWidget* child : {static_cast<QWidget*>(family.view), family.widget}) {
            EXPECT_EQ(widgetAutoresizingMask(*child), mask);
            EXPECT_EQ(widgetFrame(*child), expected);
            // Y up: the frame's top edge is measured from the parent's bottom.
            EXPECT_EQ(
                child->geometry(),
                QRectF(expected.x(), 130 - expected.bottom(), expected.width(), expected.height()).toRect());
        }
    }
}

TEST(Autoresizing, WithoutAMaskPlainWidgetsStayAtTheBottomLeftAsViewsDo) {
    Family family(ViewNotSizable);
    family.parent->show();
    family.parent->resize(100, 180);
    // The frame still starts 10 above the bottom and is 20 high, so its top lies at 180 - 30 =
    // 150.
    EXPECT_EQ(family.widget->geometry(), QRect(10, 150, 20, 20));
    EXPECT_EQ(family.widget->geometry(), family.view->geometry());
}

// A hidden parent's resize events arrive only when it is shown, without the size they replace.
TEST(Autoresizing, AHiddenParentsResizesCountFromTheSizeTheFrameWasPlacedIn) {
    // The width gains the full 60, from 20 to 80, although the size in between was never laid out.
    // The flexible top margin absorbs the 50 of height, so y stays 10.
    Family family(ViewWidthSizable | ViewMaxYMargin);
    family.parent->resize(130, 120);
    family.parent->resize(160, 150);
    family.parent->show();
    for (QWidget* child : {static_cast<QWidget*>(family.view), family.widget})
        EXPECT_EQ(widgetFrame(*child), QRectF(10, 10, 80, 20));
}

// Step by step, whole pixels would drift; the frame keeps its fractions.
TEST(Autoresizing, ManySmallStepsAndBackLeaveTheFrameWhereItWas) {
    Family family(ViewMinXMargin | ViewWidthSizable | ViewMaxXMargin, {7, 10, 13, 20});
    family.parent->show();
    // One pixel more shares out as 0.07, 0.13 and 0.80 among the parts 7, 13 and 80. Rounding at
    // each of the hundred steps would lose such amounts.
    for (int width = 101; width <= 150; ++width)
        family.parent->resize(width, 100);
    for (int width = 149; width >= 100; --width)
        family.parent->resize(width, 100);
    for (QWidget* child : {static_cast<QWidget*>(family.view), family.widget}) {
        const QRectF frame = widgetFrame(*child);
        EXPECT_NEAR(frame.x(), 7, 1e-6);
        EXPECT_NEAR(frame.width(), 13, 1e-6);
        EXPECT_EQ(child->geometry(), QRect(7, 70, 13, 20));
    }
}

TEST(Autoresizing, ShrunkToNothingAndGrownBackEveryFrameComesBack) {
    // The right and top margins are fixed at 30 each, so in the smallest parents below the
    // flexible parts shrink to 0. Their proportions can't be recovered from such a frame, only
    // from the one that was set.
    const unsigned flexible = ViewMinXMargin | ViewWidthSizable | ViewMinYMargin | ViewHeightSizable;
    Family family(flexible, {30, 20, 40, 50});
    // Its parent is the view, which itself shrinks to nothing, so the restoring has to work
    // through two levels.
    QWidget* grandchild = new QWidget(family.view);
    setWidgetFrame(*grandchild, {5, 5, 30, 40});
    setWidgetAutoresizingMask(*grandchild, ViewWidthSizable | ViewHeightSizable | ViewMaxXMargin);
    family.parent->show();
    for (const QSize size : {QSize(3, 2), QSize(1, 1), QSize(45, 9), QSize(100, 100)})
        family.parent->resize(size);
    for (QWidget* child : {static_cast<QWidget*>(family.view), family.widget})
        EXPECT_EQ(widgetFrame(*child), QRectF(30, 20, 40, 50));
    EXPECT_EQ(widgetFrame(*grandchild), QRectF(5, 5, 30, 40));

    // A frame set while small is where the child rests from then on.
    family.parent->resize(50, 50);
    setWidgetFrame(*family.widget, {1, 1, 2, 2});
    family.parent->resize(100, 100);
    // The left margin 1 and the width 2 share the 50 gained as 1 : 2, so x becomes about 17.67 and
    // the width about 35.33.
    EXPECT_EQ(widgetFrame(*family.widget), autoresizedFrame({1, 1, 2, 2}, {50, 50}, {100, 100}, flexible));
}

TEST(Autoresizing, AGeometrySetFromOutsideIsTheNewFrame) {
    Family family(ViewWidthSizable);
    family.parent->show();
    // In y-down pixels the widget ends at 60, which is 40 above the bottom of a parent 100 high.
    // The 20 gained below then widens it from 40 to 60.
    family.widget->setGeometry(0, 50, 40, 10);
    EXPECT_EQ(widgetFrame(*family.widget), QRectF(0, 40, 40, 10));
    family.parent->resize(120, 100);
    EXPECT_EQ(widgetFrame(*family.widget), QRectF(0, 40, 60, 10));
}

TEST(Autoresizing, AMovedChildFollowsItsNewParent) {
    Family family(ViewWidthSizable);
    QWidget other;
    other.resize(50, 50);
    other.show();
    for (QWidget* child : {static_cast<QWidget*>(family.view), family.widget}) {
        child->setParent(&other);
        // Set after the move, so the frame counts from the new parent's size of 50 x 50.
        setWidgetFrame(*child, {0, 0, 10, 10});
    }
    // The old parent's resize must leave the children alone. Only the 20 that the new parent gains
    // in width counts, taking them from 10 to 30; its extra height goes to the top margin.
    family.parent->resize(300, 300);
    other.resize(70, 60);
    for (QWidget* child : {static_cast<QWidget*>(family.view), family.widget})
        EXPECT_EQ(widgetFrame(*child), QRectF(0, 0, 30, 10));
}

} // namespace
