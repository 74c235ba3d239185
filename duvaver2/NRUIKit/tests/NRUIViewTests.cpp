/*
 * Tests the base view through a small subclass that stores one colour, fills its bounds with it
 * and counts the calls that reach it. Colours and paths are looked up by string keys, and a colour
 * is shifted by the view's brightness level unless its key is on a fixed list. A table of key
 * constants checks that each key's text is its own name. The remaining tests cover creation,
 * redrawing, actions sent to a target or up the responder chain, pixel snapping in a superview,
 * and mouse tracking.
 */
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Responder.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSet>

#include <iterator>
#include <memory>

using uip::Color;

namespace {

// A control that fills its bounds with its normal background colour and counts what reaches it.
class Swatch : public NRUIView {
public:
    int brightnessCalls = 0;
    bool coloursWereReady = false;
    int entered = 0;

    void setBrightness(int64_t level) override {
        ++brightnessCalls;
        // The check comes before the base call, so it records what the constructor had already
        // stored when brightness was applied. Each later call overwrites it.
        coloursWereReady = allColorKeys().contains(kNRUIBackgroundColorNormal);
        NRUIView::setBrightness(level);
    }
    void drawContent(uip::Canvas& canvas) override {
        // Path and colour both come from key lookups, so a snapshot shows the shifted colour and
        // not the stored one.
        canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
    }
    // Opens the protected list to the tests as a reference, valid only as long as the view lives.
    const QStringList& nonMutableColors() const { return m_nonMutableColors; }

protected:
    explicit Swatch(const QRectF& frame = {0, 0, 40, 20}, QWidget* parent = nullptr)
        : NRUIView(frame, parent) {
        // The colour has to be set here for the brightness call during creation to find it.
        setColorForKey(NRUIColor::uiControlNormalColorWithLevel(0), kNRUIBackgroundColorNormal);
    }
    // The constructor is protected, so uip::View needs friendship for its create function to build
    // a Swatch.
    friend class uip::View;

