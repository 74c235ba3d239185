/*
 * Drives one outline node by calling its mouse handlers directly and checks its geometry, states,
 * colours, images and copying. A press on the body changes the node's state first and then sends a
 * message to the delegate; a press on the action icon waits for the release and leaves the state
 * alone. The recording delegate keeps each message with the state the node had when sending it,
 * which is how the tests prove that order. The icon can be hit only once it has come out, so the
 * pointer visits the body before the strip to its right. Layer changes are animated, so tests
 * advance the clock before reading final values.
 */
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineCell.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "duvaver2/NRUIKit/tests/OutlineTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

using outlinetest::Call;
using outlinetest::RecordingDelegate;
using uip::Color;
using State = NROutlineViewCell::State;

namespace {

// Ties the node to a recording delegate and a clock moved by hand, so messages and animation
// stages can be checked exactly.
class NRUIOutlineCellTest : public ButtonTest {
protected:
    // A node whose body lies at (10, 20), 120 x 27, in canvas coordinates.
    std::shared_ptr<NRUIOutlineCell> makeCell() {
        auto cell = NRUIOutlineCell::create();
        cell->setDelegate(&delegate);
        // The origin is off zero on purpose: a handler that forgot to subtract it would be found
        // out, since the node's point (60, 10) arrives as (70, 30).
        cell->setFrame({10, 20, 120, 27});
        return cell;
    }
    // A point given in the node's own coordinates, as the canvas passes it.
    static QPointF at(const NRUIOutlineCell& cell, double x, double y) {
        return cell.origin() + QPointF(x, y);
    }
    // Longer than the icon's slide, which takes 2 x 0.328 = 0.656, so afterwards the layers are at
    // rest.
    static void settle() { advance(1.0); }

    // Belongs to the fixture and so outlives the cells, which are locals of the test bodies. The
    // calls pile up until a test clears them.
    RecordingDelegate delegate;
};

} // namespace

TEST_F(NRUIOutlineCellTest, BodyFrameLeavesRoomForTheIconStripInTheFullArea) {
    auto cell = NRUIOutlineCell::create();
    // The full area is the body plus a strip 26 wide on its right: a new node's 1 x 1 body gives a
    // width of 1 + 26 = 27.
    EXPECT_EQ(cell->realFrame(), QRectF(0, 0, 27, 1));
    EXPECT_EQ(cell->frame(), QRectF(0, 0, 1, 1));

    cell->setFrame({50, 50, 120, 27});
    EXPECT_EQ(cell->frame(), QRectF(50, 50, 120, 27));
    EXPECT_EQ(cell->size(), QSizeF(120, 27));
    EXPECT_EQ(cell->bounds(), QRectF(0, 0, 120, 27));
    // 120 + 26 = 146; the height gains nothing.
    EXPECT_EQ(cell->realFrame(), QRectF(50, 50, 146, 27));
    EXPECT_EQ(cell->layer()->frame(), cell->realFrame());
    // The body layer is placed in the coordinates of the node's layer, so it starts at (0, 0)
    // wherever the node lies.
    EXPECT_EQ(cell->bodyLayer()->frame(), cell->bounds());

    cell->setOrigin({5, 6});
    EXPECT_EQ(cell->realFrame(), QRectF(5, 6, 146, 27));
    cell->setSize({80, 30});
    EXPECT_EQ(cell->frame(), QRectF(5, 6, 80, 30));
    // Bounds change the size only; the origin stays at (5, 6), and the full width becomes 60 + 26
    // = 86.
    cell->setBounds({0, 0, 60, 20});
    EXPECT_EQ(cell->realFrame(), QRectF(5, 6, 86, 20));
    EXPECT_EQ(cell->convertPointToCell({15, 16}), QPointF(10, 10));
    // The data area leaves 20 free at the left and right and 4 above and below: 60 - 40 = 20 wide
    // and 20 - 8 = 12 high.
    EXPECT_EQ(cell->dataRect(), QRectF(20, 4, 20, 12));
}

