// The effect rack over the installed plug-ins and a real document in its bundle; the effects
// controller's side is a delegate that writes down what it hears.
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUITransparentScroller.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentedButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindowButton.h"
#include "morva/panels/ZBEffectCellView.h"
#include "morva/panels/ZBEffectRackPanelController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Responder.h"
#include "testsupport/TempDir.h"
#include "vesk/dsp/AUEffect.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <filesystem>
#include <fstream>

// The folder of the failing dynamic-manifest libraries (morva_build_paths).
extern const char kLv2DynamicManifests[];

using namespace panels::test;
using vesk::AudioEffect;
using Chain = std::vector<std::shared_ptr<AudioEffect>>;

namespace {

// The third member of the chain that chainOfThree() builds. An LV2 plug-in with this URI has to be
// found on the machine, or init in joined() records a failure.
const std::string kOverdrive = "http://drobilla.net/plugins/mda/Overdrive";

// The installed plug-ins and the fixtures, plus three named to show byte order.
void useTestPluginsWithNamesInThreeCases() {
    // Both statics are set up on the first call and last until the process ends. The three bundles
    // are therefore written once, and the folder still exists for every later rack whose LV2_PATH
    // names it.
    static const testsupport::TempDir folder;
    static const bool written = [] {
        // In byte order 'A' is 65, 'Z' is 90 and 'a' is 97, so the names rank Alpha, Zulu, alpha.
        // A comparison that ignored case would put the two alphas side by side, with Zulu after
        // both.
        for (const auto& [symbol, name] :
             {std::pair{"zulu", "Zulu"}, {"alpha-upper", "Alpha"}, {"alpha-lower", "alpha"}})
            plugins::testing::detail::writeBundle(folder.path(), symbol,
                                                  std::string("  doap:name \"") + name + "\"");
        return true;
    }();
    (void)written;
    // This has to come before the next line, which builds a std::string from getenv("LV2_PATH").
    // That is only valid once the variable is set.
    plugins::testing::useTestPlugins();
    setenv("LV2_PATH", (std::string(getenv("LV2_PATH")) + ":" + folder.path()).c_str(), 1);
    // Done after the path has changed, so that the next look at the installed effects takes in the
    // folder just appended.
    plugins::forgetInstalledEffects();
}

// Keeps the order of what it hears in two lists that are not parallel. Show, close and bypass add
// to calls alone, so after "show", "add", "panel" the first entry of effects belongs to "add" and
// the second to "panel".
class RackDelegate : public ZBEffectRackPanelControllerDelegate {
public:
    void effectRackControllerDidShowWindow(ZBEffectRackPanelController*) override { calls.push_back("show"); }
    void effectRackControllerDidCloseWindow(ZBEffectRackPanelController*) override {
        calls.push_back("close");
    }
    void effectRackControllerDidToggleEffectBytpass(ZBEffectRackPanelController*) override {
        calls.push_back("bypass");
    }
    void effectRackControllerDidAddEffectToChain(ZBEffectRackPanelController*,
                                                 std::shared_ptr<AudioEffect> effect) override {
        calls.push_back("add");
        // A single effect is stored as a chain of one, so that it compares in the same way as the
        // whole chain that a removal of all effects delivers.
        effects.push_back({effect});
    }
    void effectRackControllerDidRemoveEffectFromChain(ZBEffectRackPanelController*,
                                                      std::shared_ptr<AudioEffect> effect) override {
        calls.push_back("remove");
        effects.push_back({effect});
    }
    void effectRackControllerDidRemoveEffectsFromChain(ZBEffectRackPanelController*, Chain removed) override {
        calls.push_back("removeAll");
        effects.push_back(removed);
    }
    void effectRackControllerWantsToShowPannelForEffect(std::shared_ptr<AudioEffect> effect) override {
        calls.push_back("panel");
        effects.push_back({effect});
    }
    std::vector<std::string> calls;
    std::vector<Chain> effects; // what each call that carries effects carried
};

// Each test begins with a real document, an empty delegate log except for "show", and a rack
// already on screen. Effects reach the chain either through the rack itself or through joined(),
// which goes round it.
class EffectRack : public PanelDocumentTest {
protected:
    void SetUp() override {
        PanelDocumentTest::SetUp();
        useTestPluginsWithNamesInThreeCases();
        // The cache is a global that some tests replace, so each test gets a newly scanned one.
        // The scan comes before the rack is made; a test that scans again later calls loadRepo()
        // to bring the list up to date.
        vesk::g_AUCache = std::make_shared<vesk::AUCache>();
        vesk::g_AUCache->scanSystemForAUs();
        m_rack = std::make_unique<ZBEffectRackPanelController>(m_project);
        // Set before the window is shown, which is why "show" is the first call in the expected
        // lists below.
        m_rack->setDelegate(m_delegate);
        m_rack->showWindow();
        // The beep counter is shared by the whole process and keeps rising, so beeps() reports the
        // difference from this starting value.
        m_beeps = uip::beepCount();
    }
    void TearDown() override {
        // The rack works on the project, so it goes before the base class takes the project down.
        m_rack.reset();
        // Objects released with deleteLater() wait for an event loop, and none is running here.
        // Sending the deferred deletions now destroys them while the document is still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A test may install a presenter that holds references to its own local variables. It must
        // not stay in place once that test has returned.
        vesk::utils::os::setAlertPresenter({});
        PanelDocumentTest::TearDown();
    }