    void mouseEntered(const uip::Event&) override { ++entered; }
};

// One pixel per point. The image is filled first because a new QImage holds uninitialised memory,
// which would make comparisons meaningless wherever the view paints nothing.
QImage snapshot(uip::View& view) {
    QImage image(view.width(), view.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.displayInto(painter);
    return image;
}

// Pairs the text a key holds at run time with the identifier it is written as in the source.
struct Key {
    const char* constant;
    const char* name;
};
// The # operator turns the argument into text without expanding it, so the second field is the
// identifier itself. A constant whose text was mistyped then differs from its name.
#define KEY(constant)                                                                                        \
    Key {                                                                                                    \
        constant, #constant                                                                                  \
    }

const Key kKeys[] = {
    KEY(kNRUIBackgroundColorNormal),
    KEY(kNRUIBackgroundColorHover),
    KEY(kNRUIBackgroundColorActive),
    KEY(kNRUIBackgroundColorDisabled),
    KEY(kNRUIBackgroundColorMouseDown),
    KEY(kNRUITextColorNormal),
    KEY(kNRUITextColorHover),
    KEY(kNRUITextColorActive),
    KEY(kNRUITextColorDisabled),
    KEY(kNRUIFillColorNormal),
    KEY(kNRUIFillColorHover),
    KEY(kNRUIFillColorActive),
    KEY(kNRUIFillColorDisabled),
    KEY(kNRUIStrokeColorNormal),
    KEY(kNRUIStrokeColorHover),
    KEY(kNRUIStrokeColorActive),
    KEY(kNRUIStrokeColorDisabled),
    KEY(kNRUIHandleColorNormal),
    KEY(kNRUIHandleColorHover),
    KEY(kNRUIHandleColorActive),
    KEY(kNRUIHandleColorDisabled),
    KEY(kNRUISecondaryStrokeColorNormal),
    KEY(kNRUISecondaryStrokeColorActive),
    KEY(kNRUIHandleStrokeColorNormal),
    KEY(kNRUIFillColorNormal01),
    KEY(kNRUIFillColorNormal02),
    KEY(kNRUIFillColorHover01),
    KEY(kNRUIFillColorHover02),
    KEY(kNRUIFillColorActive01),
    KEY(kNRUIFillColorActive02),
    KEY(kNRUIFillColorDisabled01),
    KEY(kNRUIFillColorDisabled02),
    KEY(kNRUIBackgroundGradientColor01Normal),
    KEY(kNRUIBackgroundGradientColor02Normal),
    KEY(kNRUIBackgroundGradientColor01Active),
    KEY(kNRUIBackgroundGradientColor02Active),
    KEY(kNRUIFillGradientColor01Normal),
    KEY(kNRUIFillGradientColor01Hover),
    KEY(kNRUIFillGradientColor01Active),
    KEY(kNRUIFillGradientColor01Disabled),
    KEY(kNRUIFillGradientColor02Normal),
    KEY(kNRUIFillGradientColor02Hover),
    KEY(kNRUIFillGradientColor02Active),
    KEY(kNRUIFillGradientColor02Disabled),
    KEY(kNRUIButtonNormalColor),
    KEY(kNRUIButtonHoverColor),
    KEY(kNRUIButtonActiveColor),
    KEY(kNRUIIconColorNormal),
    KEY(kNRUITintColorActive),
    KEY(kNRUISeperatorColor),
    KEY(kNRUIShadowColor),
    KEY(kNRUIInnerShadowColor),
    KEY(kNRUIHighlightColor),
    KEY(kNRUIHighlightColorSecondary),
    KEY(kNRUIBackgroundPath),
    KEY(kNRUIBezelPath),
    KEY(kNRUIButtonPath),
    KEY(kNRUIColorPath),
    KEY(kNRUIDividerPath),
    KEY(kNRUIFillPath),
    KEY(kNRUIHandlePath),
    KEY(kNRUIHandleInsetPath),
    KEY(kNRUIHandleStrokePath),
    KEY(kNRUIHighlightPath),
    KEY(kNRUIHighlightPathSecondary),
    KEY(kNRUIIncomingConnectorPath),
    KEY(kNRUIOutgoingConnectorPath),
    KEY(kNRUIInnerShadowPath),
    KEY(kNRUISecondaryStrokePath),
    KEY(kNRUIStrokePath),
    KEY(kNRUIRearrangingMarker),
    KEY(kNRUICellTitle),
    KEY(kNRUICellColor),
    KEY(kNRUICellMultiTitles),
    KEY(kNRUIBorderType),
    KEY(kNRUIBrightness),
    KEY(kNRUIInnerShadowBool),
    KEY(kNRUIInnerShadowHeight),
    KEY(kNRUIInnerShadowOpacity),
    KEY(kNRUIInnerShadowView),
    KEY(kNRUIShadowHeight),
    KEY(kNRUIShadowOpacity),
};
// Adding or removing a key means changing this number and the matching count of distinct names in
// the key test.
static_assert(std::size(kKeys) == 82);

} // namespace

// A virtual call made inside the base constructor would run the base version, since the subclass
// part does not exist yet. A count of one with the colour present shows that brightness is applied
// after construction has finished, and not a second time.
TEST(NRUIView, TwoStepCreationRunsTheSubclassBrightnessOnceWithItsColoursInPlace) {
    std::unique_ptr<Swatch> swatch(uip::View::create<Swatch>());
    EXPECT_EQ(swatch->brightnessCalls, 1);
    EXPECT_TRUE(swatch->coloursWereReady);
    EXPECT_EQ(swatch->brightness(), 0);
    EXPECT_EQ(swatch->frame(), QRectF(0, 0, 40, 20));
    EXPECT_FALSE(swatch->layer().masksToBounds());
    EXPECT_FALSE(swatch->mouseDownCanMoveWindow());
}

TEST(NRUIView, ColourLookupShiftsAllButFixedKeysAndAnswersTheErrorColourForMissingOnes) {
    std::unique_ptr<Swatch> view(uip::View::create<Swatch>());
    // Middle values for saturation and brightness leave room to move both up and down.
    const Color stored = Color::hsb(0.3f, 0.6f, 0.5f);
    view->setColorForKey(stored, kNRUIFillColorNormal);
    view->setColorForKey(stored, kNRUIStrokeColorNormal);
    const struct Case {
        int64_t brightness;
        const char* key;
        Color expected;
    } cases[] = {
        {0, kNRUIHighlightColor, NRUIColor::uiErrorColorWithLevel(0)},
        {2, kNRUIHighlightColor, NRUIColor::uiErrorColorWithLevel(2)},
        {0, kNRUIStrokeColorNormal, stored},
        {0, kNRUIFillColorNormal, stored},
        {2, kNRUIFillColorNormal, stored},
        {-2, kNRUIFillColorNormal, stored},
        {2, kNRUIStrokeColorNormal, NRUIColor::nsColorWithLevel(stored, 2)},
        {-2, kNRUIStrokeColorNormal, NRUIColor::nsColorWithLevel(stored, -2)},
    };
    // One view runs through the whole table, so levels follow each other without a reset. The
    // stroke colour at -2 comes right after +2 and must still equal the stored colour shifted by
    // -2, which shows that shifts start from the stored value and do not add up.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " at " << c.brightness);
        view->setBrightness(c.brightness);
        EXPECT_EQ(view->colorForKey(c.key), c.expected);
    }
    // The table compares with the colour helper, whereas this checks the direction of the shift: a
    // higher level is brighter and less saturated, a lower one darker and more saturated.
    view->setBrightness(2);
    const Color lighter = view->colorForKey(kNRUIStrokeColorNormal);
    EXPECT_GT(lighter.brightnessComponent(), stored.brightnessComponent());
    EXPECT_LT(lighter.saturationComponent(), stored.saturationComponent());
    view->setBrightness(-2);
    const Color darker = view->colorForKey(kNRUIStrokeColorNormal);
    EXPECT_LT(darker.brightnessComponent(), stored.brightnessComponent());
    EXPECT_GT(darker.saturationComponent(), stored.saturationComponent());

