/*
 * Renders status bars into images and checks their text, border and background by sampling pixels,
 * whose rows pixelYUp() counts from the bottom. Text is found by contrast: the helpers take the
 * colour at x 5 as the bar's body and look for columns that differ clearly from it. The inlay and
 * the raised look are both covered, and so is the transport background, a bar that starts without
 * text. The title's colour is brought up to date while drawing, so a test displays the bar after a
 * change before it compares that colour.
 */
#include "duvaver2/NRUIKit/Views/NRUIStatusBar/NRUIStatusBar.h"
#include "duvaver2/NRUIKit/Views/NRUIStatusBar/NRUITransportBackground.h"

#include "duvaver2/NRUIKit/NRUIColorScheme.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using containertest::near;
using uip::Color;

namespace {

template <class T> std::unique_ptr<T> make(QRectF frame = {0, 0, 200, 22}) {
    return std::unique_ptr<T>(uip::View::create<T>(frame));
}

// The columns of a row whose pixels stand out from the row's body colour at x 5 (text).
std::pair<int, int> inkColumns(const QImage& image, int yUp) {
    // Text must keep clear of x 5, or its colour would be taken for the body.
    const QColor body = uitest::pixelYUp(image, 5, yUp);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = uitest::pixelYUp(image, x, yUp);
        // The scan runs over the border columns as well, so their lightness has to stay within 40
        // of the body; otherwise an empty bar would report ink.
        if (std::abs(c.lightness() - body.lightness()) > 40) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

// Text somewhere in the middle rows.
std::pair<int, int> inkColumnsInMiddle(const QImage& image) {
    std::pair<int, int> span{-1, -1};
    for (int y = 6; y < image.height() - 6; ++y) {
        const auto [first, last] = inkColumns(image, y);
        if (first < 0) continue;
        // -1 means no ink yet and must not enter std::min, where it would win over a real column.
        // std::max needs no such care, because -1 loses there.
        span.first = span.first < 0 ? first : std::min(span.first, first);
        span.second = std::max(span.second, last);
    }
    return span;
}

} // namespace

TEST(NRUIStatusBar, NewStatusBarIsAnInlayWithABorderAndThePlaceholderText) {
    const auto bar = make<NRUIStatusBar>();
    EXPECT_TRUE(bar->isInlay());
    EXPECT_TRUE(bar->strokes());
    EXPECT_EQ(bar->statusText(), "Don't forget the status");
    EXPECT_EQ(bar->title().color(), NRUIColor::uiControlFontNormalColorWithLevel(-1));
    EXPECT_EQ(bar->title().font().pointSize(), 11);
    const QImage image = uitest::display(*bar);
    const auto [first, last] = inkColumnsInMiddle(image);
    ASSERT_GE(first, 0);
    EXPECT_NEAR((first + last) / 2.0, 100, 3); // centred
    EXPECT_TRUE(near(uitest::pixelYUp(image, 0, 11), NRUIColor::uiStrokeColorWithLevel(-2)));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 100, 0), NRUIColor::uiStrokeColorWithLevel(-2)));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 5, 11), NRUIColor::uiBackgroundColorWithLevel(-1)));
}

TEST(NRUIStatusBar, EmptyTextDrawsOnlyTheBackgroundAndLongTextIsCutToTheBarLessTwentySix) {
    const auto bar = make<NRUIStatusBar>(QRectF(0, 0, 120, 22));
    bar->setStatusText(QString());
    EXPECT_EQ(inkColumnsInMiddle(uitest::display(*bar)).first, -1);

    bar->setStatusText("A status text far too long to fit into a bar of this width at all");
    const QImage image = uitest::display(*bar);
    uitest::saveSnapshot(image, "status-bar-truncated");
    const auto [first, last] = inkColumnsInMiddle(image);
    ASSERT_GE(first, 0);
    // The 26 is split evenly, which leaves 120 - 26 = 94 points for the text, from 13 to 107. The
    // check for more than 60 shows that the text was shortened, not dropped.
    EXPECT_GE(first, 13);
    EXPECT_LE(last, 120 - 13);
    EXPECT_GT(last - first, 60);
}

TEST(NRUIStatusBar, WithoutStrokesTheShapesReachTheBounds) {
    const auto bar = make<NRUIStatusBar>();
    bar->setStrokes(false);
    bar->setStatusText(QString());
    const QImage image = uitest::display(*bar);
    const Color body = NRUIColor::uiBackgroundColorWithLevel(-1);
    EXPECT_TRUE(near(uitest::pixelYUp(image, 0, 11), body));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 100, 0), body));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 199, 11), body));
}

TEST(NRUIStatusBar, RaisedLookShowsTheHighlightLineAndRecoloursTheTextAtTheNextRedraw) {
    const auto bar = make<NRUIStatusBar>();
    const Color inlayText = bar->title().color();
    bar->setIsInlay(false);
    EXPECT_EQ(bar->title().color(), inlayText);
    const QImage image = uitest::display(*bar);
    EXPECT_EQ(bar->title().color(), NRUIColor::uiControlFontNormalColorWithLevel(0));
    const uip::Gradient gradient = NRUIColor::uiWindowToolbarGradientWithLevel(0);
    const Color top = gradient.interpolatedColorAtLocation(1);
    const Color highlight = NRUIColor::uiWindowTitlebarHighlightColorWithLevel(-1);
    // Row 20 is the one below the top row 21 and shows an even mix of the highlight and the
    // gradient's top end, location 1. Location 0 is the bottom end, sampled in row 1.
    EXPECT_TRUE(near(uitest::pixelYUp(image, 5, 20), top.blended(0.5f, highlight), 3));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 5, 1), gradient.interpolatedColorAtLocation(0), 3));

    bar->setBrightness(2);
    uitest::display(*bar);
    EXPECT_EQ(bar->title().color(), bar->colorForKey(kNRUITextColorNormal));
    EXPECT_NE(bar->title().color(), NRUIColor::uiControlFontNormalColorWithLevel(0));
}

