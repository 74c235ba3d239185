/*
 * Tests the outline view in a shown window, with mouse events sent to its canvas. The canvas finds
 * the node under the pointer and passes the event on; the node changes its own state and reports
 * back to the canvas, which is its delegate. The canvas then switches the other nodes off, moves
 * the dragged node or adds a spawned one. Nodes are addressed by their index in the canvas's list,
 * where B comes before A and spawned nodes follow. A spawned node starts at its source's frame and
 * gets its own after a delay, so tests advance the clock before using its position.
 */
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineView.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineCell.h"
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineDocumentView.h"
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollView.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using uip::Color;
using State = NROutlineViewCell::State;

namespace {

// An outline view filling a shown, active window, with the pointer driven through real mouse
// events on its canvas (points in canvas coordinates).
class NRUIOutlineViewTest : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        outline = shownIn<NRUIOutlineView>(window, QRectF(0, 0, 560, 160));
        // Kept as a plain pointer; the outline view holds the canvas, and the replacement test
        // relies on this pointer staying good.
        canvas = outline->documentView();
    }

    NRUIOutlineCell& cell(size_t index) const {
        // The list holds the base type, so the cast is right only while the canvas contains nodes
        // of this kind, as it does here.
        return static_cast<NRUIOutlineCell&>(*canvas->cells().at(index));
    }
    NRUIOutlineCell& nodeA() const { return cell(1); } // the sample node at x 50
    NRUIOutlineCell& nodeB() const { return cell(0); } // the sample node at x 190

    void move(const QPointF& point) { mouse::move(*canvas, point); }
    void press(const QPointF& point) { mouse::press(*canvas, point); }
    void drag(const QPointF& point) { mouse::drag(*canvas, point); }
    void release(const QPointF& point) { mouse::release(*canvas, point); }
    void click(const QPointF& point) {
        // The hover has to be up to date before the press, or the press would meet the node states
        // of the pointer's former place.
        move(point);
        mouse::click(*canvas, point);
    }
    // Hovers the node's body, then clicks its action icon.
    void clickIcon(const NRUIOutlineCell& node) {
        const QRectF body = node.frame();
        // Brings the icon out first; while it is hidden there is nothing to hit in the strip.
        move({body.x() + 10, body.y() + 10});
        // 5 right of the body and 13 up, inside the peeking icon's hot rect, which covers 0 to 12
        // and 4 to 23 there.
        click({body.right() + 5, body.y() + 13});
    }

    // Declared before the pointers and filled by the outline view in the set-up.
    ActiveWindow window{560, 160};
    NRUIOutlineView* outline = nullptr;
    NRUIOutlineDocumentView* canvas = nullptr;
};

} // namespace

TEST_F(NRUIOutlineViewTest, FreshCanvasHoldsTwoSampleNodesTheRightOneFirst) {
    ASSERT_EQ(canvas->cells().size(), 2u);
    EXPECT_EQ(nodeB().frame(), QRectF(190, 50, 120, 27));
    EXPECT_EQ(nodeA().frame(), QRectF(50, 50, 120, 27));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(cell(i).delegate(), canvas);
        EXPECT_FALSE(cell(i).isSelfSwitching());
        EXPECT_TRUE(cell(i).isSwitch());
        EXPECT_EQ(cell(i).layer()->superlayer(), &canvas->layer());
    }
    // Where A's icon strip overlaps B's body, B is first in hit-testing order.
    move({192, 60});
    // A's full area runs from 50 to 196 and B's body starts at 190, so x 192 belongs to both.
    EXPECT_EQ(canvas->hoverCell().get(), &nodeB());
    EXPECT_EQ(nodeB().state(), State::Hover);
    EXPECT_EQ(nodeA().state(), State::Normal);
}

TEST_F(NRUIOutlineViewTest, PointerMovingBetweenNodesHandsTheHoverOver) {
    move({100, 60});
    EXPECT_EQ(nodeA().state(), State::Hover);
    // Still inside A, over B as well: A keeps the pointer.
    move({192, 60});
    // The same point gave B on a fresh canvas; here A had the pointer first and holds it until it
    // leaves A's full area at 196.
    EXPECT_EQ(canvas->hoverCell().get(), &nodeA());
    EXPECT_EQ(nodeB().state(), State::Normal);
    move({250, 60});
    EXPECT_EQ(nodeA().state(), State::Normal);
    EXPECT_EQ(nodeB().state(), State::Hover);
    move({250, 120});
    EXPECT_FALSE(canvas->isHovering());
    EXPECT_EQ(nodeB().state(), State::Normal);
    // The last node is remembered, so a hover cell alone does not mean that the pointer is over
    // it; the hovering flag tells.
    EXPECT_EQ(canvas->hoverCell().get(), &nodeB()) << "kept after the pointer leaves";
    // A press away from every node does nothing.
    press({250, 120});
    release({250, 120});
    EXPECT_EQ(nodeB().state(), State::Normal);
}