    // The highlight key was looked up above but never stored, and it must not appear here: a
    // failed lookup adds no entry. Sets are compared because the order of the keys does not
    // matter.
    const QStringList keys = view->allColorKeys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{kNRUIBackgroundColorNormal, kNRUIFillColorNormal, kNRUIStrokeColorNormal}));
    // Clears the stored colours, including the one set in the constructor.
    view->initColorContainers();
    EXPECT_TRUE(view->allColorKeys().isEmpty());
}

TEST(NRUIView, KeysAreNamedByTheirOwnTextAndSeventeenIgnoreTheBrightness) {
    QSet<QString> names;
    for (const Key& key : kKeys) {
        // Compares contents, not pointers, so the constant's text must match its identifier letter
        // for letter.
        EXPECT_STREQ(key.constant, key.name);
        names.insert(key.constant);
    }
    // A set drops duplicates, so reaching 82 also proves that no two keys share the same text.
    EXPECT_EQ(names.size(), 82);

    std::unique_ptr<Swatch> view(uip::View::create<Swatch>());
    // Lists compare element by element, so the order counts as well as the contents. The names are
    // spelled out as literals, which keeps the expectation independent of the constants.
    EXPECT_EQ(view->nonMutableColors(),
              (QStringList{"kNRUIBackgroundColorActive", "kNRUIBackgroundGradientColor01Active",
                           "kNRUIBackgroundGradientColor02Active", "kNRUITextColorActive",
                           "kNRUITintColorActive", "kNRUIFillColorNormal", "kNRUIFillColorHover",
                           "kNRUIFillColorActive", "kNRUIFillColorDisabled", "kNRUIFillGradientColor01Normal",
                           "kNRUIFillGradientColor01Hover", "kNRUIFillGradientColor01Active",
                           "kNRUIFillGradientColor01Disabled", "kNRUIFillGradientColor02Normal",
                           "kNRUIFillGradientColor02Hover", "kNRUIFillGradientColor02Active",
                           "kNRUIFillGradientColor02Disabled"}));
}

TEST(NRUIView, EveryPathKeyAnswersTheBoundsByDefault) {
    // The frame starts at (5, 7) but the expected path starts at (0, 0), because paths are in the
    // view's own coordinates. The last key in the loop is no known constant and must get the same
    // answer.
    std::unique_ptr<Swatch> view(uip::View::create<Swatch>(QRectF(5, 7, 30, 12)));
    for (const char* key : {kNRUIBackgroundPath, kNRUIBezelPath, kNRUIStrokePath, "anything"})
        EXPECT_EQ(view->bezierPathForKey(key).bounds(), QRectF(0, 0, 30, 12)) << key;
}

