/*
 * Checks by pixel and by path how a splitter with its own dividers and a filled, bordered view
 * paint themselves. The divider tests build two panes, render them and compare pixels inside the
 * divider's geometry with the style's colours. The view tests set fill, border and radius and
 * compare the painted corner and edge with the paths the view reports. Rows of a rendered image
 * count from the top, while pixelYUp() counts from the bottom. The last test nests splitters and a
 * view in one window and repeats its checks in each style.
 */
#include "duvaver2/NRUIKit/Views/NRUIColoredView/NRUIColoredView.h"
#include "duvaver2/NRUIKit/Views/NRUISplitView/NRUISplitView.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRScanRectBounds.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using containertest::near;
using uip::Color;

namespace {

// The split view takes the panes over when they are added, so holding it is enough. With two
// panes, handle(1) is the divider between them.
std::unique_ptr<NRUISplitView> makeSplitView(Qt::Orientation orientation, int width, int height) {
    auto splitView = std::make_unique<NRUISplitView>(orientation);
    splitView->addWidget(new QWidget);
    splitView->addWidget(new QWidget);
    splitView->resize(width, height);
    return splitView;
}

std::unique_ptr<NRUIColoredView> makeColoredView(QRectF frame = {0, 0, 40, 30}) {
    return std::unique_ptr<NRUIColoredView>(uip::View::create<NRUIColoredView>(frame));
}

} // namespace

TEST(NRUISplitView, ThickDividerShowsItsEdgeBodyAndThreeGripLinesInTheMiddle) {
    const Color separator = NRUIColor::uiStrokeColorWithLevel(-2),
                body = NRUIColor::uiBackgroundColorWithLevel(-1),
                grip = NRUIColor::uiStrokeColorWithLevel(-4);
    {
        // Panes side by side: a vertical divider 9 wide, grip lines across it at its middle height.
        const auto splitView = makeSplitView(Qt::Horizontal, 200, 60);
        const QImage image = containertest::render(*splitView);
        const QRect handle = splitView->handle(1)->geometry();
        ASSERT_EQ(handle.width(), 9);
        const int x = handle.x();
        // The edge line takes the left column x, the right column x + 8 and also the end at row 0;
        // the body starts one point in.
        EXPECT_TRUE(near(image.pixelColor(x, 10), separator));
        EXPECT_TRUE(near(image.pixelColor(x + 8, 10), separator));
        EXPECT_TRUE(near(image.pixelColor(x + 4, 0), separator));
        EXPECT_TRUE(near(image.pixelColor(x + 1, 10), body));
        // Lines at y-up 27, 29 and 31: rows 32, 30 and 28 from the top.
        for (int row : {28, 30, 32}) {
            EXPECT_TRUE(near(image.pixelColor(x + 4, row), grip)) << row;
            EXPECT_TRUE(near(image.pixelColor(x + 4, row + 1), body)) << row;
        }
        EXPECT_TRUE(near(image.pixelColor(x + 1, 30), body)); // the grip leaves a point each side
    }
    {
        // Panes stacked: the grip is three short lines 6 wide in the divider's middle.
        const auto splitView = makeSplitView(Qt::Vertical, 60, 200);
        const QImage image = containertest::render(*splitView);
        const QRect handle = splitView->handle(1)->geometry();
        const int y = handle.y();
        for (int row : {1, 3, 5})
            EXPECT_TRUE(near(image.pixelColor(30, y + row + 1), grip)) << row;
        // Six points centred in a width of 60 cover x 27 to 32, so 34 and 26 on the middle line's
        // row already show the body.
        EXPECT_TRUE(near(image.pixelColor(30 + 4, y + 4), body));
        EXPECT_TRUE(near(image.pixelColor(30 - 4, y + 4), body));
    }
}

TEST(NRUISplitView, ThinDividerIsOneLineInTheSeparatorColour) {
    const auto splitView = makeSplitView(Qt::Horizontal, 200, 60);
    splitView->setDividerStyle(NRUISplitView::Thin);
    const QImage image = containertest::render(*splitView);
    const QRect handle = splitView->handle(1)->geometry();
    EXPECT_EQ(handle.width(), 1);
    EXPECT_EQ(splitView->dividerColor(), NRUIColor::uiStrokeColorWithLevel(-2));
    EXPECT_TRUE(near(image.pixelColor(handle.x(), 30), splitView->dividerColor()));
}