    // Adds to the document only; the rack shows the effect after reload(). A failed init is
    // recorded with EXPECT, because ASSERT cannot be used in a function that returns a value, and
    // the effect is still added and returned.
    std::shared_ptr<vesk::effects::AUEffect> joined(const std::string& uri) {
        auto effect = std::make_shared<vesk::effects::AUEffect>();
        EXPECT_TRUE(effect->init({uri}, m_project->workingFormat())) << effect->lastErrorMessage();
        m_document->addEffectToDSPChain(effect);
        return effect;
    }
    // A, B, C in the document's chain and the rack's.
    Chain chainOfThree() {
        // The elements of a braced list are evaluated from left to right, so the document receives
        // the delay, the detune and the overdrive in just this order. A, B and C rely on it.
        Chain chain{joined(plugins::testing::kDelay), joined(plugins::testing::kDetune), joined(kOverdrive)};
        m_rack->reload();
        return chain;
    }
    // Fetches the cell anew on each call, by its present row. After a removal the same number
    // means another effect. A row beyond the cells throws from at().
    ZBEffectCellView& cell(size_t row) const {
        return *dynamic_cast<ZBEffectCellView*>(m_rack->effectRackTable()->allCells().at(row));
    }
    // Gives -1 when no plug-in in the list has this URI. Callers that compare positions have to
    // rule that value out first.
    int64_t repositoryRow(const std::string& uri) const {
        const auto& repo = m_rack->effectsRepo();
        for (size_t row = 0; row < repo.size(); ++row)
            if (repo[row].description.uri == uri) return static_cast<int64_t>(row);
        return -1;
    }
    // Drags the row's pasteboard item into the rack's window and drops it at a point of the chain
    // list, as the window system hands a drag to the window. False when the window refused it.
    bool dropRow(int64_t source, QPoint at) {
        // The mime data is held here for the whole drag, since both events carry just a plain
        // pointer to it.
        const auto data = m_rack->tableViewPasteboardWriterForRow(m_rack->effectRackTable(), source);
        // The events go to the native window, not to the list, so Qt itself looks for the widget
        // under the point and asks whether it takes drops. The handle exists only once the window
        // has been created, which showWindow() in SetUp sees to.
        QWindow& window = *m_rack->window()->windowHandle();
        const QPoint inWindow = m_rack->effectRackTable()->mapTo(m_rack->window(), at);
        QDragEnterEvent enter(inWindow, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        // A refused entry ends the drag, as it would on screen: no drop is delivered after it.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(inWindow, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        return drop.isAccepted();
    }
    // The result is in the chain list's coordinates, which is what dropRow() expects for its
    // point.
    QPoint centreOfRow(size_t row) const {
        const ZBEffectCellView& target = cell(row);
        return target.mapTo(m_rack->effectRackTable(), target.rect().center());
    }
    void click(QWidget& widget) {
        QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
        QCoreApplication::processEvents();
    }
    int64_t beeps() const { return uip::beepCount() - m_beeps; }

    // Held by the fixture itself, so it outlives the rack, which TearDown() destroys first.
    std::shared_ptr<RackDelegate> m_delegate = std::make_shared<RackDelegate>();
    std::unique_ptr<ZBEffectRackPanelController> m_rack;
    int64_t m_beeps = 0;
};

TEST_F(EffectRack, TheRepositoryIsGroupedByMakerAndSortsByNameDescendingInByteOrder) {
    // A reference and not a copy, so the order after the header clicks can be read through the
    // same name.
    const auto& repo = m_rack->effectsRepo();
    QTreeWidget& table = *m_rack->effectRepositoryTable();
    ASSERT_EQ(static_cast<size_t>(table.topLevelItemCount()), repo.size());
    ASSERT_GT(repo.size(), 3u);
    EXPECT_EQ(table.headerItem()->data(0, Qt::UserRole).toString(), "MANU");
    EXPECT_EQ(table.headerItem()->data(1, Qt::UserRole).toString(), "PLUG");
    for (size_t row = 1; row < repo.size(); ++row) {
        EXPECT_LE(repo[row - 1].manufacturer, repo[row].manufacturer) << row;
        if (repo[row - 1].manufacturer == repo[row].manufacturer) { // one maker's, by name as loaded
            EXPECT_LE(repo[row - 1].name, repo[row].name) << row;
        }
    }

    // Clicks on the plug-in column's header: the first sorts one way, the second the other.
    QHeaderView& header = *table.header();
    // Ten pixels into the section keeps the click away from the border, where a press would take
    // hold of the column edge to resize it.
    const QPoint plugInColumn(header.sectionViewportPosition(1) + 10, header.height() / 2);
    const auto sortedByPlugInDescending = [&] {
        return header.sortIndicatorSection() == 1 && header.sortIndicatorOrder() == Qt::DescendingOrder;
    };
    // The loop does not assume which direction the first click gives. It stops as soon as the
    // indicator shows descending and gives up after two clicks.
    for (int clicks = 0; clicks < 2 && !sortedByPlugInDescending(); ++clicks)
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, plugInColumn);
    ASSERT_TRUE(sortedByPlugInDescending());
    // The makers no longer matter here: names must fall over the whole list, not merely within
    // each group.
    for (size_t row = 1; row < repo.size(); ++row)
        EXPECT_GE(repo[row - 1].name, repo[row].name) << row;
    // Rows of the table and indices of the repository have to agree, because the tests pick a
    // table item by the index that repositoryRow() returns.
    for (size_t row = 0; row < repo.size(); ++row)
        ASSERT_EQ(table.topLevelItem(int(row))->text(1).toStdString(), repo[row].name) << row;
    const auto position = [&](const std::string& symbol) {
        return repositoryRow(plugins::testing::kFixturePrefix + symbol);
    };
    // Without this check a missing plug-in, at -1, would satisfy the first comparison. Once this
    // position is known to be 0 or more, the two comparisons also fail if either of the others is
    // missing.
    ASSERT_GE(position("alpha-lower"), 0);
    EXPECT_LT(position("alpha-lower"), position("zulu"));
    EXPECT_LT(position("zulu"), position("alpha-upper"));
}

TEST_F(EffectRack, ADoubleClickedPlugInJoinsTheChainAndOpensItsPanelOrSaysWhyNot) {
    std::vector<std::string> alerts;
    vesk::utils::os::setAlertPresenter([&](const std::string& message, const std::string& text) {
        alerts.push_back(message + ": " + text);
    });
    QTreeWidget& table = *m_rack->effectRepositoryTable();
    // Until the plug-in asked for is made, or failed to be.
    const auto doubleClick = [&](int64_t row) {
        // A negative row stands for nothing chosen, which is set up by clearing the current item.
        table.setCurrentItem(row < 0 ? nullptr : table.topLevelItem(int(row)));
        m_rack->tableDoubleClicked(&table);
        // Making an effect finishes later on the main queue, so the results can be checked only
        // after the queue has run.
        EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_rack->makingEffects(); }));
    };

    doubleClick(repositoryRow(plugins::testing::kDelay));
    const Chain chain = m_document->dspChain();
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(m_rack->dspChain(), chain);
    // The effect joins the chain before its panel is asked for. "show" comes from SetUp and
    // carries no effect, hence two entries in effects for three calls.
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "add", "panel"}));
    EXPECT_EQ(m_delegate->effects, (std::vector<Chain>{chain, chain}));
    EXPECT_EQ(cell(0).effectNameField()->title().toStdString(), chain[0]->descriptiveName());

    doubleClick(repositoryRow(plugins::testing::kNeedsUnobtainium)); // cannot be instantiated
    ASSERT_EQ(alerts.size(), 1u);
    // rfind with start 0 can match only at the beginning, so this is a prefix test. The next check
    // requires some explanation after the prefix.
    EXPECT_EQ(alerts[0].rfind("Audio Effect Init Error: ", 0), 0u) << alerts[0];
    EXPECT_GT(alerts[0].size(), std::string("Audio Effect Init Error: ").size());
    EXPECT_EQ(m_document->dspChain(), chain);

    doubleClick(-1);
    // loadRepo() is not called, so the row still comes from the list loaded earlier while the
    // cache no longer knows the plug-in.
    vesk::g_AUCache = std::make_shared<vesk::AUCache>(); // a rescan that found nothing
    doubleClick(repositoryRow(plugins::testing::kDetune));
    // One beep for no chosen row and one for the plug-in missing from the cache. The failed
    // instantiation before them raised an alert and did not beep.
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(m_document->dspChain(), chain);
    EXPECT_EQ(m_delegate->calls.size(), 3u);
}

