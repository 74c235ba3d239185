// The waveform controller in the window's responder chain: menu validation, key equivalents and
// the two context menus.
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "morva/waveform/tests/WaveCommandFixture.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace wavetest {
namespace {

using vesk::Range;
using vesk::TransportState;

// Answers the actions the marker menu sends down the chain, and writes them down.
struct MarkerCommands : QObject, uip::Responder {
    std::vector<std::string> received;
    MarkerCommands() {
        // Each handler captures the pointer to its string literal by value, so it stays valid
        // after the loop; the names are stored in the order they arrive.
        for (const char* action : {"editSelectedMarker:", "deleteMarkers:", "selectActiveMarkedRegions:"})
            respondTo(action, [this, action](QObject*) { received.emplace_back(action); });
    }
};

// Adds a menu bar and window activation to the command fixture. The context menu is built from the
// window's Edit and Effects menus, so tests that need it call addMenuBar first.
class WaveMenus : public WaveCommandTest {
protected:
    // The window's menu bar: Edit with Cut and Copy, Effects with Amplify.
    QMenuBar* addMenuBar(bool withEffects = true) {
        // The window is the parent and owns the bar, so tests can keep plain pointers to it.
        auto* bar = new QMenuBar(m_window.get());
        QMenu* edit = bar->addMenu("Edit");
        uip::setMenuItemAction(edit->addAction("Cut"), "cut:");
        uip::setMenuItemAction(edit->addAction("Copy"), "copy:");
        // Leaving this menu out gives the bar on which building the context menu fails at its
        // second step.
        if (withEffects) uip::setMenuItemAction(bar->addMenu("Effects")->addAction("Amplify"), "amplify:");
        bar->show();
        return bar;
    }
    void activate() {
        // Key sequences reach shortcuts only in an active window, and activation is asynchronous,
        // so the helper waits for it.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get(), uitest::kStateWaitMs));
    }
};

// Columns: a zoom preset, scrolling to the selection, deselecting, grid stepping, any other.
TEST_F(WaveMenus, ValidationFollowsLockRecordingSelectionsAndLength) {
    const std::vector<std::string> actions{
        "zoomIn:", "scrollToSelectionVisible:", "deselectAll:", "next:", "selectAll:"};
    struct Case {
        const char* name;
        bool locked;
        bool recording;
        bool selection;
        bool empty;
        std::vector<bool> enabled;
    };
    // Lock and an empty document switch everything off, whatever else holds. Recording still
    // allows zooming, and scrolling to a selection if there is one, but not deselecting, grid
    // stepping or selecting. Without a selection the second and third columns are off even when
    // idle.
    const std::vector<Case> cases{
        {"idle", false, false, false, false, {true, false, false, true, true}},
        {"idle with a selection", false, false, true, false, {true, true, true, true, true}},
        {"recording with a selection", false, true, true, false, {true, true, false, false, false}},
        {"recording", false, true, false, false, {true, false, false, false, false}},
        {"locked", true, false, true, false, {false, false, false, false, false}},
        {"locked while recording", true, true, true, false, {false, false, false, false, false}},
        {"empty document", false, false, false, true, {false, false, false, false, false}},
        {"empty document while recording", false, true, false, true, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case binds a document of its own, so a selection from the case before does not
        // carry over.
        bindDocument(c.empty ? 0 : 1000);
        if (c.selection) m_project->selectRange(Range(10, 20));
        // Lets the notices of the binding and the selection arrive before the items are validated.
        morva::test::pumpMainQueue();
        m_project->userInterfaceLocked = c.locked;
        m_transport->m_state = c.recording ? TransportState::Recording : TransportState::Idle;
        for (size_t i = 0; i < actions.size(); ++i) {
            uip::MenuItemState item{actions[i], "item", 0, false};
            EXPECT_EQ(m_controller->validateMenuItem(item), c.enabled[i]) << actions[i];
        }
        // The lock and the transport state are put back before the next case binds its document.
        m_project->userInterfaceLocked = false;
        m_transport->m_state = TransportState::Idle;
    }
}

// The names the menus send, as the shell's menu model spells them.
TEST_F(WaveMenus, EveryCommandAnswersItsActionName) {
    // 441000 frames are ten seconds at 44.1 kHz, so the longest of the second-based zooms below
    // just fits the whole document.
    bindDocument(441000);
    for (const char* action : {"next:",
                               "previous:",
                               "nextAndSelect:",
                               "previousAndSelect:",
                               "selectAll:",
                               "selectToBegin:",
                               "selectToEnd:",
                               "selectVisibleRange:",
                               "selectVisibleRangeChannel0:",
                               "selectVisibleRangeChannel1:",
                               "selectVisibleRangeBetweenMarkers:",
                               "selectVisibleRangeChannel0BetweenMarkers:",
                               "selectVisibleRangeChannel1BetweenMarkers:",
                               "deselectAll:",
                               "selectCustomRange:",
                               "scrollToSelectionVisible:",
                               "scrollToCursor:",
                               "scrollToSelectionVisibleIfNotVisibleAlready:",
                               "setDisplayRangeTo100Percent:",
                               "setDisplayRangeTo10Percent:",
                               "setDisplayRangeTo1to1:",
                               "zoomIn:",
                               "zoomOut:",
                               "setDisplayRangeTo1Second:",
                               "setDisplayRangeTo5Seconds:",
                               "setDisplayRangeTo10Seconds:",
                               "setDisplayRangeToCustom:"})
        EXPECT_TRUE(m_controller->respondsTo(action)) << action;

    struct Case {
        const char* action;
        Range visible;
        std::vector<vesk::Selection> selections;
    };
    // The cases run in this order on one controller, and each starts from what the one before
    // left. Ten seconds give 10 * 44100 = 441000 frames and five give 220500, which then stays the
    // visible range. The channel command selects that range on channel 1 only; selectToEnd
    // replaces it with a selection that runs past the visible part to the document's end.
    const std::vector<Case> cases{
        {"setDisplayRangeTo1Second:", Range(0, 44100), {}},
        {"setDisplayRangeTo10Seconds:", Range(0, 441000), {}},
        {"setDisplayRangeTo5Seconds:", Range(0, 220500), {}},
        {"selectVisibleRangeChannel1:", Range(0, 220500), {{Range(0, 220500, {1})}}},
        {"selectToEnd:", Range(0, 220500), {{Range(0, 441000)}}},
        {"deselectAll:", Range(0, 220500), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // True means that the controller found a handler for the name; the pump then delivers the
        // resulting notices before project state is read.
        EXPECT_TRUE(m_controller->tryToPerform(c.action, nullptr));
        morva::test::pumpMainQueue();
        EXPECT_EQ(m_project->visibleRange(), c.visible);
        EXPECT_EQ(m_project->allSelections(), c.selections);
    }
}

// Follows a real key press from the shortcut to the menu item's action name and along the
// responder chain to the controller, which needs the view placed in an active window.
TEST_F(WaveMenus, AKeyEquivalentReachesZoomInThroughTheChainUnlessLocked) {
    bindDocument(1000);
    placeViewInWindow();
    auto* view = addMenuBar()->addMenu("View");
    QAction* zoomIn = view->addAction("Zoom In");
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    uip::setMenuItemAction(zoomIn, "zoomIn:");
    activate();
    m_controller->changeDisplayRange(Range(100, 100));

    // Zooming in takes a tenth off the length and keeps the centre: 100 to 200 becomes 105 to 195,
    // with 150 still in the middle.
    QTest::keySequence(m_window->windowHandle(), QKeySequence::ZoomIn);
    EXPECT_EQ(m_project->visibleRange(), Range(105, 90));

    m_project->userInterfaceLocked = true;
    // The item is refused by validation, and the key press that follows must leave the range as it
    // was.
    EXPECT_FALSE(uip::validateMenuItem(zoomIn));
    QTest::keySequence(m_window->windowHandle(), QKeySequence::ZoomIn);
    EXPECT_EQ(m_project->visibleRange(), Range(105, 90)) << "refused while locked";
    m_project->userInterfaceLocked = false;
}

// The context menu shows the menu bar's own actions, not copies: the pointers are compared, so
// changes to an Edit item or the Effects submenu appear in both places.
TEST_F(WaveMenus, TheContextMenuIsTheEditMenuASeparatorAndTheEffectsMenu) {
    bindDocument(1000);
    placeViewInWindow();
    QMenuBar* bar = addMenuBar();
    const QList<QAction*> edit = bar->actions()[0]->menu()->actions();
    QAction* effects = bar->actions()[1];

    // QPointer turns null when the menu is destroyed, which lets the test see that the second
    // request deletes the first menu.
    QPointer<QMenu> menu = m_controller->contextMenuForWaveView(*m_view);
    ASSERT_TRUE(menu);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], edit[0]);
    EXPECT_EQ(items[1], edit[1]);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], effects);
    EXPECT_EQ(items[3]->menu()->actions()[0]->text(), "Amplify");

    QPointer<QMenu> again = m_controller->contextMenuForWaveView(*m_view);
    EXPECT_FALSE(menu) << "a new menu per request";
    ASSERT_TRUE(again);
    EXPECT_EQ(again->actions().size(), 4);
    // The first context menu is gone by now. The Edit menu must still own its actions, or deleting
    // the context menu would have taken Cut and Copy along.
    EXPECT_EQ(bar->actions()[0]->menu()->actions(), edit) << "the Edit menu keeps its items";
}