TEST(NRUIStatusBar, TransportBackgroundShowsItsLinesOverAGreyGradientWithRoundedBottomCorners) {
    const auto background = make<NRUITransportBackground>(QRectF(0, 0, 100, 40));
    EXPECT_FALSE(background->isInlay());
    EXPECT_FALSE(background->strokes());
    EXPECT_TRUE(background->statusText().isEmpty());
    QImage image = uitest::display(*background);
    // Row 39 is the grey line at the top and row 38 the light line under it, both flat colours
    // that must match exactly. Rows 36 and 0 show the gradient, so they get a tolerance of 4.
    EXPECT_TRUE(near(uitest::pixelYUp(image, 50, 39), NRUIColorWithHex("c0c0c0"), 0));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 50, 38), NRUIColorWithHex("f7f7f7"), 0));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 50, 36), NRUIColorWithHex("e9e7e9"), 4));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 50, 0), NRUIColorWithHex("b6b6b6"), 4));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 0, 0)));
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 99, 0)));

    // With strokes on, the grey line runs down the sides and along the bottom, and the light line
    // moves up into the top row, corner included.
    background->setStrokes(true);
    background->setNeedsDisplay();
    image = uitest::display(*background);
    for (const QPoint p : {QPoint(0, 20), QPoint(99, 20), QPoint(50, 0)})
        EXPECT_TRUE(near(uitest::pixelYUp(image, p.x(), p.y()), NRUIColorWithHex("c0c0c0"), 0))
            << p.x() << "," << p.y();
    EXPECT_TRUE(near(uitest::pixelYUp(image, 50, 39), NRUIColorWithHex("f7f7f7"), 0));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 0, 39), NRUIColorWithHex("f7f7f7"), 0));
}

TEST(NRUIStatusBar, StackedBarsKeepTheirTextCentredInTheirOwnBandInBothStyles) {
    // Collects one body colour per style. If an assertion inside the lambda stops a run early,
    // nothing is added for that style, and the size check at the end catches it before the
    // elements are read.
    std::vector<QColor> transport;
    containertest::inEachStyle([&](const QString& style) {
        SCOPED_TRACE(style.toStdString());
        QWidget strip;
        strip.resize(240, 3 * 24);
        // y counts from the bottom, so the inlay bar at 48 is the topmost of the three and the
        // transport at 0 the lowest.
        const QRectF inlayFrame(0, 48, 240, 24), raisedFrame(0, 24, 240, 24), transportFrame(0, 0, 240, 24);
        auto* inlay = uip::View::create<NRUIStatusBar>(inlayFrame, &strip);
        inlay->setStatusText("Generating overview");
        auto* raised = uip::View::create<NRUIStatusBar>(raisedFrame, &strip);
        raised->setIsInlay(false);
        raised->setStatusText("Raised status bar");
        uip::View::create<NRUITransportBackground>(transportFrame, &strip);
        const QImage image = containertest::render(strip);
        uitest::saveSnapshot(image, "status-bars-" + style);

        EXPECT_TRUE(near(uitest::pixelYUp(image, 5, 60), NRUIColor::uiBackgroundColorWithLevel(-1)));
        for (const auto& [bar, frame] : {std::pair{inlay, inlayFrame}, std::pair{raised, raisedFrame}}) {
            SCOPED_TRACE(bar->statusText().toStdString());
            const QColor body = uitest::pixelYUp(image, 5, static_cast<int>(frame.center().y()));
            // The inset drops three rows at the top and bottom and two columns at the sides, so
            // that edge and highlight lines are not measured as text.
            const QRectF text = uitest::inkBounds(image, frame.adjusted(2, 3, -2, -3), body, 30);
            ASSERT_FALSE(text.isNull());
            EXPECT_NEAR(text.center().x(), 120, 3) << "centred";
            EXPECT_GT(text.width(), 80);
            // Counts pixels close to the title's colour instead of comparing all the ink, since
            // smoothed letter edges blend into the body.
            EXPECT_GT(uitest::colourCount(image, text, bar->title().color().toQColor(), 16), 10);
        }
        EXPECT_EQ(raised->title().color(), NRUIColor::uiControlFontNormalColorWithLevel(0));
        EXPECT_NE(inlay->title().color(), raised->title().color());
        // The transport's background carries no text and is the same grey in either style.
        const QColor transportBody = uitest::pixelYUp(image, 120, 10);
        EXPECT_EQ(uitest::inkCount(image, transportFrame.adjusted(4, 4, -4, -4), transportBody, 30), 0);
        transport.push_back(transportBody);
    });
    ASSERT_EQ(transport.size(), 2u);
    EXPECT_EQ(transport[0], transport[1]);
}