TEST_F(EffectRack, ADroppedRowSwapsWithTheRowUnderItAndTheLiveChainFollows) {
    struct Case {
        int64_t source;
        int target; // a row, or -1 for below the last row
        bool accepted;
        std::vector<int> order; // of A, B, C afterwards
    };
    // The chain has rows 0 to 2, so 3 is the first index past it. For A dropped on C a swap gives
    // C, B, A, whereas a move would give B, C, A, and the expected order tells the two apart.
    const Case cases[] = {
        {0, 2, true, {2, 1, 0}},   // A on C: a swap, not a move
        {0, -1, true, {2, 1, 0}},  // below the last row: the last
        {1, 1, false, {0, 1, 2}},  // its own row
        {3, 0, false, {0, 1, 2}},  // a source outside the chain
        {-1, 0, false, {0, 1, 2}}, // likewise
    };
    for (const auto& c : cases) {
        m_document->clearDSPChain();
        const Chain abc = chainOfThree();
        uip::Animator::shared().advance(5000); // the new rows have slid into place
        ASSERT_TRUE(m_rack->tableViewValidateDrop(m_rack->effectRackTable()));
        // A full row height below the centre of the last row is past its lower edge, so no cell
        // lies under the point.
        const QPoint below = centreOfRow(2) + QPoint(0, int(ZBEffectRackPanelController::kChainRowHeight));
        EXPECT_EQ(dropRow(c.source, c.target < 0 ? below : centreOfRow(size_t(c.target))), c.accepted)
            << c.source << " on " << c.target;
        Chain expected;
        for (int index : c.order)
            expected.push_back(abc[size_t(index)]);
        // The order is checked in three places: the document's chain, the rack's copy and the
        // titles of the cells. After a refused drop all three must still read A, B, C.
        EXPECT_EQ(m_document->dspChain(), expected) << c.source << " on " << c.target;
        EXPECT_EQ(m_rack->dspChain(), expected);
        for (size_t row = 0; row < expected.size(); ++row)
            EXPECT_EQ(cell(row).effectNameField()->title().toStdString(), expected[row]->descriptiveName());
    }
    // The plug-in list takes no part in reordering: its rows give no pasteboard item and it
    // accepts no drop.
    EXPECT_EQ(m_rack->tableViewPasteboardWriterForRow(m_rack->effectRepositoryTable(), 0), nullptr);
    EXPECT_FALSE(m_rack->tableViewValidateDrop(m_rack->effectRepositoryTable()));

    m_document->clearDSPChain();
    joined(plugins::testing::kDelay);
    m_rack->reload();
    EXPECT_FALSE(m_rack->tableViewValidateDrop(m_rack->effectRackTable())); // one effect: nothing to reorder
    EXPECT_FALSE(dropRow(0, centreOfRow(0) + QPoint(0, 60)));
}

