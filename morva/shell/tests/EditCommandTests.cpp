// The Edit menu's commands and Undo/Redo in the editor window: when each is enabled, what the
// history items are titled, cut and paste between two windows, and a copy outliving its window.
#include "morva/project/ZBPasteBoardManager.h"
#include "morva/project/tests/ScriptedTransport.h"
#include "morva/shell/ZBHistoryController.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorViewController.h"
#include "morva/shell/tests/EditorWindowFixture.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/MenuItemTitle.h"
#include "platform/ui/tests/MenuTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/Staircase.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <set>

using namespace shelltest;

namespace {

const std::vector<std::string> kEditActions = {
    "cut:", "copy:", "paste:", "pasteOverwrite:", "pasteMix:", "delete:", "crop:"};

// What the window's menu would show for the action: asked of the responder the chain gives it to.
bool enabled(ZBWaveEditorWindowController& controller, uip::MenuItemState& item) {
    uip::Responder* responder = uip::firstInChainAnswering(controller.window(), item.action);
    return responder && responder->validateMenuItem(item);
}

bool enabled(ZBWaveEditorWindowController& controller, const std::string& action) {
    uip::MenuItemState item{action, {}, 0, false};
    return enabled(controller, item);
}

// Pastes at `frame` as the window's Paste command does and waits until the document holds `length`
// frames; answers every frame of the result.
vesk::SampleChunk pasteInto(OpenWindow& window, int64_t frame, int64_t length) {
    window.project().moveCursorToPosition(frame);
    uip::firstInChainAnswering(window.controller().window(), "paste:")->tryToPerform("paste:", nullptr);
    auto document = window.project().document();
    EXPECT_TRUE(processEventsUntil(
        [&] { return document->lengthInFrames(window.project().activeRevisionID()) == length; }));
    return samplesOf(*document, window.project().activeRevisionID());
}

// A fresh clipboard for each test: what one test cut must not reach the next.
struct EmptyClipboard {
    EmptyClipboard() { reset(); }
    ~EmptyClipboard() { reset(); }
    static void reset() {
        ZBPasteBoardManager::defaultManager().setStore(std::make_unique<ZBInMemoryPasteBoardStore>());
    }
};

struct EditCase {
    const char* name;
    int64_t length;
    std::vector<vesk::Range> selections;
    bool clipboard, locked, recording;
    std::set<std::string> enabled;
    bool longCommandQueued = false;
};

vesk::Range onLeft(int64_t begin, int64_t length) {
    return vesk::Range(begin, length, {0});
}

} // namespace

class EditMenuValidation : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditMenuValidation, EnablesEachCommandByLengthSelectionsAndClipboard) {
    const EditCase& c = GetParam();
    EmptyClipboard clipboard;
    testsupport::TempDir folder;
    auto transport = std::make_unique<morva::test::ScriptedTransport>();
    auto* state = transport.get();
    OpenWindow open(staircaseBundle(folder / "doc.mrv", c.length, {}, std::move(transport)));
    std::vector<vesk::Selection> selections;
    for (const auto& range : c.selections)
        selections.push_back({range});
    open.project().setSelections(selections);
    if (c.clipboard) {
        auto source = staircaseBundle(folder / "source.mrv", 10);
        ZBPasteBoardManager::defaultManager().setCopyInfo(
            source->copy(source->initialDocumentRevisionID(), vesk::Range(0, 5)).value());
    }
    if (c.locked) open.controller().lockUserInterface();
    if (c.recording) state->m_state = vesk::TransportState::Recording;
    std::promise<void> release;
    if (c.longCommandQueued)
        open.project().enqueueLongCommand([held = release.get_future().share()](MorvaProject::RevisionID) {
            held.wait();
            return std::function<void()>();
        });

