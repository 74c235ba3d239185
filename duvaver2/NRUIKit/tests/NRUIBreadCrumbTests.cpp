/*
 * Lays out a breadcrumb bar in an active window, sends it real mouse events and checks item
 * positions, icon sizes, highlight states and the clicks its delegate hears. The delegate supplies
 * the titles, and without one the bar shows four placeholders. Rectangles and layers are brought
 * up to date by drawing, so a test draws after changing titles or flags and before it reads them
 * or aims the mouse. Moves and fades then run on the test clock.
 */
#include "duvaver2/NRUIKit/Views/NRUIBreadCrumb/NRUIBreadCrumb.h"

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Answers only what it is given and records the clicks it hears.
struct PathDelegate : NRBreadCrumbDelegate {
    // Empty means the delegate gives no answer, which is different from answering with an empty
    // list.
    std::optional<QStringList> path;
    // Pairs of item index and whether the click was a secondary one, in the order heard.
    std::vector<std::pair<uint64_t, bool>> clicks;
    bool answersClicks = true;
    std::optional<QStringList> titlesForView(NRUIBreadCrumb&) override { return path; }
    void clickAtIndexRightClickInView(uint64_t index, bool rightClick, NRUIBreadCrumb&) override {
        clicks.emplace_back(index, rightClick);
    }
};

// Global because Qt takes a plain function as its message handler, which cannot carry a list of
// its own. Clear it before each use.
QStringList logged;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged << message;
}

// The window is declared before the bar, which is created as its child and needs it to exist. The
// fixture holds the delegate in a shared pointer because the bar's own reference does not keep it
// alive.
class NRUIBreadCrumbTest : public ControlTest {
protected:
    ActiveWindow window;
    NRUIBreadCrumb* bar = shownIn<NRUIBreadCrumb>(window, QRectF(0, 0, 400, 24));
    std::shared_ptr<PathDelegate> owner = std::make_shared<PathDelegate>();

    // Marks the bar as needing display and draws it at once, so that layers and rectangles match
    // the current titles, flags and states.
    void layOut() {
        bar->setNeedsDisplay();
        uitest::display(*bar);
    }
    // Valid only after layOut(), and the item has to exist, as the index is not checked.
    QPointF centreOf(size_t item) const { return bar->textRects()[item].center(); }
};

} // namespace

TEST_F(NRUIBreadCrumbTest, WithoutADelegateFourPlaceholdersWithTheStandardIcon) {
    layOut();
    ASSERT_EQ(bar->titles().size(), 4);
    ASSERT_EQ(bar->textLayers().size(), 4u);
    ASSERT_EQ(bar->iconLayers().size(), 4u);
    EXPECT_FALSE(bar->iconForIndex(2).isNull());
    EXPECT_FALSE(bar->iconLayers()[3]->contents().isNull());
    EXPECT_EQ(bar->textLayers()[0]->string(), bar->titles()[0]);
    EXPECT_EQ(bar->menuForIndex(0), nullptr);
}

TEST_F(NRUIBreadCrumbTest, ItemsFollowOneAnotherWithTheirIconsAndDividers) {
    owner->path = QStringList{"Music", "Live", "Take 3"};
    bar->setDelegate(owner);
    layOut();
    const auto& rects = bar->textRects();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_DOUBLE_EQ(rects[0].x(), 20);
    // The 16-point icon starts where the item does, at 20, and ends at 36; the text follows 9
    // points later at 45.
    EXPECT_EQ(bar->iconLayers()[0]->frame(), QRectF(20, 5, 16, 16));
    EXPECT_EQ(bar->textLayers()[0]->frame().x(), 45);
    // Each item begins 18 points after the one before it ends, which leaves room for the divider.
    for (size_t i = 1; i < rects.size(); ++i)
        EXPECT_DOUBLE_EQ(rects[i].x(), rects[i - 1].right() + 18) << i;

    bar->setShowsIcons(false);
    layOut();
    // Without icons the item starts at 15.5 and its text at 20, so the text moves left into the
    // icon's former place.
    EXPECT_DOUBLE_EQ(bar->textRects()[0].x(), 15.5);
    EXPECT_EQ(bar->textLayers()[0]->frame().x(), 20);
    EXPECT_TRUE(bar->iconLayers().empty()) << "icon layers follow the flag";
}