TEST_F(WaveMenus, AMissingMenuIsLoggedAndGivesNoContextMenu) {
    bindDocument(1000);
    placeViewInWindow();
    QMenu* menu = nullptr;
    // There is no menu bar yet, so both menus are missing, but the Edit menu is looked up first
    // and the request stops there. Comparing the whole list shows that a single message is logged.
    EXPECT_EQ(containertest::loggedDuring([&] { menu = m_controller->contextMenuForWaveView(*m_view); }),
              QStringList{"Can't find edit menu!"});
    EXPECT_EQ(menu, nullptr);
    // With Edit present the lookup gets one step further and fails at Effects; again no half-built
    // menu is returned.
    addMenuBar(false);
    EXPECT_EQ(containertest::loggedDuring([&] { menu = m_controller->contextMenuForWaveView(*m_view); }),
              QStringList{"Can't find effects menu!"});
    EXPECT_EQ(menu, nullptr);
}

TEST_F(WaveMenus, TheMarkerMenuSendsItsThreeCommandsDownTheChain) {
    bindDocument(1000);
    placeViewInWindow();
    MarkerCommands markers;
    // Placed behind the controller in the chain, this object receives the marker commands that
    // travel past it.
    m_controller->setNextResponder(&markers);
    activate();

    QMenu* menu = m_controller->markerContextMenuForWaveView(*m_view);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Do funky stuff!");
    QStringList titles;
    for (QAction* item : menu->actions()) {
        titles << item->text();
        EXPECT_TRUE(item->shortcut().isEmpty());
        // Triggering sends the action at once, so the received names can be compared after the
        // loop without pumping the queue.
        item->trigger();
    }
    EXPECT_EQ(titles, (QStringList{"Rename Marker", "Delete Marker", "Select Region below Marker"}));
    EXPECT_EQ(markers.received, (std::vector<std::string>{
                                    "editSelectedMarker:", "deleteMarkers:", "selectActiveMarkedRegions:"}));
}

} // namespace
} // namespace wavetest