    for (const std::string& action : kEditActions)
        EXPECT_EQ(enabled(open.controller(), action), c.enabled.count(action) == 1) << action;
    // While recording, locked or busy the history items are off too.
    if (c.locked || c.recording || c.longCommandQueued) {
        EXPECT_FALSE(enabled(open.controller(), "performUndo:"));
        EXPECT_FALSE(enabled(open.controller(), "performRedo:"));
    }
    if (c.locked) open.controller().unlockUserInterface();
    state->m_state = vesk::TransportState::Idle;
    release.set_value();
    ASSERT_TRUE(processEventsUntil([&] { return !open.project().isRunningLongCommand(); }));
    EXPECT_TRUE(open.close());
}

INSTANTIATE_TEST_SUITE_P(
    Edit, EditMenuValidation,
    ::testing::Values(
        EditCase{"EmptyDocument", 0, {}, false, false, false, {}},
        EditCase{"EmptyDocumentPastesFromTheClipboard",
                 0,
                 {},
                 true,
                 false,
                 false,
                 {"paste:", "pasteOverwrite:", "pasteMix:"}},
        EditCase{"NothingSelected", 100, {}, false, false, false, {}},
        EditCase{"OneSelectionOnAllChannels",
                 100,
                 {vesk::Range(10, 20)},
                 false,
                 false,
                 false,
                 {"cut:", "copy:", "delete:", "crop:"}},
        EditCase{"OneSelectionOnOneChannel", 100, {onLeft(10, 20)}, false, false, false, {"delete:"}},
        EditCase{"ZeroLengthSelection", 100, {vesk::Range(40, 0)}, false, false, false, {}},
        EditCase{"TwoSelections",
                 100,
                 {vesk::Range(10, 20), vesk::Range(50, 10)},
                 true,
                 false,
                 false,
                 {"paste:", "pasteOverwrite:", "pasteMix:"}},
        EditCase{"Locked", 100, {vesk::Range(10, 20)}, true, true, false, {}},
        EditCase{"Recording", 100, {vesk::Range(10, 20)}, true, false, true, {}},
        EditCase{"LongCommandQueued", 100, {vesk::Range(10, 20)}, true, false, false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryMenu, TitlesNameTheStepUndoAndRedoWouldTake) {
    EmptyClipboard clipboard;
    testsupport::TempDir folder;
    {
        // Nothing done yet: both plain and off.
        OpenWindow fresh(newDocument());
        uip::MenuItemState undo{"performUndo:", "Undo", 0, false}, redo{"performRedo:", "Redo", 0, false};
        EXPECT_FALSE(enabled(fresh.controller(), undo));
        EXPECT_FALSE(enabled(fresh.controller(), redo));
        EXPECT_EQ(undo.title, "Undo");
        EXPECT_EQ(redo.title, "Redo");
        EXPECT_TRUE(fresh.close());
    }
    OpenWindow open(staircaseBundle(folder / "doc.mrv", 100));
    const auto titles = [&] {
        uip::MenuItemState undo{"performUndo:", "?", 0, false}, redo{"performRedo:", "?", 0, false};
        const bool canUndo = enabled(open.controller(), undo), canRedo = enabled(open.controller(), redo);
        return std::map<std::string, std::string>{
            {"undo", undo.title.toStdString() + (canUndo ? "" : " (off)")},
            {"redo", redo.title.toStdString() + (canRedo ? "" : " (off)")}};
    };
    // The Edit menu as the window shows it: each item's title and every key of it, and whether it
    // is on; kept as a picture.
    NRUIWindow* window = open.controller().window();
    QMenu* edit = nullptr;
    for (QAction* action : open.controller().containerView()->menuBar()->actions())
        if (action->text() == "Edit") edit = action->menu();
    ASSERT_NE(edit, nullptr);
    const auto shownEditMenu = [&](const QString& snapshot) {
        // The items are validated for the window that has the keyboard.
        EXPECT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window; }));
        edit->popup(window->mapToGlobal(QPoint(20, 80)));
        QCoreApplication::processEvents();
        std::map<std::string, QString> shown;
        for (QAction* item : edit->actions())
            for (const char* action : {"performUndo:", "performRedo:", "delete:"})
                if (uip::menuItemAction(item) == action)
                    shown[action] = uitest::shownMenuItemText(*item) + (item->isEnabled() ? "" : " (off)");
        uitest::saveSnapshot(edit->grab().toImage(), snapshot);
        edit->hide();
        return shown;
    };
    EXPECT_EQ(shownEditMenu("edit-menu-before-cut"),
              (std::map<std::string, QString>{{"performUndo:", "Undo 'Audio'\tCtrl+Z"},
                                              {"performRedo:", "Redo\tCtrl+Shift+Z, Ctrl+Y (off)"},
                                              {"delete:", "Delete\tBackspace, Del (off)"}}));

    open.project().selectRange(vesk::Range(10, 20));
    uip::firstInChainAnswering(open.controller().window(), "cut:")->tryToPerform("cut:", nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return open.controller().window()->isDocumentEdited(); }));
    EXPECT_EQ(titles(), (std::map<std::string, std::string>{{"undo", "Undo 'Cut'"}, {"redo", "Redo (off)"}}));
    EXPECT_EQ(shownEditMenu("edit-menu-after-cut"),
              (std::map<std::string, QString>{{"performUndo:", "Undo 'Cut'\tCtrl+Z"},
                                              {"performRedo:", "Redo\tCtrl+Shift+Z, Ctrl+Y (off)"},
                                              {"delete:", "Delete\tBackspace, Del (off)"}}));

    uip::firstInChainAnswering(open.controller().window(), "performUndo:")
        ->tryToPerform("performUndo:", nullptr);
    QCoreApplication::processEvents();
    // Before the cut the document held the fixture's own step.
    EXPECT_EQ(titles(),
              (std::map<std::string, std::string>{{"undo", "Undo 'Audio'"}, {"redo", "Redo 'Cut'"}}));
    EXPECT_EQ(shownEditMenu("edit-menu-after-undo"),
              (std::map<std::string, QString>{{"performUndo:", "Undo 'Audio'\tCtrl+Z"},
                                              {"performRedo:", "Redo 'Cut'\tCtrl+Shift+Z, Ctrl+Y"},
                                              {"delete:", "Delete\tBackspace, Del"}}));
    EXPECT_EQ(open.project().document()->lengthInFrames(open.project().activeRevisionID()), 100);
    ScriptedSheets dontSave({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
}

// The waveform's context menu, opened by a right click, shows each item as the menu bar would: the
// menu used to run with its validation held back, so everything was on and most items only beeped.
TEST(EditCommands, TheWaveformsContextMenuOffersOnlyWhatCanRun) {
    EmptyClipboard clipboard;
    testsupport::TempDir folder;
    OpenWindow open(staircaseBundle(folder / "doc.mrv", 100));
    NRUIWindow* window = open.controller().window();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window; }));
    ZBWaveView* view = open.controller().waveEditorViewController()->waveViewController()->waveView();
    ASSERT_NE(view, nullptr);

    // Read while the menu is open, with its Effects submenu opened as a user opens it.
    std::map<QString, bool> items, effects;
    QTimer whileOpen;
    QObject::connect(&whileOpen, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        whileOpen.stop();
        QAction* effectsItem = menu->actions().constLast();
        if (!effectsItem->menu()) {
            menu->close();
            return;
        }
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && !item->menu()) items[uip::menuItemTitle(item)] = item->isEnabled();
        menu->setActiveAction(effectsItem);
        QTest::keyClick(menu, Qt::Key_Right);
        for (QAction* item : effectsItem->menu()->actions())
            if (!item->isSeparator()) effects[item->text()] = item->isEnabled();
        QTest::keyClick(effectsItem->menu(), Qt::Key_Escape);
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    whileOpen.start(10);
    QTest::mouseClick(view, Qt::RightButton, {}, view->rect().center());
    ASSERT_FALSE(items.empty()) << "no context menu opened";

    // A stereo document with nothing selected, nothing to paste and nothing to redo.
    for (const char* off :
         {"Redo", "Cut", "Copy", "Paste", "Paste Overwrite", "Paste Mix 50/50", "Delete", "Crop"})
        EXPECT_FALSE(items.at(off)) << off;
    for (const char* on : {"Undo 'Audio'", "Select All"})
        EXPECT_TRUE(items.at(on)) << on;
    EXPECT_FALSE(effects.at("Convert to Stereo"));
    EXPECT_TRUE(effects.at("Convert to Mono"));
    EXPECT_TRUE(open.close());
}