TEST_F(EffectRack, CellButtonsBypassEditAndRemoveTheirEffectAndBypassAllSwitchesEveryMember) {
    const Chain abc = chainOfThree();
    click(*cell(1).effectOnlineButton());
    EXPECT_TRUE(abc[1]->isBypassed());
    // The button shows the effect as online, so it is the opposite of the bypass flag.
    EXPECT_FALSE(cell(1).effectOnlineButton()->isOn());
    EXPECT_FALSE(abc[0]->isBypassed());

    click(*cell(2).editButton());
    QTest::mouseDClick(&cell(1), Qt::LeftButton, {}, QPoint(cell(1).width() / 2, 1)); // beside its controls
    // Removal comes last because it shifts the rows: from here on cell(0) is B and cell(1) is C.
    click(*cell(0).removeButton());
    EXPECT_EQ(m_document->dspChain(), (Chain{abc[1], abc[2]}));
    EXPECT_EQ(m_rack->dspChain(), (Chain{abc[1], abc[2]}));
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "bypass", "panel", "panel", "remove"}));
    // Three entries for five calls, since "show" and "bypass" carry no effect. They follow the
    // clicks: edit C, double-click B, remove A.
    EXPECT_EQ(m_delegate->effects, (std::vector<Chain>{{abc[2]}, {abc[1]}, {abc[0]}}));

    NRUITransportButton& all = *m_rack->bypassButton();
    // B is bypassed and C is not at this point, so a chain with only some members bypassed still
    // shows the button as on.
    EXPECT_TRUE(all.isOn());
    click(all); // off: every member bypassed
    for (size_t row = 0; row < 2; ++row) {
        EXPECT_TRUE(m_rack->dspChain()[row]->isBypassed());
        EXPECT_FALSE(cell(row).effectOnlineButton()->isOn());
    }
    // Switching on clears the bypass of every member, including B, which had been bypassed on its
    // own earlier.
    click(all);
    EXPECT_FALSE(abc[1]->isBypassed());
    EXPECT_TRUE(cell(0).effectOnlineButton()->isOn());

    // Another sender, or a tag beyond the chain, beeps and changes nothing.
    const auto before = m_delegate->calls.size();
    // Each of these calls gets a button of the wrong kind. Two are refused although the sender
    // belongs to the rack's own bar, and editEffect() refuses even a button from one of the cells.
    m_rack->removeEffect(m_rack->bypassButton());
    m_rack->bypassEffect(m_rack->applyButton());
    m_rack->editEffect(cell(0).effectOnlineButton());
    m_rack->bypassAll(m_rack->applyButton());
    // An action finds its row by the tag of its sender. With two effects left the valid tags are 0
    // and 1.
    cell(1).removeButton()->setNrtag(5);
    m_rack->removeEffect(cell(1).removeButton());
    // Index 2 is one past the end of a chain of two. It is the sixth refused call, which accounts
    // for the six beeps.
    m_rack->showAUPanelForEffectIndex(2);
    EXPECT_EQ(beeps(), 6);
    EXPECT_EQ(m_delegate->calls.size(), before);
    EXPECT_EQ(m_document->dspChain(), (Chain{abc[1], abc[2]}));
}

