/*
 * Checks how toolbars place their child items, what they paint, and that dragging one moves its
 * window. Arranging is deferred: changes to a bar or its items take effect in a layout pass, which
 * the tests trigger with runLayout() before they read frames. Painting is checked by sampling
 * pixels with y counted from the bottom. The transport bar takes its colours from a named scheme,
 * the other bars from the UI style and level.
 */
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUISecondaryToolbar.h"
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUIToolbar.h"
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUIToolbarSpacer.h"
#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUITransportToolbar.h"

#include "duvaver2/NRUIKit/NRUIColorScheme.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWindow>

#include <memory>
#include <vector>

using containertest::near;
using uip::Color;

namespace {

// A grey square, so that snapshots show where items went.
class Item : public NRUIView {
public:
    void drawContent(uip::Canvas& canvas) override {
        canvas.fill(uip::Path::roundedRect(bounds(), 3, 3), Color::white(0.6f));
    }

protected:
    using NRUIView::NRUIView;
    // Items are made through uip::View::create(), and this lets it reach the protected
    // constructors.
    friend class uip::View;
};

// The bar has no parent, so the unique_ptr owns it. Items created with the bar as parent belong to
// the bar and are held by plain pointers.
template <class T> std::unique_ptr<T> makeBar(QRectF frame) {
    return std::unique_ptr<T>(uip::View::create<T>(frame));
}

void runLayout() {
    // Delivers the pending layout requests of all receivers and leaves other posted events
    // waiting, so a test decides exactly when items move.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

TEST(NRUIToolbar, ArrangesItemsFromTheLeftByTheirOrderLeavingSpacersInPlace) {
    const auto bar = makeBar<NRUIToolbar>({0, 0, 300, 48});
    // Made out of x order: the bar sorts by x.
    auto* last = uip::View::create<Item>(QRectF(50, 3, 40, 20), bar.get());
    auto* spacer = uip::View::create<NRUIToolbarSpacer>(QRectF(30, 5, 20, 10), bar.get());
    auto* first = uip::View::create<Item>(QRectF(10, 0, 30, 30), bar.get());
    bar->setAutoArrangeItems(true);
    // Deferred: nothing moves until the layout pass runs.
    EXPECT_EQ(first->frame(), QRectF(10, 0, 30, 30));
    runLayout();
    // Items start 7 from the left and are centred vertically: (48 - 30) / 2 = 9.
    EXPECT_EQ(first->frame(), QRectF(7, 9, 30, 30));
    EXPECT_EQ(spacer->frame(), QRectF(30, 5, 20, 10));
    // The first item ends at 37. Then come a gap of 8, the spacer's width of 20, and 16 more: 37 +
    // 8 + 20 + 16 = 81. The spacer takes up room in the row although its own frame stays put.
    EXPECT_EQ(last->frame(), QRectF(7 + 30 + 8 + 20 + 16, 14, 40, 20)); // x 81

    // An item added later, and one resized on screen, are placed by the next pass.
    bar->show();
    auto* added = uip::View::create<Item>(QRectF(400, 0, 10, 10), bar.get());
    runLayout();
    // Its x of 400 sorts it last, so it lands a gap of 8 behind the item that ends at 81 + 40 =
    // 121.
    EXPECT_EQ(added->frame().x(), 81 + 40 + 8);
    first->setFrame(QRectF(7, 9, 50, 30));
    runLayout();
    // The first item grew from 30 to 50, which pushes the following one from 81 to 101.
    EXPECT_EQ(last->frame().x(), 101);
}

TEST(NRUIToolbar, ForcedItemSizeIsTwentySevenSquareOnABarFortyEightHighAndNeverNegative) {
    const auto bar = makeBar<NRUIToolbar>({0, 0, 300, 48});
    EXPECT_EQ(bar->itemSize(), QSizeF(27, 27));
    auto* item = uip::View::create<Item>(QRectF(20, 4, 40, 40), bar.get());
    auto* spacer = uip::View::create<NRUIToolbarSpacer>(QRectF(80, 5, 20, 10), bar.get());
    bar->setForceItemSize(true);
    runLayout();
    // Forcing the size does not arrange: without setAutoArrangeItems() the item keeps its origin
    // and only shrinks from 40 to 27. The spacer keeps its size as well.
    EXPECT_EQ(item->frame(), QRectF(20, 4, 27, 27));
    EXPECT_EQ(spacer->frame(), QRectF(80, 5, 20, 10));

    // On a bar only 15 high the width stays 27 and the height stops at 0.
    EXPECT_EQ(makeBar<NRUIToolbar>({0, 0, 300, 15})->itemSize(), QSizeF(27, 0));
}

TEST(NRUIToolbar, BorderOpenAtTheTopAroundTheGradientUnlessStrokesIsOff) {
    for (bool strokes : {true, false}) {
        SCOPED_TRACE(strokes);
        const auto bar = makeBar<NRUIToolbar>({0, 0, 60, 30});
        bar->setStrokes(strokes);
        const QImage image = uitest::display(*bar);
        const Color stroke = NRUIColor::uiStrokeColorWithLevel(-2);
        const uip::Gradient gradient = NRUIColor::uiWindowToolbarGradientWithLevel(0);
        const Color bottom = gradient.interpolatedColorAtLocation(0),
                    top = gradient.interpolatedColorAtLocation(1);
        // Comparing with the flag covers both rounds: the stroke must be there when strokes is on
        // and absent when it is off.
        EXPECT_EQ(near(uitest::pixelYUp(image, 0, 15), stroke), strokes);
        EXPECT_EQ(near(uitest::pixelYUp(image, 59, 15), stroke), strokes);
        EXPECT_EQ(near(uitest::pixelYUp(image, 30, 0), stroke), strokes);
        EXPECT_TRUE(near(uitest::pixelYUp(image, 30, 29), top, 3));
        // With strokes on, row 0 belongs to the outline and the gradient first shows in row 1. The
        // top row shows the gradient in both rounds, since the border is open there.
        EXPECT_TRUE(near(uitest::pixelYUp(image, 30, strokes ? 1 : 0), bottom, 3));
    }
}

TEST(NRUIToolbar, DragOnTheBarMovesItsWindow) {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(300, 100);
    uip::View::create<NRUIToolbar>(QRectF(0, 50, 300, 50), &window);
    window.show();
    QWindow* handle = window.windowHandle();
    const QPoint start = window.pos();
    // Positions are given relative to where the window started, and are converted at each call
    // because the window moves during the drag. Once it has moved by (30, 10), the point (130, 30)
    // is (100, 20) inside the window again.
    const auto at = [&](int x, int y) { return handle->mapFromGlobal(start + QPoint(x, y)); };

    QTest::mousePress(handle, Qt::LeftButton, {}, at(100, 20));
    QTest::mouseMove(handle, at(130, 30));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at(130, 30));
    // Offscreen no window manager takes the move: the window follows the pointer itself.
    EXPECT_EQ(window.pos(), start + QPoint(30, 10));
}

TEST(NRUIToolbar, SecondaryToolbarHasABottomStrokeATopShadowAndOnePointSideStrips) {
    const auto bar = makeBar<NRUISecondaryToolbar>({0, 0, 60, 30});
    bar->setLeftInnerShadow(true);
    bar->setRightInnerShadow(true);
    const QImage image = uitest::display(*bar);
    const Color background = NRUIColor::uiBackgroundColorWithLevel(1);
    const Color strip = NRUIColor::uiShadowColorWithLevel(0).withAlphaComponent(0.2f);
    // The strip has an opacity of 0.2, so the pixel under it is 80 percent background and 20
    // percent of the opaque strip colour. Only columns 0 and 59 may show it; column 1 is plain
    // background again.
    const Color shadowed = background.blended(0.2f, strip.withAlphaComponent(1));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 30, 0), NRUIColor::uiStrokeColorWithLevel(-2)));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 30, 15), background));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 0, 15), shadowed));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 59, 15), shadowed));
    EXPECT_TRUE(near(uitest::pixelYUp(image, 1, 15), background));
    // The top shadow has no fixed expected colour here; its top row just has to be darker than the
    // middle of the bar.
    EXPECT_LT(uitest::pixelYUp(image, 30, 29).lightness(), uitest::pixelYUp(image, 30, 15).lightness());
}