TEST(EditCommands, CutInOneWindowAndPasteInAnotherMovesTheAudioBetweenDocuments) {
    EmptyClipboard clipboard;
    testsupport::TempDir folder;
    OpenWindow first(staircaseBundle(folder / "first.mrv", 100));
    OpenWindow second(staircaseBundle(folder / "second.mrv", 50));

    first.project().selectRange(vesk::Range(10, 20));
    uip::firstInChainAnswering(first.controller().window(), "cut:")->tryToPerform("cut:", nullptr);
    EXPECT_TRUE(enabled(second.controller(), "paste:")) << "the clipboard serves every window";
    const auto pasted = pasteInto(second, 50, 70);
    ASSERT_EQ(pasted[0].size(), 70u);
    const auto left = samplesOf(*first.project().document(), first.project().activeRevisionID());
    ASSERT_EQ(left[0].size(), 80u);
    for (int64_t channel = 0; channel < 2; ++channel) {
        for (int64_t i = 0; i < 20; ++i)
            EXPECT_EQ(pasted[channel][50 + i], testsupport::stair(10 + i, channel)) << i;
        EXPECT_EQ(pasted[channel][49], testsupport::stair(49, channel));
        EXPECT_EQ(left[channel][10], testsupport::stair(30, channel)) << "the cut closed the gap";
    }
    ScriptedSheets dontSave({AlertThirdButtonReturn, AlertThirdButtonReturn});
    EXPECT_TRUE(first.close());
    EXPECT_TRUE(second.close());
}