TEST_F(EffectRack, ApplyingOneEffectIsOneStepNamedAfterItAndEmptiesTheChain) {
    const auto delay = joined(plugins::testing::kDelay);
    m_rack->reload();
    const auto before = samples(m_audio);
    click(*m_rack->applyButton());
    // The chain is emptied and the window closed by the time the click returns, while the new
    // revision is looked for only after the project has gone idle.
    EXPECT_TRUE(m_document->dspChain().empty());
    EXPECT_FALSE(m_rack->window()->isVisible());
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "removeAll", "close"}));
    EXPECT_EQ(m_delegate->effects, (std::vector<Chain>{{delay}}));
    pumpUntilIdle();
    const auto applied = m_project->activeRevisionID();
    ASSERT_NE(applied, m_audio) << ::testing::PrintToString(m_listener->events());
    EXPECT_EQ(m_document->documentRevisionByID(applied).label, delay->descriptiveName());
    // The parent is the revision the document started from, so applying added one step and no
    // intermediate one.
    EXPECT_EQ(m_document->documentRevisionByID(applied).previousRevisionUID, m_audio);
    EXPECT_NE(samples(applied), before);
}

TEST_F(EffectRack, CancelTheCloseBoxAndEscapeLeaveTheBundleAndEmptyTheChain) {
    // Taken before anything is done, so that the comparison at the end covers all three ways of
    // closing together.
    const auto digest = folderDigest(bundlePath());
    const std::function<void(ZBEffectRackPanelController&)> ways[] = {
        [&](ZBEffectRackPanelController& rack) { click(*rack.cancelButton()); },
        [&](ZBEffectRackPanelController& rack) {
            // The cast to a reference throws if the window is of another type, so the test fails
            // there and never clicks through a null pointer.
            click(*dynamic_cast<NRUIWindow&>(*rack.window()).closeButton());
        },
        [&](ZBEffectRackPanelController& rack) {
            QTest::keyClick(rack.window(), Qt::Key_Escape);
            QCoreApplication::processEvents();
        },
    };
    for (const auto& way : ways) {
        m_delegate->calls.clear();
        m_delegate->effects.clear();
        const Chain abc = chainOfThree();
        // The previous way closed the window, so it is opened again. In the first round it is
        // already visible, and the delegate is still expected to hear "show", since the log was
        // cleared above.
        m_rack->showWindow();
        way(*m_rack);
        pumpUntilIdle();
        EXPECT_TRUE(m_document->dspChain().empty());
        EXPECT_FALSE(m_rack->window()->isVisible());
        EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "removeAll", "close"}));
        // One entry holding the whole chain in its order, not one entry for each effect.
        EXPECT_EQ(m_delegate->effects, (std::vector<Chain>{abc}));
        EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    }
    EXPECT_EQ(folderDigest(bundlePath()), digest);
}