TEST(NRUIView, BrightnessChangeRedrawsLighter) {
    std::unique_ptr<Swatch> view(uip::View::create<Swatch>());
    const QImage normal = snapshot(*view);
    view->setBrightness(3);
    const QImage lighter = snapshot(*view);
    uitest::saveSnapshot(normal, "NRUIView.Brightness0");
    uitest::saveSnapshot(lighter, "NRUIView.Brightness3");
    // The middle of the 40 by 20 swatch, well away from its edges.
    const QColor before = uitest::pixelYUp(normal, 20, 10), after = uitest::pixelYUp(lighter, 20, 10);
    // The tolerance is one step of an 8-bit channel, which covers rounding when the colour is
    // written to the image.
    EXPECT_NEAR(before.redF(), NRUIColor::uiControlNormalColorWithLevel(0).redComponent(), 1.0 / 255);
    EXPECT_GT(after.lightness(), before.lightness());
    EXPECT_NEAR(after.greenF(), NRUIColor::uiControlNormalColorWithLevel(3).greenComponent(), 1.0 / 255);
}

TEST(NRUIView, TargetIsWeakAndTheActionThenClimbsTheResponderChain) {
    // The same type serves as target and as application responder, so the two counters tell who
    // received the action. The handler captures this, so a Receiver must stay at its address.
    struct Receiver : QObject, uip::Responder {
        int actions = 0;
        Receiver() {
            respondTo("changed:", [this](QObject*) { ++actions; });
        }
    };
    Receiver application;
    // This setting is global and points to a local object, so it has to be cleared before the test
    // returns. Otherwise later tests would be left with a dangling responder.
    uip::setApplicationResponder(&application);
    std::unique_ptr<Swatch> view(uip::View::create<Swatch>());
    view->setAction("changed:");
    auto target = std::make_unique<Receiver>();
    view->setTarget(target.get());
    view->sendAction();
    // Running the event loop before reading the counters makes the check hold whether the action
    // is delivered directly or through a queued event.
    QApplication::processEvents();
    EXPECT_EQ(target->actions, 1);
    EXPECT_EQ(application.actions, 0);

    // The view does not keep its target alive. Once the target is destroyed, target() must read
    // null and the same action must reach the application responder, whose count goes from 0 to 1.
    target.reset();
    EXPECT_EQ(view->target(), nullptr);
    view->sendAction();
    QApplication::processEvents();
    EXPECT_EQ(application.actions, 1);
    uip::setApplicationResponder(nullptr);

    EXPECT_FALSE(view->isContinuous());
    view->setContinuous(true);
    EXPECT_TRUE(view->isContinuous());
    view->setContinuous(false);
    EXPECT_FALSE(view->isContinuous());
}

TEST(NRUIView, PlacingInASuperviewSnapsTheFrameToPixelsAndRemovingLeavesIt) {
    QWidget superview;
    superview.resize(200, 100);
    // Declared after the superview, so the view is destroyed first and a parent cannot delete it a
    // second time.
    std::unique_ptr<Swatch> view(uip::View::create<Swatch>(QRectF(10.3, 20.6, 50.4, 30.2)));
    EXPECT_EQ(view->frame(), QRectF(10.3, 20.6, 50.4, 30.2));
    view->setParent(&superview);
    // The edges are rounded, not the sizes: left 10.3 becomes 10 and right 60.7 becomes 61, giving
    // a width of 51 although 50.4 alone would round to 50. Vertically 20.6 and 50.8 become 21 and
    // 51, giving 30.
    EXPECT_EQ(view->frame(), QRectF(10, 21, 51, 30));
    // A frame set after placement is not snapped, and taking the view out must leave these
    // fractions alone.
    view->setFrame({4.5, 3.25, 10, 10});
    view->setParent(nullptr);
    EXPECT_EQ(view->frame(), QRectF(4.5, 3.25, 10, 10));
}

TEST(NRUIView, TrackingTwiceStillReportsEachEntryOnce) {
    QWidget window;
    window.resize(100, 50);
    // The window is the parent and owns the view, hence the plain pointer.
    Swatch* view = uip::View::create<Swatch>(QRectF(20, 10, 40, 20), &window);
    view->initTrackingArea();
    view->initTrackingArea();
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // The second point is the first in window coordinates: (5, 5) plus the view's origin (20, 10)
    // is (25, 15).
    QEnterEvent enter(QPointF(5, 5), QPointF(25, 15), view->mapToGlobal(QPointF(5, 5)));
    // sendEvent delivers before it returns, so the event may live on the stack and the counter can
    // be read at once. A count of 2 would mean that the second tracking call had added another
    // area.
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(view->entered, 1);
}
