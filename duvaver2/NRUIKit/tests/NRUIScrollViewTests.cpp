/*
 * Exercises a scroll view's inner shadow overlay, border ring, scrollers and archive, partly by
 * reading properties back and partly by sampling pixels of a rendered image. Tests that need a
 * view build their own, mostly through makeScrollView, so no state passes from one to the next.
 * Expected colours are asked of NRUIColor at run time, which lets the same checks hold in
 * whichever style is current. Image pixels count y downwards from the top, while the rectangles
 * handed to the ink helpers and to the band path count it upwards, so the two must not be mixed.
 */
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollView.h"

#include "duvaver2/NRUIKit/NRUIPaths.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <memory>

using containertest::near;
using uip::Color;

namespace {

// Stands in for real content and records that a press arrived. The handler does not call QWidget's
// own, which would ignore the event and let it travel on to the parent.
class ClickCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// With the default size the content is 120 x 180 in a 120 x 60 view, so it overflows downwards.
// The view is returned unshown: a test that asks about visibility has to call show() and run the
// events itself.
std::unique_ptr<NRUIScrollView> makeScrollView(int width = 120, int height = 60) {
    auto scrollView = std::make_unique<NRUIScrollView>();
    scrollView->resize(width, height);
    auto* content = new QWidget;
    content->resize(width, height * 3);
    scrollView->setWidget(content);
    return scrollView;
}

} // namespace

TEST(NRUIScrollView, NewScrollViewShowsAThreePointShadowAtFifteenPercentOverTheDarkerBackground) {
    const auto scrollView = makeScrollView();
    EXPECT_EQ(scrollView->borderType(), NRUIScrollView::NoBorder);
    EXPECT_EQ(scrollView->backgroundColor(), NRUIColor::uiBackgroundColorWithLevel(-1));
    NRUIScrollViewInnerShadowView* overlay = scrollView->innerShadowView();
    ASSERT_TRUE(overlay);
    // This is the depth of the shadow band, not the height of the widget: the overlay's frame,
    // checked below, covers the whole 120 x 60 view.
    EXPECT_EQ(overlay->height(), 3.0f);
    EXPECT_EQ(overlay->opacity(), 0.15f);
    // The opacity is carried as the alpha of the shadow colour, so a change of either one shows up
    // in this comparison.
    EXPECT_EQ(overlay->shadowColor(), NRUIColor::uiShadowColorWithLevel(-2).withAlphaComponent(0.15f));

    const QImage image = containertest::render(*scrollView);
    EXPECT_EQ(overlay->frame(), QRectF(0, 0, 120, 60));
    // The band is darkest at the top edge and gone three points down; no border at the edges.
    const Color background = NRUIColor::uiBackgroundColorWithLevel(-1);
    EXPECT_LT(image.pixelColor(60, 0).lightness(), image.pixelColor(60, 10).lightness());
    EXPECT_TRUE(near(image.pixelColor(60, 4), background));
    EXPECT_TRUE(near(image.pixelColor(0, 30), background));
    EXPECT_TRUE(near(image.pixelColor(119, 59), background));
}