TEST_F(EffectRack, ApplyWhileRecordingBeepsAndKeepsTheChain) {
    const Chain abc = chainOfThree();
    // The same call starts a recording and, further down, ends it. The start is not immediate, so
    // the test waits for the listener's event before it tries to apply.
    m_project->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("beginRecording") == 1; }));
    m_rack->apply();
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(m_document->dspChain(), abc);
    EXPECT_TRUE(m_rack->window()->isVisible());
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show"}));
    // The project keeps it too when asked past the rack.
    m_project->applyPlaybackEffects();
    EXPECT_EQ(m_document->dspChain(), abc);
    // The recording is ended and left to finish here, so that TearDown() does not meet a project
    // that is still recording.
    m_project->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishRecording") == 1; }));
    pumpUntilIdle();
}

// Whatever a chain cell tells its owner.
class CellOwner : public QObject, public uip::Responder {
public:
    CellOwner() {
        // Both the responder and the pointer are captured by value into each handler. The pointer
        // stays valid because it refers to a string literal.
        for (const char* action : {"tableDoubleClicked:", "beginDraggingEffectRow:"})
            respondTo(action, [this, action](QObject* sender) { heard.push_back({action, sender}); });
    }
    std::vector<std::pair<std::string, QObject*>> heard;
};