TEST(NRUIToolbar, TransportToolbarTakesSchemesByNameInAnyCaseAndIgnoresBrightness) {
    struct Case {
        const char* name;
        const char* stroke;
        const char* background;
        bool logs;
    };
    const Case cases[] = {{"DEFAULT", "dbdbdb", "eeeeee", false},
                          {"hioctane", "023403", "373737", false},
                          {"HiOctane", "023403", "373737", false},
                          {"Neon", "dbdbdb", "eeeeee", true}};
    const auto bar = makeBar<NRUITransportToolbar>({0, 0, 100, 30});
    EXPECT_FALSE(bar->innerShadow());
    // Brightness is raised before the loop, and the colours must still equal the scheme's hex
    // values unshifted.
    bar->setBrightness(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList logged = containertest::loggedDuring([&] { bar->switchColorScheme(c.name); });
        EXPECT_EQ(logged,
                  c.logs ? QStringList{"color scheme not found! Fall back to Default!"} : QStringList{});
        EXPECT_EQ(bar->strokeColor(), NRUIColorWithHex(c.stroke));
        EXPECT_EQ(bar->backgroundColor(), NRUIColorWithHex(c.background));
        const QImage image = uitest::display(*bar);
        EXPECT_TRUE(near(uitest::pixelYUp(image, 10, 29), bar->strokeColor(), 0));    // top line
        // The bar is 100 wide, so the divider is at 100 - 28 = 72, and the column before it must
        // still be background.
        EXPECT_TRUE(near(uitest::pixelYUp(image, 72, 10), bar->strokeColor(), 0));    // divider at W - 28
        EXPECT_TRUE(near(uitest::pixelYUp(image, 10, 0), bar->backgroundColor(), 0)); // no bottom line
        EXPECT_TRUE(near(uitest::pixelYUp(image, 71, 10), bar->backgroundColor(), 0));
    }
}