TEST_F(NRUIBreadCrumbTest, HoverAndPressEnlargeTheIconAndRecolourTheTitle) {
    owner->path = QStringList{"Music", "Live", "Take 3"};
    bar->setDelegate(owner);
    layOut();
    mouse::move(*bar, centreOf(0));
    layOut();
    advance(0.5);
    EXPECT_EQ(bar->textStateForIndex(0), NRUIBreadCrumb::Hovered);
    // Hover enlarges the 16-point icon by about 15 percent to 18.4; a press below takes it to 24,
    // one and a half times its size.
    EXPECT_NEAR(bar->iconLayers()[0]->frame().width(), 18.4, 0.6);
    // Straight onto the next item: the highlight follows without leaving the items first.
    mouse::move(*bar, centreOf(1));
    // Has to be checked before layOut(), which asks for a redraw itself and would hide a highlight
    // change that failed to.
    EXPECT_TRUE(bar->layer().needsDisplay());
    layOut();
    advance(0.5);
    EXPECT_EQ(bar->textStateForIndex(1), NRUIBreadCrumb::Hovered);
    EXPECT_EQ(bar->textStateForIndex(0), NRUIBreadCrumb::Normal);
    EXPECT_EQ(bar->iconLayers()[0]->frame().width(), 16);

    mouse::press(*bar, centreOf(1));
    layOut();
    advance(0.5);
    EXPECT_EQ(bar->textStateForIndex(1), NRUIBreadCrumb::Pressed);
    EXPECT_EQ(bar->iconLayers()[1]->frame().width(), 24);
    mouse::release(*bar, centreOf(1));
    EXPECT_EQ(owner->clicks, (std::vector<std::pair<uint64_t, bool>>{{1, false}}));
}

TEST_F(NRUIBreadCrumbTest, ClickGoesToTheItemUnderTheReleaseAndSecondaryClicksSayRight) {
    owner->path = QStringList{"Music", "Live", "Take 3"};
    bar->setDelegate(owner);
    layOut();
    mouse::press(*bar, centreOf(0));
    mouse::release(*bar, centreOf(2));
    mouse::click(*bar, centreOf(1), Qt::RightButton);
    // The first item starts at x 20, so a click at (2, 2) meets none and must add nothing to the
    // list.
    mouse::click(*bar, {2, 2});
    EXPECT_EQ(owner->clicks, (std::vector<std::pair<uint64_t, bool>>{{2, false}, {1, true}}));
}

TEST_F(NRUIBreadCrumbTest, MenuClicksOnlyLogThatMenusAreMissing) {
    owner->path = QStringList{"Music", "Live"};
    bar->setDelegate(owner);
    layOut();
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    // With a menu flag set, the click of that button only logs a message and no longer reaches the
    // delegate, so its list stays empty.
    bar->setMenuOnRightClick(true);
    mouse::click(*bar, centreOf(1), Qt::RightButton);
    bar->setMenuOnLeftClick(true);
    mouse::click(*bar, centreOf(0));
    // The earlier handler goes back before the checks, so that later messages are not caught in
    // this list.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(owner->clicks.empty());
    EXPECT_EQ(logged, (QStringList{"MENU OF RIGHTSCLICKING NOT IS IMPLEMENTED YETS : [",
                                   "MENU NO IS IMPLEMENTED OF YETS : ["}));
}

TEST_F(NRUIBreadCrumbTest, FewerTitlesRemoveTheLastLayersAndTheRestSlide) {
    owner->path = QStringList{"Music", "Live", "Take 3"};
    bar->setDelegate(owner);
    layOut();
    // Lets running moves finish, so that the frame saved below is the place where the item really
    // rests.
    advance(0.5);
    // A copy of the layer's pointer keeps it alive after the bar drops it, so its missing
    // superlayer can still be checked.
    const auto removed = bar->textLayers()[2];
    const QRectF before = bar->textLayers()[1]->frame();
    // The longer first title pushes the second item to the right. Its layer is kept and slides
    // there: it starts at the old place, is on its way after 0.2 s and has arrived by 0.41 s.
    owner->path = QStringList{"Classical music", "Live"};
    layOut();
    EXPECT_EQ(bar->textLayers().size(), 2u);
    EXPECT_EQ(bar->iconLayers().size(), 2u);
    EXPECT_EQ(removed->superlayer(), nullptr);
    EXPECT_EQ(bar->textRects().size(), 2u);
    EXPECT_EQ(bar->textLayers()[1]->presentationFrame(), before);
    advance(0.2);
    EXPECT_GT(bar->textLayers()[1]->presentationFrame().x(), before.x()) << "sliding";
    advance(0.21);
    EXPECT_EQ(bar->textLayers()[1]->presentationFrame(), bar->textLayers()[1]->frame());
    EXPECT_NE(bar->textLayers()[1]->frame(), before);
}

TEST_F(NRUIBreadCrumbTest, DelegateIsHeldWeakly) {
    owner->path = QStringList{"Only"};
    bar->setDelegate(owner);
    EXPECT_EQ(bar->titles(), QStringList{"Only"});
    // Drops the only owning pointer. The bar then has to see no delegate, return to the four
    // placeholders and survive a click with nobody to tell.
    owner.reset();
    EXPECT_EQ(bar->delegate(), nullptr);
    EXPECT_EQ(bar->titles().size(), 4);
    layOut();
    mouse::click(*bar, bar->textRects()[0].center());
    SUCCEED();
}