TEST(EffectCell, ADoubleClickAndADragPastTheThresholdReachTheOwnerWithTheCell) {
    // The cell is a child of this widget, which deletes it, so it is held by a plain pointer
    // below.
    QWidget list;
    auto* cell = uip::View::create<ZBEffectCellView>(QRectF(0, 0, 300, 40), &list);
    CellOwner owner;
    cell->setOwner(&owner);
    const QPoint start(150, 2); // beside the cell's controls
    QTest::mousePress(cell, Qt::LeftButton, {}, start);
    QTest::mouseMove(cell, start + QPoint(1, 1)); // within the threshold: still a click
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.heard.empty());
    // The first move passes the threshold by one pixel and the second goes further. A single drag
    // message is expected for both, so a drag under way is not announced again.
    QTest::mouseMove(cell, start + QPoint(QApplication::startDragDistance() + 1, 0));
    QTest::mouseMove(cell, start + QPoint(QApplication::startDragDistance() + 9, 0));
    QTest::mouseRelease(cell, Qt::LeftButton, {}, start);
    QCoreApplication::processEvents(); // the drag is posted
    QTest::mouseDClick(cell, Qt::LeftButton, {}, start);
    using Heard = std::vector<std::pair<std::string, QObject*>>;
    EXPECT_EQ(owner.heard, (Heard{{"beginDraggingEffectRow:", cell}, {"tableDoubleClicked:", cell}}));
}

// The editor window as far as the rack sees it: the transport commands up its responder chain.
class EditorWindowStandIn : public QWidget, public uip::Responder {
public:
    EditorWindowStandIn() {
        respondTo("play:", [this](QObject*) { commands.push_back("play:"); });
        respondTo("toggleLoop:", [this](QObject*) { commands.push_back("toggleLoop:"); });
    }
    std::vector<std::string> commands;
};