TEST(NRUIScrollView, ScrollersAreTheToolkitsOwnAndShowOnlyWhereTheContentOverflows) {
    // Scrollers are 15 points thick and sit on the right and bottom edges, so in a 120 x 60 view
    // the vertical one starts at x = 120 - 15 = 105. When both show, each stops short of the
    // shared corner: the vertical one is 60 - 15 = 45 high and the horizontal one 120 - 15 = 105
    // wide.
    struct Case {
        QSize content;
        QRect vertical, horizontal; // empty: hidden
    };
    for (const Case& c : {Case{{120, 180}, {105, 0, 15, 60}, {}}, Case{{300, 60}, {}, {0, 45, 120, 15}},
                          Case{{300, 180}, {105, 0, 15, 45}, {0, 45, 105, 15}}, Case{{120, 60}, {}, {}}}) {
        const auto scrollView = makeScrollView();
        scrollView->widget()->resize(c.content);
        // A child of a window that is not shown reports itself invisible, so the scrollers can be
        // asked only after show() and the events it posts.
        scrollView->show();
        QCoreApplication::processEvents();
        // A hidden widget keeps its last geometry, so it is turned into the empty rectangle that
        // the table uses for hidden.
        const auto shown = [](const QWidget& scroller) {
            return scroller.isVisible() ? scroller.geometry() : QRect();
        };
        EXPECT_EQ(shown(*scrollView->verticalScroller()), c.vertical)
            << c.content.width() << "x" << c.content.height();
        EXPECT_EQ(shown(*scrollView->horizontalScroller()), c.horizontal)
            << c.content.width() << "x" << c.content.height();
        // Qt's own scroll bars must stay hidden even where the content overflows, or an axis would
        // show two.
        EXPECT_FALSE(scrollView->verticalScrollBar()->isVisible());
        EXPECT_FALSE(scrollView->horizontalScrollBar()->isVisible());
        EXPECT_EQ(scrollView->verticalScroller()->backgroundColor(), scrollView->backgroundColor());
    }
}

TEST(NRUIScrollView, OverlayChangesWhileTheShadowIsOffShowOnlyInTheFreshOverlayWhenItComesBack) {
    const auto scrollView = makeScrollView();
    // QPointer turns null when its object is destroyed, so the check after setInnerShadow(false)
    // proves that the overlay is deleted at once and not just hidden or queued for deletion.
    const QPointer<NRUIScrollViewInnerShadowView> first = scrollView->innerShadowView();
    scrollView->setInnerShadow(false);
    EXPECT_FALSE(first);
    EXPECT_EQ(scrollView->innerShadowView(), nullptr);

    // With no overlay to receive them, these values have to be kept by the scroll view and handed
    // to the next overlay. None of the setters may create one as a side effect.
    scrollView->setInnerShadowHeight(5);
    scrollView->setInnerShadowOpacity(0.3);
    scrollView->setBrightness(2);
    EXPECT_EQ(scrollView->innerShadowView(), nullptr);

    // Resized while no overlay exists, so the new one has to take its frame from the view's
    // present size and cannot rely on a resize event.
    scrollView->resize(200, 80);
    scrollView->setInnerShadow(true);
    NRUIScrollViewInnerShadowView* fresh = scrollView->innerShadowView();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->height(), 5.0f);
    EXPECT_EQ(fresh->opacity(), 0.3f);
    EXPECT_EQ(fresh->brightness(), 2);
    EXPECT_EQ(fresh->frame(), QRectF(0, 0, 200, 80));
    // The overlay is the frontmost child.
    EXPECT_EQ(scrollView->children().back(), fresh);
}

// Every update used to store the shifted colour back, so it drifted further with each one.
TEST(NRUIScrollView, ShadowColourStaysTheSameThroughTenUpdatesAtBrightnessTwo) {
    const auto scrollView = makeScrollView();
    scrollView->setBrightness(2);
    // Brightness shifts the base colour first and the opacity is applied as alpha afterwards. The
    // base is itself the palette's level -2, so the two levels are separate steps.
    const Color expected =
        NRUIColor::nsColorWithLevel(NRUIColor::uiShadowColorWithLevel(-2), 2).withAlphaComponent(0.15f);
    EXPECT_EQ(scrollView->innerShadowView()->shadowColor(), expected);
    // The values do not change between passes, so the colour has to come out the same however
    // often it is worked out.
    for (int i = 0; i < 10; ++i) {
        scrollView->setInnerShadowOpacity(0.15);
        scrollView->setBrightness(2);
    }
    EXPECT_EQ(scrollView->innerShadowView()->shadowColor(), expected);
    // The gradient fades to the same colour at alpha 0, not to another transparent colour, so the
    // hue stays put along the way.
    const auto stops = scrollView->innerShadowView()->shadowGradient().stops();
    EXPECT_EQ(stops.front().color, expected);
    EXPECT_EQ(stops.back().color, expected.withAlphaComponent(0));
}