TEST_F(NRUIOutlineViewTest, ClickSwitchesANodeOnAndTheOthersOffLikeRadioButtons) {
    click({100, 60});
    EXPECT_EQ(nodeA().state(), State::On);
    click({250, 60});
    EXPECT_EQ(nodeB().state(), State::On);
    // The node only switches itself; turning the other one off is the canvas's answer to the
    // action message.
    EXPECT_EQ(nodeA().state(), State::Normal);
    // A second click on the node that is on: it drops to hover, then the action turns it on again.
    click({250, 60});
    EXPECT_EQ(nodeB().state(), State::On);

    // A self-switching node keeps its state when another is switched on.
    nodeA().setIsSelfSwitching(true);
    nodeA().setState(State::On);
    // The new node is a copy of B, which is not self-switching, so it takes part in the switching
    // below.
    clickIcon(nodeB());
    auto& spawned = cell(2);
    move({450, 120});
    // Until the delay is over the new node still has B's frame, and a click at its x + 30 would
    // land on B instead.
    advance(1.0);
    // The new node has been On since it was spawned, so this is again a click on a node that is
    // on.
    click({spawned.frame().x() + 30, 60});
    EXPECT_EQ(spawned.state(), State::On);
    EXPECT_EQ(nodeA().state(), State::On);
    EXPECT_EQ(nodeB().state(), State::Normal);
}

TEST_F(NRUIOutlineViewTest, DragMovesTheNodeByThePointersTravel) {
    move({60, 60});
    press({60, 60});
    drag({70, 65}); // only starts the drag
    EXPECT_TRUE(canvas->isDragging());
    EXPECT_EQ(nodeA().frame().topLeft(), QPointF(50, 50));
    drag({90, 80});
    // The travel counts from the press at (60, 60), not from the event that started the drag: (90
    // - 60, 80 - 60) = (30, 20) added to (50, 50).
    EXPECT_EQ(nodeA().frame().topLeft(), QPointF(80, 70));
    // Measured from the press again, (50, 10) in all, so the node ends at (100, 60) and no error
    // can build up from step to step.
    drag({110, 70});
    release({110, 70});
    EXPECT_FALSE(canvas->isDragging());
    EXPECT_EQ(nodeA().frame(), QRectF(100, 60, 120, 27));
    EXPECT_EQ(nodeA().layer()->frame(), QRectF(100, 60, 146, 27)) << "the layers follow at once";
    EXPECT_EQ(nodeA().state(), State::On)
        << "the press switched it on; the release only tells it the pointer left";
}

TEST_F(NRUIOutlineViewTest, IconClickSpawnsAnOnNodeThatSlidesOutToTheRight) {
    clickIcon(nodeA());
    ASSERT_EQ(canvas->cells().size(), 3u);
    auto& spawned = cell(2);
    EXPECT_EQ(spawned.state(), State::On);
    EXPECT_EQ(nodeA().state(), State::Hover);
    // The release has ended the press, but the pointer is still over the icon.
    EXPECT_EQ(nodeA().cellActionIconState(), NRUIOutlineCell::IconPointed);
    EXPECT_EQ(spawned.numInputs(), 2u);
    EXPECT_EQ(spawned.delegate(), canvas);
    // Lower than its source, so it comes out from behind it.
    EXPECT_LT(spawned.layer()->zPosition(), nodeA().layer()->zPosition());
    EXPECT_EQ(spawned.frame(), nodeA().frame()) << "starts behind its source";

    // The length of the delay; after it the node's frame jumps to its goal while the layer has yet
    // to slide there.
    advance(0.23);
    // A gap of 23 follows the source's body: 50 + 120 + 23 = 193.
    const QRectF target(50 + 120 + 23, 50, 120, 27);
    EXPECT_EQ(spawned.frame(), target);
    EXPECT_NEAR(nodeA().layer()->zPosition(), 0.0001, 1e-12);
    // Half of the slide, 2 x 0.328, as for the action icon.
    advance(0.328);
    const double halfway = spawned.layer()->presentationFrame().x();
    EXPECT_GT(halfway, 50);
    EXPECT_LT(halfway, 193);
    advance(0.328);
    // The layer covers the full area, 120 + 26 = 146 wide, unlike the frame checked above.
    EXPECT_EQ(spawned.layer()->presentationFrame(), QRectF(193, 50, 146, 27));
}

TEST_F(NRUIOutlineViewTest, SelfSwitchingSourceAndItsSpawnKeepTheirStates) {
    // Set before the spawn, because the new node takes the flag from its source.
    nodeA().setIsSelfSwitching(true);
    clickIcon(nodeA());
    ASSERT_EQ(canvas->cells().size(), 3u);
    // Nodes that switch themselves are left out of the canvas's switching, so the new node is not
    // turned on as it is in the test above.
    EXPECT_EQ(cell(2).state(), State::Normal);
    EXPECT_TRUE(cell(2).isSelfSwitching());
    EXPECT_EQ(nodeA().state(), State::Hover);
    // Drawn all the same: its body has its colours before the pointer ever reaches it.
    EXPECT_EQ(cell(2).bodyLayer()->backgroundColor(), cell(2).fillColor());
}