TEST_F(NRUIOutlineCellTest, IconPeeksOutComesOutGrowsAndSpawnsOnRelease) {
    auto cell = makeCell();
    // Lets running animations end first, so the frames compared below are resting places.
    const auto iconFrame = [&] {
        settle();
        return cell->actionIconLayer()->frame();
    };
    EXPECT_EQ(iconFrame(), QRectF(101, 4, 19, 19)); // hidden behind the body's right edge
    // With an empty hot rect a pointer in the strip finds no icon to hit; the body has to be
    // hovered first.
    EXPECT_TRUE(cell->cellActionLayerHotRect().isEmpty());

    cell->mouseMovedAtLocationModifierFlags(at(*cell, 60, 10), 0);
    EXPECT_EQ(cell->state(), State::Hover);
    EXPECT_EQ(cell->cellActionIconState(), NRUIOutlineCell::IconPeeking);
    EXPECT_NEAR(iconFrame().right() - 120, 6.333, 1e-3); // a third of the icon out
    // The hot rect begins at the body's edge, x 120, and ends at 132, so the next move to x 125
    // reaches the icon while x 60 does not.
    EXPECT_EQ(cell->cellActionLayerHotRect(), QRectF(120, 4, 12, 19));

    cell->mouseMovedAtLocationModifierFlags(at(*cell, 125, 10), 0);
    EXPECT_EQ(cell->cellActionIconState(), NRUIOutlineCell::IconPointed);
    EXPECT_EQ(iconFrame(), QRectF(126, 3, 21, 21));
    // Once pointed at, the icon can be hit over the strip's whole width, 120 to 146. That is why
    // the press at x 140 below works: it lies outside the earlier rect, which ended at 132.
    EXPECT_EQ(cell->cellActionLayerHotRect(), QRectF(120, 3, 26, 21));

    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 140, 10), 0, 1);
    EXPECT_EQ(cell->cellActionIconState(), NRUIOutlineCell::IconPressed);
    // The centre stays at (136.5, 13.5): 126 + 21 / 2 before and 125 + 23 / 2 now.
    EXPECT_EQ(iconFrame(), QRectF(125, 2, 23, 23)); // grows about its centre
    EXPECT_EQ(cell->state(), State::Hover) << "a press on the icon leaves the node alone";
    EXPECT_TRUE(delegate.calls.empty());

    // The icon sends its message on release, unlike a switch body, which sends on the press. The
    // recorded state is still Hover, as the press never touched it.
    cell->mouseUpAtPointModifierFlags(at(*cell, 140, 10), 0);
    EXPECT_EQ(delegate.calls, (std::vector<Call>{{"iconAction", cell.get(), State::Hover}}));
    EXPECT_EQ(iconFrame(), QRectF(126, 3, 21, 21));
    // The image is drawn at twice the layer's size, 2 x 21 = 42, and has to match the pointed size
    // again after the release.
    EXPECT_EQ(cell->actionIconLayer()->contents().size(), QSizeF(42, 42));
}

TEST_F(NRUIOutlineCellTest, IconLayerSlidesOverTwiceTheIconDuration) {
    auto cell = makeCell();
    settle();
    cell->mouseMovedAtLocationModifierFlags(at(*cell, 60, 10), 0);
    // Half of the slide's 0.656, so the icon must be strictly between its hidden place and its
    // goal.
    advance(0.328);
    const double halfway = cell->actionIconLayer()->presentationFrame().x();
    EXPECT_GT(halfway, 101);
    // The goal leaves a third of the 19 wide icon showing: 120 - 19 / 1.5 = 107.33, which puts its
    // right edge at 126.33.
    EXPECT_LT(halfway, 120 - 19 / 1.5);
    advance(0.328);
    EXPECT_NEAR(cell->actionIconLayer()->presentationFrame().x(), 120 - 19 / 1.5, 1e-9);
}

TEST_F(NRUIOutlineCellTest, SwitchInStateOnDropsToHoverBeforeItsAction) {
    auto cell = makeCell();
    // Set directly, without a click, so the first recorded call comes from the press below.
    cell->setState(State::On);
    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 60, 10), 0, 1);
    // The node has already left On when the delegate hears of the press. A delegate that wants the
    // node to stay on must set the state again itself.
    EXPECT_EQ(delegate.calls, (std::vector<Call>{{"action", cell.get(), State::Hover}}));

    delegate.calls.clear();
    // From Hover the same press goes the other way, and again the state changes before the message
    // is sent.
    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 60, 10), 0, 1);
    EXPECT_EQ(delegate.calls, (std::vector<Call>{{"action", cell.get(), State::On}}));
    // The release of a switch fires nothing more.
    cell->mouseUpAtPointModifierFlags(at(*cell, 60, 10), 0);
    // Still the one call from the press; the count would be 2 if the release sent its own.
    EXPECT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(cell->state(), State::On);
}