TEST(NRUIScrollView, ClickInTheShadowBandReachesTheContentBeneath) {
    QWidget window;
    window.resize(120, 60);
    // Declared after its parent so that it is destroyed first and takes itself off the parent's
    // child list. In the other order the parent would try to delete an object on the stack.
    NRUIScrollView scrollView(&window);
    scrollView.resize(120, 60);
    // In the middle the band reaches a third of its depth, so 20 points give about 6.7 at x = 60
    // and the click at y = 2 falls on painted shadow. The default 3 points would reach just 1
    // there.
    scrollView.setInnerShadowHeight(20);
    auto* content = new ClickCounter;
    content->resize(120, 180);
    scrollView.setWidget(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, uitest::kStateWaitMs));
    // Makes sure the overlay really lies over the point; without this the click could reach the
    // content simply because nothing was in its way.
    ASSERT_TRUE(scrollView.innerShadowView()->geometry().contains(QPoint(60, 2)));

    // Through the window, so the click is routed to whatever lies under the point.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 2));
    EXPECT_EQ(content->presses, 1);
}

TEST(NRUIScrollView, LineBorderDrawsATwoPointRingAndOtherTypesNothing) {
    struct Case {
        uint64_t type;
        bool ring;
    };
    for (const Case c : {Case{NRUIScrollView::LineBorder, true}, Case{NRUIScrollView::NoBorder, false},
                         Case{NRUIScrollView::BezelBorder, false}}) {
        SCOPED_TRACE(c.type);
        const auto scrollView = makeScrollView();
        // The shadow would darken the top rows, which must show plain background when there is no
        // ring.
        scrollView->setInnerShadow(false);
        scrollView->setBorderColor(Color::rgb(1, 0, 0));
        scrollView->setBorderType(c.type);
        const QImage image = containertest::render(*scrollView);
        const Color red = Color::rgb(1, 0, 0), background = scrollView->backgroundColor();
        // Two points in from each edge of a 120 x 60 view are columns 0, 1, 118 and 119 and rows
        // 0, 1, 58 and 59. Column 2 and row 2, checked after the loop, are the first inside the
        // ring.
        for (const QPoint p : {QPoint(0, 30), QPoint(1, 30), QPoint(119, 30), QPoint(118, 30), QPoint(60, 0),
                               QPoint(60, 1), QPoint(60, 58), QPoint(60, 59)})
            EXPECT_TRUE(near(image.pixelColor(p), c.ring ? red : background)) << p.x() << "," << p.y();
        EXPECT_TRUE(near(image.pixelColor(2, 30), background));
        EXPECT_TRUE(near(image.pixelColor(60, 2), background));
    }
}

TEST(NRUIScrollView, ShadowBandArchesUpToAThirdOfItsDepthInTheMiddle) {
    // Here y grows upwards, so a band 6 deep at the top of a 30 high rectangle spans 24 to 30. In
    // the middle it is 2 deep and starts at 28, which leaves 27 outside and 28.5 inside.
    const uip::Path band = NRUIInnerShadowBandPath(QRectF(0, 0, 90, 30), 6);
    EXPECT_EQ(band.bounds().top(), 24);
    EXPECT_FALSE(band.contains({45, 27})); // the middle reaches only a third of the depth down
    EXPECT_TRUE(band.contains({45, 28.5}));
}