TEST(NRUISplitView, ColoursFollowOnlyTheStyleAndForTheBackgroundTheBrightness) {
    NRUISplitView splitView;
    // The divider's body is level -1 without added brightness, so brightness 2 gives -1 + 2 = 1.
    // The stroke colours keep their levels -2 and -4.
    splitView.setBrightness(2);
    // The override has no effect: the style's colour still comes back for this key, and no key is
    // listed at the end.
    splitView.setColorForKey(Color::rgb(1, 0, 0), kNRUIBackgroundColorNormal);
    EXPECT_EQ(splitView.colorForKey(kNRUIBackgroundColorNormal), NRUIColor::uiBackgroundColorWithLevel(1));
    EXPECT_EQ(splitView.colorForKey(kNRUISeperatorColor), NRUIColor::uiStrokeColorWithLevel(-2));
    EXPECT_EQ(splitView.colorForKey(kNRUIIconColorNormal), NRUIColor::uiStrokeColorWithLevel(-4));
    // The split view has no colour for this key, so the error colour comes back.
    EXPECT_EQ(splitView.colorForKey(kNRUIFillColorNormal), NRUIColor::uiErrorColorWithLevel(2));
    EXPECT_TRUE(splitView.allColorKeys().isEmpty());
}

TEST(NRUIColoredView, BorderShowsAsAMarginOnlyWhenDrawnAndWideAndTranslucentBordersAreARing) {
    const Color fill = Color::rgb(0, 0, 1);
    struct Case {
        const char* name;
        bool draws;
        double width;
        std::optional<Color> border;
        bool ring;    // the stroke path leaves the body out
        Color margin; // over white
    };
    const Color red = Color::rgb(1, 0, 0), halfRed = Color::rgb(1, 0, 0, 0.5f);
    // An opaque border's path covers the whole shape, centre included, and the body painted over
    // it restores the fill there. A translucent border has to be a ring that leaves the body out.
    // Half red over white keeps red at 0.5 + 0.5 = 1 and gives 0 + 0.5 = 0.5 for green and blue.
    const Case cases[] = {{"no border", false, 2, red, false, fill},
                          {"zero width", true, 0, red, false, fill},
                          {"opaque", true, 2, red, false, red},
                          {"translucent", true, 2, halfRed, true, Color::rgb(1, 0.5f, 0.5f)},
                          {"no colour", false, 2, std::nullopt, true, fill}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = makeColoredView();
        view->setFillColor(fill);
        view->setBorderColor(c.border);
        view->setBorderWidth(c.width);
        view->setDrawsBorder(c.draws);
        // The path's shape follows the colour, not whether the border is drawn: the last case
        // draws none and still gets a ring, because a missing colour is treated like a translucent
        // one.
        EXPECT_EQ(!view->bezierPathForKey(kNRUIStrokePath).contains({20, 15}), c.ring);
        const QImage image = uitest::display(*view);
        EXPECT_TRUE(near(uitest::pixelYUp(image, 0, 0), c.margin));
        EXPECT_TRUE(near(uitest::pixelYUp(image, 1, 15), c.margin));
        EXPECT_TRUE(near(uitest::pixelYUp(image, 20, 15), fill, 0));
    }
}

TEST(NRUIColoredView, NewViewFillsWithTheDarkerBackgroundAndZeroRadiusIsAPlainRectangle) {
    const auto view = makeColoredView();
    EXPECT_EQ(view->fillColor(), NRUIColor::uiBackgroundColorWithLevel(-1));
    EXPECT_EQ(view->borderColor(), NRUIColor::uiBorderColorWithLevel(-1));
    EXPECT_EQ(view->borderWidth(), 1);
    EXPECT_EQ(view->cornerRadius(), 0);
    EXPECT_FALSE(view->drawsBorder());
    // The path is inset by the border width of 1 on each side, 40 - 2 = 38 by 30 - 2 = 28, even
    // while no border is drawn. The painted fill still reaches the corner pixel, as the check on
    // (0, 0) shows.
    EXPECT_EQ(view->bezierPathForKey(kNRUIBackgroundPath).bounds(), QRectF(1, 1, 38, 28));
    EXPECT_TRUE(view->bezierPathForKey(kNRUIBackgroundPath).contains({1.05, 1.05}));
    EXPECT_FALSE(uitest::isWhite(uitest::pixelYUp(uitest::display(*view), 0, 0)));

    view->setCornerRadius(6);
    view->setNeedsDisplay();
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(uitest::display(*view), 0, 0)));
    // The point is inside the plain rectangle, which starts at (1, 1), but the rounded corner cuts
    // it off.
    EXPECT_FALSE(view->bezierPathForKey(kNRUIBackgroundPath).contains({1.2, 1.2}));
}