TEST_F(NRUIOutlineCellTest, DoubleClickGoesToItsOwnMessageOnlyWhenTheDelegateHandlesIt) {
    auto cell = makeCell();
    // This delegate does not handle double clicks yet, so a click count of 2 is treated as a plain
    // press and turns the node on.
    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 60, 10), 0, 2);
    delegate.handlesDoubleClicks = true;
    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 60, 10), 0, 2);
    // The second press finds the node On, so it drops to Hover before the message. The double
    // click replaces the action rather than following it: two presses, two calls.
    EXPECT_EQ(delegate.calls, (std::vector<Call>{{"action", cell.get(), State::On},
                                                 {"doubleClick", cell.get(), State::Hover}}));
}

TEST_F(NRUIOutlineCellTest, NonSwitchIsPressedWhileDownAndFiresNothingWithoutANonDraggableArea) {
    auto cell = makeCell();
    // Without the switch behaviour the press lasts only as long as the button is down, and the
    // release inside the node returns it to Hover.
    cell->setIsSwitch(false);
    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 60, 10), 0, 1);
    EXPECT_EQ(cell->state(), State::Pressed);
    cell->mouseUpAtPointModifierFlags(at(*cell, 60, 10), 0);
    EXPECT_EQ(cell->state(), State::Hover);
    EXPECT_TRUE(delegate.calls.empty());

    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 60, 10), 0, 1);
    cell->mouseExited();
    EXPECT_EQ(cell->state(), State::Pressed) << "leaving while pressed keeps the press";
    // A release outside the full area counts as leaving.
    cell->mouseUpAtPointModifierFlags(at(*cell, 300, 10), 0);
    // Since leaving keeps a press, and this release counts as leaving, the node stays Pressed
    // instead of going back to Hover as it did after the release inside.
    EXPECT_EQ(cell->state(), State::Pressed);
}

TEST_F(NRUIOutlineCellTest, DragStartsOnlyFromAPressOnTheBody) {
    auto cell = makeCell();
    cell->mouseMovedAtLocationModifierFlags(at(*cell, 60, 10), 0);
    cell->mouseDraggedAtLocationModifierFlags(at(*cell, 70, 10), 0);
    EXPECT_TRUE(delegate.calls.empty()) << "no press, no drag";

    // Brings the icon under the pointer before the press. The body was hovered above, so the icon
    // is already peeking and x 125 lies in its hot rect.
    cell->mouseMovedAtLocationModifierFlags(at(*cell, 125, 10), 0);
    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 125, 10), 0, 1);
    cell->mouseDraggedAtLocationModifierFlags(at(*cell, 70, 10), 0);
    EXPECT_TRUE(delegate.calls.empty()) << "a press on the icon never drags";

    // The icon press was never released, so the pointer leaves the node before a fresh press on
    // the body.
    cell->mouseExited();
    cell->clickAtLocationModifierFlagsClickCount(at(*cell, 60, 10), 0, 1);
    cell->mouseDraggedAtLocationModifierFlags(at(*cell, 70, 10), 0);
    // The press on the body came first with its own action, so the drag message is the second
    // entry. The size is asserted because the next line indexes into the list.
    ASSERT_EQ(delegate.calls.size(), 2u);
    EXPECT_EQ(delegate.calls[1].message, "startDragging");
}