namespace {

// Descriptors of this process open on a file or folder at or below path.
int openBelow(const std::string& path) {
    int open = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(path, 0) == 0) ++open;
    }
    return open;
}

} // namespace

// The clipboard kept the closed document, and with it the bundle's files and its edit lock: the
// bundle could not be opened for editing again. A temporary bundle goes with its window, and the
// clip must outlive it too.
TEST(EditCommands, ACopyOutlivesItsClosedWindowWhoseBundleOpensForEditingAtOnce) {
    for (const bool temporary : {false, true}) {
        SCOPED_TRACE(temporary ? "temporary bundle" : "saved bundle");
        EmptyClipboard clipboard;
        testsupport::TempDir folder;
        const std::string bundle = temporary ? vesk::utils::fs::tempFilePathWithFileExtension("mrv").string()
                                             : folder / "source.mrv";
        {
            OpenWindow source(staircaseBundle(bundle, 100));
            source.project().selectRange(vesk::Range(10, 20));
            uip::firstInChainAnswering(source.controller().window(), "copy:")->tryToPerform("copy:", nullptr);
            ASSERT_FALSE(ZBPasteBoardManager::defaultManager().isEmpty());
            ASSERT_TRUE(source.close());
        }
        // The overview's last render lets go of the document on the main queue once it ends, as
        // the event loop would see at once: the clipboard must not hold it beyond.
        EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return openBelow(bundle) == 0; }))
            << "the closed document's files are still open";
        if (temporary) {
            EXPECT_FALSE(std::filesystem::exists(bundle)) << "the temporary bundle stayed";
        } else {
            vesk::WaveDocument reopened;
            auto opened = reopened.initWithDataAtPath(vesk::Path(bundle), false);
            EXPECT_TRUE(opened) << opened.error().description;
        }

        OpenWindow target(staircaseBundle(folder / "target.mrv", 50));
        const auto pasted = pasteInto(target, 50, 70);
        ASSERT_EQ(pasted[0].size(), 70u);
        for (int64_t channel = 0; channel < 2; ++channel)
            for (int64_t i = 0; i < 20; ++i)
                EXPECT_EQ(pasted[channel][50 + i], testsupport::stair(10 + i, channel)) << i;
        ScriptedSheets dontSave({AlertThirdButtonReturn});
        EXPECT_TRUE(target.close());
    }
}