TEST(NRUIToolbar, StackedBarsShowTheirItemsAndColoursAndTheTransportBarsKeepTheirSchemeInBothStyles) {
    // Filled by one run of the body per style and kept outside it, so the two pictures can be
    // compared at the end.
    std::vector<QImage> transports;
    containertest::inEachStyle([&](const QString& style) {
        SCOPED_TRACE(style.toStdString());
        QWidget strip;
        // The bars fill the strip without gaps, counted from the bottom: 0 to 30, 30 to 60, 60 to
        // 90 and 90 to 138.
        strip.resize(240, 48 + 30 + 30 + 30);
        auto* toolbar = uip::View::create<NRUIToolbar>(QRectF(0, 90, 240, 48), &strip);
        std::vector<Item*> items;
        // The x values 0, 10 and 20 only fix the order; size and place come from the layout pass.
        for (int i = 0; i < 3; ++i)
            items.push_back(uip::View::create<Item>(QRectF(i * 10, 0, 10, 10), toolbar));
        toolbar->setForceItemSize(true);
        toolbar->setAutoArrangeItems(true);
        auto* secondary = uip::View::create<NRUISecondaryToolbar>(QRectF(0, 60, 240, 30), &strip);
        secondary->setShadowHeight(6);
        secondary->setLeftInnerShadow(true);
        secondary->setRightInnerShadow(true);
        auto* plain = uip::View::create<NRUITransportToolbar>(QRectF(0, 30, 240, 30), &strip);
        auto* octane = uip::View::create<NRUITransportToolbar>(QRectF(0, 0, 240, 30), &strip);
        octane->switchColorScheme("HIOCTANE");
        runLayout();
        const QImage image = containertest::render(strip);
        uitest::saveSnapshot(image, "toolbars-" + style);

        // Three squares of the forced size in a row from the left, the bar between them.
        double right = 0;
        for (Item* item : items) {
            // Item frames are relative to their bar, so they are moved by the bar's origin to find
            // them in the strip.
            const QRectF frame = item->frame().translated(toolbar->frame().topLeft());
            EXPECT_EQ(item->frame().size(), QSizeF(27, 27));
            EXPECT_GT(frame.left(), right);
            right = frame.right();
            const int y = static_cast<int>(frame.center().y());
            EXPECT_TRUE(
                near(uitest::pixelYUp(image, static_cast<int>(frame.center().x()), y), Color::white(0.6f), 3))
                << frame.left();
            // With a start of 7, a width of 27 and gaps of 8, the items end at 34, 69 and 104.
            // Three further on is inside the gap, and the last end is still left of 120.
            EXPECT_FALSE(
                near(uitest::pixelYUp(image, static_cast<int>(frame.right()) + 3, y), Color::white(0.6f), 3))
                << "the bar beside it";
        }
        EXPECT_LT(right, 120) << "from the left";
        // Halfway up the secondary bar, below the 6 high shadow at its top and away from the side
        // strips.
        EXPECT_TRUE(near(uitest::pixelYUp(image, 120, 75), NRUIColor::uiBackgroundColorWithLevel(1)))
            << "the secondary bar";
        EXPECT_TRUE(near(uitest::pixelYUp(image, 120, 40), plain->backgroundColor(), 0));
        EXPECT_TRUE(near(uitest::pixelYUp(image, 120, 10), octane->backgroundColor(), 0));
        EXPECT_NE(plain->backgroundColor(), octane->backgroundColor());
        // Images count rows from the top, so the last 60 rows hold the two transport bars.
        transports.push_back(image.copy(0, image.height() - 60, 240, 60));
    });
    // An ASSERT, because the next line indexes both pictures.
    ASSERT_EQ(transports.size(), 2u);
    EXPECT_EQ(transports[0], transports[1]) << "the transport bars follow their scheme, not the style";
}