TEST_F(NRUIOutlineViewTest, OutlineViewSizesItsScrollViewAndCanvasToItsBounds) {
    NRUIScrollView* scrollView = outline->scrollView();
    EXPECT_EQ(scrollView->parentWidget(), outline);
    EXPECT_EQ(scrollView->widget(), canvas);
    EXPECT_TRUE(scrollView->innerShadow());
    EXPECT_EQ(scrollView->innerShadowHeight(), 3);
    EXPECT_EQ(scrollView->innerShadowOpacity(), 0.35);
    EXPECT_EQ(outline->backgroundColor(), NRUIColor::uiBackgroundColorWithLevel(0));
    EXPECT_EQ(canvas->backgroundColor(), NRUIColor::uiBackgroundColorWithLevel(0));

    // One call has to reach the scroll view and the canvas inside it.
    outline->setFrame({0, 0, 400, 120});
    EXPECT_EQ(scrollView->geometry(), QRect(0, 0, 400, 120));
    EXPECT_EQ(canvas->frame(), QRectF(0, 0, 400, 120));

    // The level is handed down to both views and shifts the colours the canvas gives out.
    outline->setBrightness(2);
    EXPECT_EQ(canvas->brightness(), 2);
    EXPECT_EQ(scrollView->brightness(), 2);
    EXPECT_EQ(canvas->colorForKey("kNRUIBackgroundColorNormal"),
              NRUIColor::nsColorWithLevel(NRUIColor::uiBackgroundColorWithLevel(0), 2));
}

TEST_F(NRUIOutlineViewTest, ReplacedScrollViewLeavesTheCanvasAlive) {
    // The view becomes the new scroll view's parent and with that its owner.
    outline->setScrollView(new NRUIScrollView());
    ASSERT_NE(outline->documentView(), nullptr);
    // Read through the pointer stored before the swap, so the canvas must not be destroyed along
    // with the old scroll view.
    EXPECT_EQ(canvas->cells().size(), 2u);
    EXPECT_EQ(outline->scrollView()->parentWidget(), outline);
}

TEST_F(NRUIOutlineViewTest, SnapshotOfFourConnectedNodesInDifferentStates) {
    containertest::inEachStyle([](const QString& style) {
        // A window for each style, hiding the fixture's members of the same names.
        ActiveWindow window(520, 150);
        auto* outline = shownIn<NRUIOutlineView>(window, QRectF(0, 0, 520, 150));
        auto* canvas = outline->documentView();
        const auto click = [canvas](const QPointF& point) {
            mouse::move(*canvas, point);
            mouse::click(*canvas, point);
        };
        // B moves up out of the way; A spawns C, C spawns D; B is disabled.
        mouse::move(*canvas, {250, 60});
        mouse::press(*canvas, {250, 60});
        // Only starts the drag; the next event moves B by the travel since the press, 50 up, to
        // (190, 100).
        mouse::drag(*canvas, {250, 61});
        mouse::drag(*canvas, {250, 110});
        mouse::release(*canvas, {250, 110});
        const auto nodes = [canvas](size_t i) {
            return static_cast<NRUIOutlineCell*>(canvas->cells().at(i).get());
        };
        mouse::move(*canvas, {60, 60});
        // A's icon: 5 right of the body's edge at 170. The new node C ends up at x 193.
        click({175, 63});
        uip::Animator::shared().advance(1000);
        // x 200 is past A's full area, which ends at 196, so the pointer passes to C; at 192 A
        // would have kept it.
        mouse::move(*canvas, {200, 60});
        // C's icon, 5 right of 313. D then lands at 193 + 120 + 23 = 336.
        click({318, 63});
        uip::Animator::shared().advance(1000);
        nodes(0)->setState(State::Disabled);
        // The body's colours are animated, so they must have arrived before the picture is taken.
        uip::Animator::shared().advance(1000);

        ASSERT_EQ(canvas->cells().size(), 4u);
        EXPECT_EQ(nodes(1)->state(), State::Normal); // A
        EXPECT_EQ(nodes(2)->state(), State::Hover);  // C, pointer over its icon
        EXPECT_EQ(nodes(3)->state(), State::On);     // D
        EXPECT_EQ(nodes(0)->state(), State::Disabled);
        EXPECT_EQ(nodes(3)->frame(), QRectF(336, 50, 120, 27));

        const QImage image = containertest::render(window.window);
        uitest::saveSnapshot(image, "outline-canvas-" + style);
        // The canvas background, then each body's fill by its state.
        const auto yUp = [&](int x, int y) { return uitest::pixelYUp(image, x, y); };
        EXPECT_TRUE(containertest::near(yUp(20, 20), NRUIColor::uiBackgroundColorWithLevel(0)));
        // y 70 is 20 up in the body, above the connector dots at 9.5 to 17.5, so the pixel shows
        // the plain fill.
        EXPECT_TRUE(containertest::near(yUp(100, 70), nodes(1)->fillColor()));
        EXPECT_TRUE(containertest::near(yUp(250, 70), nodes(2)->fillColor()));
        EXPECT_TRUE(containertest::near(yUp(400, 70), nodes(3)->fillColor()));
        EXPECT_TRUE(containertest::near(yUp(240, 120), nodes(0)->fillColor()));
    });
}