// The rack is a local declared after the editor, so it is destroyed first. Its window is a child
// of the editor, which would otherwise delete the window while the rack still used it.
TEST_F(EffectRack, ItIsAToolWindowOfTheEditorWindowFollowingItAndSendingItPlayAndLoop) {
    EditorWindowStandIn editor;
    editor.show();
    QApplication::setActiveWindow(&editor);
    ZBEffectRackPanelController rack(m_project);
    rack.showWindow(&editor);
    EXPECT_EQ(rack.window()->parentWidget(), &editor);
    EXPECT_TRUE(rack.window()->windowFlags().testFlag(Qt::Tool));
    click(*rack.playButton());
    click(*rack.loopButton());
    EXPECT_EQ(editor.commands, (std::vector<std::string>{"play:", "toggleLoop:"}));

    // It travels with the editor window, and showing it again adds no second follower.
    rack.showWindow(&editor);
    // Read after the second showWindow(). If that call had added another follower, the move by
    // (30, 20) would shift the rack by (60, 40).
    const QPoint before = rack.window()->pos();
    editor.move(editor.pos() + QPoint(30, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(rack.window()->pos(), before + QPoint(30, 20));
}

TEST_F(EffectRack, ThePlugInListScrollsWithTheToolkitsFloatingScroller) {
    QTreeWidget& table = *m_rack->effectRepositoryTable();
    std::vector<NRUITransparentScroller*> scrollers;
    for (QObject* child : table.children())
        if (auto* scroller = dynamic_cast<NRUITransparentScroller*>(child)) scrollers.push_back(scroller);
    ASSERT_EQ(scrollers.size(), 1u);
    NRUITransparentScroller& scroller = *scrollers.front();
    // The floating scroller works on the table's own scroll bar as its model, so that bar keeps
    // the range and position even though it is never shown.
    EXPECT_EQ(&scroller.model(), table.verticalScrollBar());
    const QSize roomy = table.size();
    // Scrolling, then (with as much room as the plug-ins installed here allow) maybe not.
    for (const int height : {60, 4000}) {
        SCOPED_TRACE(height);
        table.resize(table.width(), height);
        QCoreApplication::processEvents();
        EXPECT_FALSE(table.verticalScrollBar()->isVisible()) << "no arrowed bar of the platform";
        // A scroll bar's maximum is above zero just when the content is taller than the view. At
        // height 60 this must hold; at 4000 either outcome is accepted, and the scroller has to
        // match it.
        const bool overflows = table.verticalScrollBar()->maximum() > 0;
        if (height == 60) {
            EXPECT_TRUE(overflows);
        }
        EXPECT_EQ(scroller.isVisible(), overflows);
        const QRect viewport = table.viewport()->geometry();
        // The scroller lies over the right edge of the viewport and spans its full height, so it
        // takes no width from the list.
        EXPECT_EQ(scroller.geometry().right(), viewport.right());
        EXPECT_EQ(scroller.geometry().height(), viewport.height());
        if (height == 60) saveWindowSnapshot(*m_rack->window(), "effect-rack-list-scroller-dark");
    }
    table.resize(roomy);

    // The style is global. It is switched before the second rack is made, and set back at the end
    // so that later tests see the first style; no ASSERT in between can leave early.
    NRUIColor::switchUIStyle(1);
    ZBEffectRackPanelController light(m_project);
    light.showWindow();
    light.effectRepositoryTable()->resize(light.effectRepositoryTable()->width(), 120);
    QCoreApplication::processEvents();
    saveWindowSnapshot(*light.window(), "effect-rack-list-scroller-light");
    NRUIColor::switchUIStyle(0);
}

// As in the plug-in menu, a bundle the scan could not read is named after the plug-ins, whatever
// their order, and cannot be chosen.
TEST_F(EffectRack, ABundleTheScanCouldNotReadIsListedAfterThePlugInsAndCannotBeChosen) {
    testsupport::TempDir folder;
    std::filesystem::create_directories(folder / "broken.lv2");
    std::ofstream(folder / "broken.lv2/manifest.ttl")
        << "@prefix dman: <http://lv2plug.in/ns/ext/dynmanifest#> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "<urn:morva-tests:broken> a dman:DynManifest ;\n"
           "    lv2:binary <file://"
        << kLv2DynamicManifests << "/aborting.so> .\n";
    setenv("LV2_PATH", (std::string(getenv("LV2_PATH")) + ":" + folder.path()).c_str(), 1);
    vesk::g_AUCache = std::make_shared<vesk::AUCache>();
    // One unreadable bundle does not make the scan as a whole fail.
    ASSERT_TRUE(vesk::g_AUCache->scanSystemForAUs());
    // The rack has listed the plug-ins of the earlier cache, so it must load again before the new
    // scan shows.
    m_rack->loadRepo();

    QTreeWidget& table = *m_rack->effectRepositoryTable();
    const QString note = QStringLiteral("broken.lv2 could not be read");
    for (const bool ascending : {true, false}) {
        m_rack->tableViewSortDescriptorsDidChange({"plug", ascending});
        // The note has a row in the table but no entry in the repository, so its row index equals
        // the number of plug-ins.
        const int plugIns = static_cast<int>(m_rack->effectsRepo().size());
        ASSERT_GT(plugIns, 0);
        ASSERT_EQ(table.topLevelItemCount(), plugIns + 1);
        const QTreeWidgetItem& last = *table.topLevelItem(plugIns);
        EXPECT_EQ(last.text(0), note);
        EXPECT_FALSE(last.flags() & (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    // Fetched again after the loop, since a change of sorting may have replaced the items.
    QTreeWidgetItem& last = *table.topLevelItem(table.topLevelItemCount() - 1);
    // The item's rectangle is given in viewport coordinates, so the row must be scrolled into view
    // before a click at its centre can reach it.
    table.scrollToItem(&last);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, table.visualItemRect(&last).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_document->dspChain().empty()) << "the note was added as a plug-in";
    EXPECT_EQ(m_delegate->calls, std::vector<std::string>{"show"});
    saveWindowSnapshot(*m_rack->window(), "effect-rack-unreadable-bundle");
}

TEST_F(EffectRack, ARackOfThreeMirrorsTheTransport) {
    const Chain abc = chainOfThree();
    abc[1]->setIsBypassed(true);
    m_rack->updateTransportState();
    EXPECT_FALSE(m_rack->loopButton()->isOn());
    // The change is made on the project, not through the button. Running the main queue is enough
    // for the button to follow, without another updateTransportState().
    m_project->toggleLoop();
    pumpMainQueue();
    EXPECT_TRUE(m_rack->loopButton()->isOn());
    EXPECT_FALSE(m_rack->playButton()->isOn());
    EXPECT_EQ(m_rack->representedFilename(), "Untitled");
    saveWindowSnapshot(*m_rack->window(), "effect-rack-of-three");
}

} // namespace