TEST(NRUIScrollView, BorderShadowBackgroundAndBothScrollersShowTogetherInBothStyles) {
    containertest::inEachStyle([](const QString& style) {
        SCOPED_TRACE(style.toStdString());
        const auto scrollView = makeScrollView(160, 90);
        scrollView->setInnerShadowHeight(6);
        scrollView->setInnerShadowOpacity(0.5);
        scrollView->setBorderType(NRUIScrollView::LineBorder);
        scrollView->setBorderColor(NRUIColor::uiBorderColorWithLevel(0));
        scrollView->show();
        QCoreApplication::processEvents();
        const QImage image = containertest::render(*scrollView);
        uitest::saveSnapshot(image, "scroll-view-" + style);

        const Color background = scrollView->backgroundColor();
        EXPECT_EQ(background, NRUIColor::uiBackgroundColorWithLevel(-1));
        EXPECT_TRUE(near(image.pixelColor(0, 40), NRUIColor::uiBorderColorWithLevel(0))) << "the border";
        EXPECT_TRUE(near(image.pixelColor(70, 40), background)) << "the middle";
        // The shadow under the top border, a third of its depth in the middle, gone six points down.
        const auto sum = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return c.red() + c.green() + c.blue();
        };
        // Row 2 is the first below the two-point border. It has to be darker by more than 6 over
        // the three channels together, so a rounding difference cannot pass for a shadow.
        EXPECT_LT(sum(70, 2) + 6, sum(70, 40));
        EXPECT_TRUE(near(image.pixelColor(70, 10), background));
        // The content is three times as high, and as wide as the view before the vertical scroller
        // took its room: a knob in each scroller, at its start, nothing past the knob's end.
        const QColor back = background.toQColor();
        // The view is 160 x 90, so the vertical track starts at 160 - 15 = 145 and stands on the
        // 15 points of the horizontal one, leaving 90 - 15 = 75. Both are inset by 2 below to keep
        // the border's own pixels out of the count.
        const QRectF vertical(145, 15, 15, 75), horizontal(0, 0, 145, 15); // y-up
        const QRectF knob = uitest::inkBounds(image, vertical.adjusted(2, 2, -2, -2), back, 20);
        ASSERT_FALSE(knob.isNull()) << "no vertical knob";
        // With y upwards, top() is the knob's lower end. A knob of about 25 in a track that ends
        // at 90 reaches down to about 65 when it sits at the start.
        EXPECT_GT(knob.top(), 60) << "the vertical knob starts at the top";
        EXPECT_LT(knob.height(), 40) << "a third of the track";
        EXPECT_GT(uitest::inkCount(image, horizontal.adjusted(2, 2, -2, -2), back, 20), 200)
            << "no horizontal knob";
    });
}

TEST(NRUIScrollView, ArchiveRestoresItsSettingsAndOneWithoutTheKeysHasNoShadowOrBorder) {
    const auto original = makeScrollView();
    original->setBrightness(2);
    original->setInnerShadowHeight(5);
    original->setInnerShadowOpacity(0.3);
    original->setBorderType(NRUIScrollView::LineBorder);
    foundation::PlistValue::Dictionary archive;
    original->encodeWithCoder(archive);

    const NRUIScrollView restored(archive);
    EXPECT_EQ(restored.brightness(), 2);
    EXPECT_TRUE(restored.innerShadow());
    EXPECT_EQ(restored.innerShadowHeight(), 5);
    EXPECT_EQ(restored.innerShadowOpacity(), 0.3f);
    EXPECT_EQ(restored.borderType(), NRUIScrollView::LineBorder);
    ASSERT_TRUE(restored.innerShadowView());
    // Compared with the original's colour, so brightness and opacity must both be applied to the
    // restored overlay, and the shift just once.
    EXPECT_EQ(restored.innerShadowView()->shadowColor(), original->innerShadowView()->shadowColor());
    EXPECT_EQ(restored.innerShadowView()->height(), 5.0f);

    // Keys missing, or holding something other than a number, read as 0, off or none.
    const NRUIScrollView bare(foundation::PlistValue::Dictionary{{kNRUIBorderType, "line"}});
    // A view made without an archive starts with its shadow on and 3 points deep; the archive
    // constructor does not fall back on those defaults.
    EXPECT_FALSE(bare.innerShadow());
    EXPECT_EQ(bare.innerShadowView(), nullptr);
    EXPECT_EQ(bare.borderType(), NRUIScrollView::NoBorder);
    EXPECT_EQ(bare.innerShadowHeight(), 0);
    EXPECT_EQ(bare.brightness(), 0);
}