TEST(NRUIColoredView, ScanRectBoundsOfAFractionalViewFallOnWholePixels) {
    const auto view = makeColoredView(QRectF(0, 0, 50.3, 20.6));
    EXPECT_EQ(view->bounds().width(), 50.3);
    // Each side goes to the nearest whole number, 50.3 down to 50 and 20.6 up to 21, while
    // bounds() keeps the fraction.
    EXPECT_EQ(scanRectBounds(*view), QRectF(0, 0, 50, 21));
}

TEST(NRUISplitView, NestedDividersSpanTheirOwnPanesBesideARoundedBorderedViewInBothStyles) {
    containertest::inEachStyle([](const QString& style) {
        SCOPED_TRACE(style.toStdString());
        QWidget window;
        window.resize(300, 120);
        auto* splitView = new NRUISplitView(Qt::Horizontal, &window);
        splitView->setGeometry(0, 0, 300, 120);
        auto* left = new QWidget;
        auto* right = new NRUISplitView(Qt::Vertical);
        right->addWidget(new QWidget);
        right->addWidget(new QWidget);
        splitView->addWidget(left);
        splitView->addWidget(right);
        // Equal sizes give equal panes: 300 points less 9 for the divider leave about 145 on each
        // side.
        splitView->setSizes({150, 150});
        right->setSizes({60, 60});
        // The view leaves 8 points above and 120 - 8 - 104 = 8 below, so its rows are the same
        // counted from the top or the bottom.
        auto* backdrop = uip::View::create<NRUIColoredView>(QRectF(8, 8, 120, 104), left);
        backdrop->setCornerRadius(6);
        backdrop->setDrawsBorder(true);
        backdrop->setBorderWidth(2);
        const Color behind = NRUIColor::uiBackgroundColorWithLevel(0);
        const QImage image = containertest::render(window, behind.toQColor());
        uitest::saveSnapshot(image, "split-view-" + style);

        const Color separator = NRUIColor::uiStrokeColorWithLevel(-2),
                    body = NRUIColor::uiBackgroundColorWithLevel(-1),
                    grip = NRUIColor::uiStrokeColorWithLevel(-4);
        // The outer divider runs the whole height, its grip in the middle.
        const int x = splitView->handle(1)->geometry().x();
        for (int y : {0, 20, 119})
            EXPECT_TRUE(near(image.pixelColor(x, y), separator)) << y;
        EXPECT_TRUE(near(image.pixelColor(x + 4, 60), grip));
        // The inner divider only crosses the right pane, with its grip in that pane's middle.
        const QRect inner = right->handle(1)->geometry().translated(right->pos());
        EXPECT_GT(inner.left(), x + 8);
        for (int at : {inner.left() + 2, inner.right() - 2})
            EXPECT_TRUE(near(image.pixelColor(at, inner.top()), separator)) << at;
        EXPECT_TRUE(near(image.pixelColor(inner.left() + 20, inner.top() + 1), body));
        const int middle = inner.center().x();
        EXPECT_TRUE(near(image.pixelColor(middle, inner.top() + 2), grip));
        EXPECT_TRUE(near(image.pixelColor(middle - 20, inner.top() + 2), body));
        EXPECT_TRUE(near(image.pixelColor(inner.left() - 20, inner.top() + 2), behind)) << "left of the pane";

        // The bordered view: its border, its fill, rounded corners with the window behind them.
        ASSERT_TRUE(backdrop->borderColor());
        // When the assertion above fails it leaves only the lambda, which ends the run for this
        // style before the optional is dereferenced.
        EXPECT_TRUE(near(image.pixelColor(8, 60), *backdrop->borderColor()));
        EXPECT_TRUE(near(image.pixelColor(9, 60), *backdrop->borderColor()));
        EXPECT_TRUE(near(image.pixelColor(68, 60), backdrop->fillColor()));
        EXPECT_TRUE(near(image.pixelColor(68, 8), *backdrop->borderColor()));
        for (const QPoint corner : {QPoint(8, 8), QPoint(127, 8), QPoint(8, 111), QPoint(127, 111)})
            EXPECT_TRUE(near(image.pixelColor(corner), behind)) << corner.x() << "," << corner.y();
        EXPECT_TRUE(near(image.pixelColor(4, 60), behind));
        EXPECT_TRUE(near(image.pixelColor(132, 60), behind));
    });
}