TEST_F(NRUIOutlineCellTest, DisabledNodeIgnoresPressesAndReleasesButItsIconStillComesOut) {
    auto cell = makeCell();
    // Disabling blocks presses, not hovering: the icon goes through the same stages as on an
    // enabled node.
    cell->setState(State::Disabled);
    cell->mouseMovedAtLocationModifierFlags(at(*cell, 60, 10), 0);
    EXPECT_EQ(cell->cellActionIconState(), NRUIOutlineCell::IconPeeking);
    cell->mouseMovedAtLocationModifierFlags(at(*cell, 125, 10), 0);
    EXPECT_EQ(cell->cellActionIconState(), NRUIOutlineCell::IconPointed);
    // Tries the body and then the icon, as the two take different paths on a press.
    for (const QPointF point : {at(*cell, 60, 10), at(*cell, 125, 10)}) {
        cell->clickAtLocationModifierFlagsClickCount(point, 0, 1);
        cell->mouseUpAtPointModifierFlags(point, 0);
    }
    EXPECT_EQ(cell->state(), State::Disabled);
    // Pointed, not Pressed: the press on the icon did not even start.
    EXPECT_EQ(cell->cellActionIconState(), NRUIOutlineCell::IconPointed);
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(NRUIOutlineCellTest, NodeWithoutADelegateStillChangesState) {
    auto cell = NRUIOutlineCell::create();
    // At the origin, so canvas points and the node's own points are the same here.
    cell->setFrame({0, 0, 120, 27});
    {
        // Destroyed at the end of this block while still set as the delegate.
        RecordingDelegate gone;
        cell->setDelegate(&gone);
    }
    // The node does not own its delegate and must notice its destruction; a plain pointer would
    // dangle here and the press below would use it.
    EXPECT_EQ(cell->delegate(), nullptr);
    cell->clickAtLocationModifierFlagsClickCount({60, 10}, 0, 1);
    EXPECT_EQ(cell->state(), State::On);
    // A live object that is no delegate has to be passed over too, with the state change going
    // ahead: On drops to Hover.
    QObject notADelegate;
    cell->setDelegate(&notADelegate);
    cell->clickAtLocationModifierFlagsClickCount({60, 10}, 0, 1);
    EXPECT_EQ(cell->state(), State::Hover);
}

TEST_F(NRUIOutlineCellTest, ColoursFollowTheStateAndTheBrightness) {
    auto cell = makeCell();
    struct Case {
        uint64_t state;
        Color fill, stroke;
    };
    using C = NRUIColor;
    // Normal last: a new node is already normal, so setting it changes nothing.
    const Case cases[] = {
        {State::Hover, C::uiBackgroundColorWithLevel(-1), C::uiControlNormalColorWithLevel(1)},
        {State::Pressed, C::uiBackgroundColorWithLevel(-1), C::uiControlActiveColorWithLevel(0)},
        {State::On, C::uiBackgroundColorWithLevel(-1), C::uiControlActiveColorWithLevel(0)},
        {State::Disabled, C::uiBackgroundColorWithLevel(1), C::uiControlNormalColorWithLevel(0)},
        {State::Normal, C::uiBackgroundColorWithLevel(0), C::uiControlNormalColorWithLevel(0)},
    };
    // The states are set one after another on the same node, so each case also shows that nothing
    // of the previous colours is left behind.
    for (const Case& c : cases) {
        cell->setState(c.state);
        EXPECT_EQ(cell->fillColor(), c.fill) << c.state;
        EXPECT_EQ(cell->strokeColor(), c.stroke) << c.state;
        EXPECT_EQ(cell->connectorColorForIndexInput(3, true), c.stroke) << c.state;
        // The colour getters answer at once, while the body layer is checked after the animations
        // have had time to end.
        settle();
        EXPECT_EQ(cell->bodyLayer()->backgroundColor(), c.fill) << c.state;
        EXPECT_EQ(cell->bodyLayer()->borderColor(), c.stroke) << c.state;
    }
    EXPECT_EQ(cell->bodyLayer()->borderWidth(), 2);
    EXPECT_EQ(cell->bodyLayer()->cornerRadius(), 4);

    // Every key follows the level, fills included; an unknown key is the error colour.
    cell->setBrightness(2);
    // The level is applied on top of the base colour, so the expected value is the level 0 colour
    // shifted by 2.
    EXPECT_EQ(cell->colorForKey(kNRUIFillColorNormal),
              C::nsColorWithLevel(C::uiBackgroundColorWithLevel(0), 2));
    EXPECT_EQ(cell->colorForKey("noSuchKey"), C::uiErrorColorWithLevel(2));
    EXPECT_EQ(cell->allColorKeys().size(), 8);
}

TEST_F(NRUIOutlineCellTest, ConnectorPathsShareOnePlacePerSideWhateverTheIndex) {
    auto cell = makeCell();
    // Both dots are 8 x 8, lie 8 in from their side (104 + 8 = 112 = 120 - 8) and are centred in
    // height: 9.5 + 4 = 13.5, half of 27.
    const QRectF input(8, 9.5, 8, 8), output(104, 9.5, 8, 8);
    EXPECT_EQ(cell->bezierPathForKey(kNRUIIncomingConnectorPath).bounds(), input);
    // An index may follow the key after a space. It is accepted but does not move the dot, so a
    // key with an index gives the same path as the bare key.
    EXPECT_EQ(cell->bezierPathForKey(QString(kNRUIIncomingConnectorPath) + " 0").qPainterPath(),
              cell->bezierPathForKey(kNRUIIncomingConnectorPath).qPainterPath());
    EXPECT_EQ(cell->bezierPathForKey(QString(kNRUIIncomingConnectorPath) + " 2").bounds(), input);
    EXPECT_EQ(cell->bezierPathForKey(QString(kNRUIOutgoingConnectorPath) + " 1").bounds(), output);
    // The fill stays inside the border of width 2: 120 - 4 = 116 and 27 - 4 = 23. An unknown key,
    // as below, gives the whole bounds.
    EXPECT_EQ(cell->bezierPathForKey(kNRUIFillPath).bounds(), QRectF(2, 2, 116, 23));
    EXPECT_EQ(cell->bezierPathForKey(kNRUIBackgroundPath).bounds(), QRectF(2, 2, 116, 23));
    EXPECT_EQ(cell->bezierPathForKey("other").bounds(), QRectF(0, 0, 120, 27));
    // The stroke path is a ring: its middle is empty.
    const uip::Path ring = cell->bezierPathForKey(kNRUIStrokePath);
    // x 1 lies within the border of width 2; x 60 is in the hole.
    EXPECT_TRUE(ring.contains({1, 13}));
    EXPECT_FALSE(ring.contains({60, 13}));
}

TEST_F(NRUIOutlineCellTest, BodyDrawsItsConnectorDotsInTheStrokeColour) {
    auto cell = makeCell();
    // Three inputs still draw a single dot, as the paths share one place per side.
    cell->setNumInputs(3);
    // Back to the origin, so that pixels in the image match the node's own coordinates.
    cell->setFrame({0, 0, 120, 27});
    cell->updateLayer();
    settle();
    // Wide enough for the full area, 120 + 26, and not just the body.
    const QImage image = uitest::paint(146, 27, [&](uip::Canvas& canvas) { cell->layer()->render(canvas); });
    uitest::saveSnapshot(image, "outline-cell-normal");
    const Color stroke = cell->strokeColor();
    // The dots' centres: 8 + 4 = 12 for the input and 104 + 4 = 108 for the output.
    EXPECT_TRUE(near(uitest::pixelYUp(image, 12, 13), stroke)) << "input dot";
    EXPECT_TRUE(near(uitest::pixelYUp(image, 108, 13), stroke)) << "output dot";
    EXPECT_TRUE(near(uitest::pixelYUp(image, 60, 13), cell->fillColor())) << "body";
    EXPECT_TRUE(near(uitest::pixelYUp(image, 0, 13), stroke, 40)) << "border";

    cell->setShowsConnectors(false);
    cell->updateLayer();
    const QImage bare = uitest::paint(146, 27, [&](uip::Canvas& canvas) { cell->layer()->render(canvas); });
    // The same pixel that showed the input dot now shows the plain body.
    EXPECT_TRUE(near(uitest::pixelYUp(bare, 12, 13), cell->fillColor()));
}

TEST_F(NRUIOutlineCellTest, ActionIconImagesPerIconState) {
    auto cell = makeCell();
    EXPECT_TRUE(cell->createActionImageForState(NRUIOutlineCell::IconHidden).isNull());
    struct Case {
        uint64_t iconState;
        double side;
        Color outer, middle, plus;
    };
    using C = NRUIColor;
    const Color grey = Color::hsb(0, 0, 0.75f);
    // The sides are twice the icon's sizes on the canvas: 19, 21 and 23 give 38, 42 and 46.
    const Case cases[] = {
        {1, 38, cell->colorForKey(kNRUIStrokeColorNormal), C::uiBackgroundColorWithLevel(0),
         cell->colorForKey(kNRUIStrokeColorNormal)},
        {2, 42, cell->colorForKey(kNRUIStrokeColorHover), C::uiBackgroundColorWithLevel(0),
         cell->colorForKey(kNRUIStrokeColorHover)},
        {3, 46, C::uiWhiteColorWithLevel(0), C::uiGreenColorWithLevel(0), C::uiWhiteColorWithLevel(0)},
        {4, 38, C::nsColorWithLevel(grey, -1), grey, C::nsColorWithLevel(grey, 2)},
    };
    for (const Case& c : cases) {
        const uip::Image image = cell->createActionImageForState(c.iconState);
        EXPECT_EQ(image.size(), QSizeF(c.side, c.side)) << c.iconState;
        const QImage& pixels = image.qImage();
        const int middle = static_cast<int>(c.side / 2);
        // Sampled from the outside in: the rim near the bottom edge, the disc between rim and plus
        // at (9, 9), the centre of the plus, and its vertical arm at y 10.
        EXPECT_TRUE(near(uitest::pixelYUp(pixels, middle, 1), c.outer)) << c.iconState;
        EXPECT_TRUE(near(uitest::pixelYUp(pixels, 9, 9), c.middle)) << c.iconState;
        EXPECT_TRUE(near(uitest::pixelYUp(pixels, middle, middle), c.plus)) << c.iconState;
        EXPECT_TRUE(near(uitest::pixelYUp(pixels, middle, 10), c.plus)) << c.iconState;
        // The icon handed out for a state must be pixel for pixel the one drawn directly.
        EXPECT_EQ(cell->cellActionIconForState(c.iconState).qImage(), pixels) << c.iconState;
    }
    // State 0 shares the icon of state 1, although drawing an image for the hidden state gives a
    // null one.
    EXPECT_EQ(cell->cellActionIconForState(0).qImage(), cell->cellActionIconForState(1).qImage());
}

TEST_F(NRUIOutlineCellTest, CopyTakesShapeDelegateAndIconsButStartsNormal) {
    // The settings below are given values of their own, so a copy that merely kept its defaults
    // would be noticed.
    auto source = makeCell();
    source->setNumInputs(2);
    source->setNumOutputs(3);
    source->setCornerRadius(6);
    source->setStrokeWidth(1);
    source->setBrightness(-1);
    source->setIsSwitch(false);
    source->setIsSelfSwitching(false);
    source->setShowsConnectors(false);
    source->setState(State::On);
    // Mid-range values keep the allowed spread away from the ends of the scale: hue 0.45 to 0.55,
    // saturation 0.45 to 0.75, brightness 0.5 to 0.7. Plain differences are then enough, with no
    // wrap of the hue to consider.
    source->setConnectionColor(Color::hsb(0.5f, 0.6f, 0.6f));
    const auto copy = NRUIOutlineCell::initWithCell(*source);
    EXPECT_EQ(copy->delegate(), &delegate);
    EXPECT_EQ(copy->frame(), source->frame());
    // The source is On; its state is the one thing here that is deliberately not taken over.
    EXPECT_EQ(copy->state(), State::Normal);
    EXPECT_EQ(copy->numInputs(), 2u);
    EXPECT_EQ(copy->numOutputs(), 3u);
    EXPECT_EQ(copy->cornerRadius(), 6);
    EXPECT_EQ(copy->strokeWidth(), 1);
    EXPECT_EQ(copy->brightness(), -1);
    EXPECT_FALSE(copy->isSwitch());
    EXPECT_FALSE(copy->isSelfSwitching());
    EXPECT_FALSE(copy->showsConnectors());
    for (uint64_t iconState = 1; iconState <= 4; ++iconState)
        EXPECT_EQ(copy->cellActionIconForState(iconState).qImage(),
                  source->cellActionIconForState(iconState).qImage());

    // A colour near the source's: hue within 0.05, saturation 0.15, brightness 0.1.
    const Color a = source->connectionColor(), b = copy->connectionColor();
    EXPECT_LE(std::abs(a.hueComponent() - b.hueComponent()), 0.05 + 1e-6);
    EXPECT_LE(std::abs(a.saturationComponent() - b.saturationComponent()), 0.15 + 1e-6);
    EXPECT_LE(std::abs(a.brightnessComponent() - b.brightnessComponent()), 0.1 + 1e-6);
}

TEST_F(NRUIOutlineCellTest, RightButtonAndConnectionsOnlyLog) {
    auto cell = makeCell();
    auto other = makeCell();
    // The whole list is compared, so the calls must log exactly one line apiece, in the order they
    // are made.
    const QStringList lines = containertest::loggedDuring([&] {
        cell->rightClickAtLocationModifierFlagsClickCount(at(*cell, 60, 10), 0, 1);
        cell->rightMouseUpAtPointModifierFlags(at(*cell, 60, 10), 0);
        cell->addConnectionToAtOutgoingIndexToTargetIndex(other, 0, 0);
        cell->setConnectionsWithOutgoingIndicesAndTargetIndices({other}, {0}, {0});
        cell->removeConnectionTo(other);
    });
    const QString missing = "addConnections & connections overall need to be implemented";
    EXPECT_EQ(lines,
              (QStringList{QString::fromUtf8("… and rightly so"), "do nothing", missing, missing, missing}));
    EXPECT_TRUE(cell->conncetions().empty());
    // Neither the right press nor its release counts as a hover or a click.
    EXPECT_EQ(cell->state(), State::Normal);
    EXPECT_TRUE(delegate.calls.empty());
}
