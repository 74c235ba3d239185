/*
 * Drives the editor window's toolbar through real window controllers and checks which buttons are
 * on, what their tool tips say and what the info label reads. Changes are made on the project or
 * the shared clipboard, and the toolbar learns of many of them only through later events or a
 * tick, so most checks wait on a condition instead of reading the state at once. Recording tests
 * use a virtual sound card, which a test either steps by a fixed number of frames or lets run
 * freely. Tones have 44100 frames to the second, which the label texts rely on.
 */
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/ZBPasteBoardManager.h"
#include "morva/project/tests/VirtualCard.h"
#include "morva/shell/ZBToolbarController.h"
#include "morva/shell/ZBToolbarView.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "platform/ui/Beep.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/support/SelectionManager.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <future>
#include <sstream>

using namespace shelltest;
using vesk::Range;

namespace {

// Keeps the windows a test opens and closes them without saving. The clipboard is shared by the
// whole process, so it is replaced before and after each test; a clip left behind would turn Paste
// on in the next one.
class EditToolbar : public ::testing::Test {
protected:
    void SetUp() override {
        ZBPasteBoardManager::defaultManager().setStore(std::make_unique<ZBInMemoryPasteBoardStore>());
    }
    // Tests that loop over cases also call this at the end of each pass. It must therefore leave
    // the fixture ready for another open(), and the framework's own call afterwards finds no
    // windows and merely replaces the clipboard again.
    void TearDown() override {
        // One answer is queued per window, enough even if each of them asks about unsaved changes.
        // The object has to live until the last window is closed.
        ScriptedSheets dontSave(std::deque<int>(windows.size(), AlertThirdButtonReturn));
        for (auto& window : windows) {
            window->window()->close();
            // Lets events posted by close() run while the controller is still held by the list.
            QCoreApplication::processEvents();
        }
        windows.clear();
        ZBPasteBoardManager::defaultManager().setStore(std::make_unique<ZBInMemoryPasteBoardStore>());
    }
    // The reference stays valid when further windows are opened, because the list holds pointers
    // and not the controllers themselves. It must not be used after TearDown(), which drops them.
    ZBWaveEditorWindowController& open(int64_t frames, int32_t channels = 2) {
        windows.push_back(ZBWaveEditorWindowController::create(documentWithTone(frames, channels), {}));
        windows.back()->showWindow();
        QCoreApplication::processEvents();
        return *windows.back();
    }
    static ZBToolbarView& bar(ZBWaveEditorWindowController& window) {
        return *window.toolbarController()->toolbarView();
    }
    // The enabled command buttons, left to right, without the history's two.
    static std::string enabledButtons(ZBWaveEditorWindowController& window) {
        std::ostringstream names;
        // The names are matched to commandButtons() by position, so a button added or moved there
        // needs the same change here.
        const char* short_[] = {"cut",  "copy",    "paste",  "undo",    "redo",    "crop", "amp",
                                "norm", "silence", "fadein", "fadeout", "reverse", "swap"};
        const auto buttons = bar(window).commandButtons();
        // Positions 3 and 4 are undo and redo. Each name is followed by a space, so expected texts
        // end in one too, and a bar with everything off gives an empty string.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (i != 3 && i != 4 && buttons[i]->isEnabled()) names << short_[i] << ' ';
        return names.str();
    }
    static QString label(ZBWaveEditorWindowController& window) { return bar(window).infoLabel()->title(); }
    // Waits for the project's selection notice to reach the toolbar.
    static void select(ZBWaveEditorWindowController& window, std::vector<vesk::Selection> selections) {
        // Has to be read before the selections are replaced. Only the step from nothing selected
        // to something selected turns the scroll button on, and that is then awaited as a second
        // sign that the notice arrived.
        const bool wasEmpty = window.project()->allSelections().empty() && !selections.empty();
        window.project()->setSelections(std::move(selections));
        ASSERT_TRUE(processEventsUntil([&] {
            return window.toolbarController()->isAnythingSelected() ==
                       !window.project()->allSelections().empty() &&
                   (!wasEmpty || bar(window).scrollToVisibleButton()->isEnabled());
        }));
        QCoreApplication::processEvents();
    }

    // Owns the controllers for as long as a test uses the references open() returned.
    std::vector<std::shared_ptr<ZBWaveEditorWindowController>> windows;
};

} // namespace

// Cut, copy and crop appear only in rows whose selection has a length and covers all channels.
// Selecting channel 0 of a stereo document also takes swap away, while a mono document keeps it.
// The tool tips go by whether a selection exists, not by its length: the zero-length row already
// reads "Amplify Selection".
TEST_F(EditToolbar, EnablingFollowsLengthSelectionsChannelsAndClipboard) {
    const struct {
        const char* name;
        int64_t frames;
        int32_t channels;
        std::vector<vesk::Selection> selections;
        bool clipboardHoldsAudio;
        std::string enabled;
        QString processTip, swapTip;
    } cases[] = {
        {"empty document", 0, 2, {}, false, "", "Amplify Document", "Swap Channels In Document"},
        {"empty document, audio on the clipboard",
         0,
         2,
         {},
         true,
         "paste ",
         "Amplify Document",
         "Swap Channels In Document"},
        {"stereo without selection",
         44100,
         2,
         {},
         false,
         "amp norm silence fadein fadeout reverse swap ",
         "Amplify Document",
         "Swap Channels In Document"},
        {"stereo, all channels selected",
         44100,
         2,
         {{Range(100, 1000)}},
         true,
         "cut copy paste crop amp norm silence fadein fadeout reverse swap ",
         "Amplify Selection",
         "Swap Channels In Selection"},
        {"stereo, one channel selected",
         44100,
         2,
         {{Range(100, 1000, {0})}},
         false,
         "amp norm silence fadein fadeout reverse ",
         "Amplify Selection",
         "Swap Channels In Selection"},
        {"stereo, a zero-length selection: no audio to cut, copy or crop",
         44100,
         2,
         {{Range(100, 0)}},
         true,
         "paste amp norm silence fadein fadeout reverse swap ",
         "Amplify Selection",
         "Swap Channels In Selection"},
        {"mono without selection",
         44100,
         1,
         {},
         false,
         "amp norm silence fadein fadeout reverse swap ",
         "Amplify Document",
         "Swap Channels In Document"},
        {"mono, all selected",
         44100,
         1,
         {{Range(0, 44100)}},
         false,
         "cut copy crop amp norm silence fadein fadeout reverse swap ",
         "Amplify Selection",
         "Swap Channels In Selection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZBPasteBoardManager::defaultManager().setStore(std::make_unique<ZBInMemoryPasteBoardStore>());
        ZBWaveEditorWindowController& window = open(c.frames, c.channels);
        // The clipboard is filled after the window has opened, so the bar has to follow the change
        // and not just read the clipboard when it is built. In the row without a selection no
        // events are processed before the check.
        if (c.clipboardHoldsAudio)
            ZBPasteBoardManager::defaultManager().setCopyInfo({documentWithTone(100), {}, Range(0, 100)});
        if (!c.selections.empty()) select(window, c.selections);
        EXPECT_EQ(enabledButtons(window), c.enabled);
        EXPECT_EQ(bar(window).amplifyButton()->toolTip(), c.processTip);
        EXPECT_EQ(bar(window).swapChannelsButton()->toolTip(), c.swapTip);
        EXPECT_EQ(bar(window).scrollToVisibleButton()->isEnabled(), !c.selections.empty());
        EXPECT_DOUBLE_EQ(bar(window).scrollToVisibleButton()->alphaValue(), c.selections.empty() ? 0.6 : 0.7);
        // Closes this case's window, so that the next case starts with none open.
        TearDown();
    }
}

TEST_F(EditToolbar, TheFixedToolTipsAndTheSilenceTexts) {
    ZBWaveEditorWindowController& window = open(44100);
    // Nothing is selected yet, so the processing buttons speak of the document; after the select()
    // below they speak of the selection.
    const std::pair<NRUIButton*, const char*> tips[] = {{bar(window).cutButton(), "Cut"},
                                                        {bar(window).cpyButton(), "Copy"},
                                                        {bar(window).pasteButton(), "Paste"},
                                                        {bar(window).undoButton(), "Undo"},
                                                        {bar(window).redoButton(), "Redo"},
                                                        {bar(window).cropButton(), "Crop"},
                                                        {bar(window).silenceButton(), "Seilence Document"},
                                                        {bar(window).fadeOutButton(), "Fade Out Document"}};
    for (const auto& [button, tip] : tips)
        EXPECT_EQ(button->toolTip(), tip);
    select(window, {{Range(0, 10)}});
    EXPECT_EQ(bar(window).silenceButton()->toolTip(), "Seilence Selection");
    EXPECT_EQ(bar(window).normalizeButton()->toolTip(), "Normalize Selection");
}

TEST_F(EditToolbar, UndoAndRedoFollowTheActiveRevisionsHistory) {
    ZBWaveEditorWindowController& window = open(44100);
    auto project = window.project();
    EXPECT_FALSE(bar(window).redoButton()->isEnabled());
    // Dropping a marker is an undoable step that needs neither a selection nor the clipboard.
    project->moveCursorToPosition(100);
    project->dropMarker();
    ASSERT_TRUE(processEventsUntil([&] { return bar(window).undoButton()->isEnabled(); }));
    EXPECT_FALSE(bar(window).redoButton()->isEnabled());
    // The one step moves from the undo side to the redo side, and the redo below moves it back,
    // which leaves nothing to redo.
    project->undo();
    ASSERT_TRUE(processEventsUntil([&] { return bar(window).redoButton()->isEnabled(); }));
    project->redo();
    ASSERT_TRUE(processEventsUntil([&] { return !bar(window).redoButton()->isEnabled(); }));
    EXPECT_TRUE(bar(window).undoButton()->isEnabled());
}

TEST_F(EditToolbar, TheLabelShowsTheSelectionOnlyWhenItChangedAndTheLengthAgainAfterDeselecting) {
    ZBWaveEditorWindowController& window = open(4 * 44100);
    EXPECT_EQ(label(window), "Length: 00:00:04.000");

    // A range is given as begin and length: it begins at frame 88200, or 2 s, and runs for 44100
    // frames, or 1 s, so it ends at 3 s.
    select(window, {{Range(2 * 44100, 44100)}});
    EXPECT_EQ(label(window), "Selection: 00:00:01.000 [00:00:02.000 - 00:00:03.000]");

    // The same selection does not rewrite the label.
    bar(window).infoLabel()->setTitle(QStringLiteral("unchanged"));
    // The placeholder text would be overwritten if this tick set the label again, so finding it
    // untouched proves that the tick left the label alone.
    window.toolbarController()->tick();
    EXPECT_EQ(label(window), "unchanged");

    // While a selection is dragged every tick shows it; the release keeps it.
    auto project = window.project();
    // The proposal takes precedence over the selection from 2 s to 3 s that is still set. Its
    // 22050 frames are half a second, hence 1.0 to 1.5 s.
    project->setProposedSelection({Range(44100, 22050)});
    window.toolbarController()->tick();
    EXPECT_EQ(label(window), "Selection: 00:00:00.500 [00:00:01.000 - 00:00:01.500]");
    // Standing still, the drag lays nothing out again.
    bar(window).infoLabel()->setTitle(QStringLiteral("unchanged"));
    window.toolbarController()->tick();
    EXPECT_EQ(label(window), "unchanged");
    project->setProposedSelection({Range(44100, 44100)});
    window.toolbarController()->tick();
    EXPECT_EQ(label(window), "Selection: 00:00:01.000 [00:00:01.000 - 00:00:02.000]");
    // The released selection equals the last proposal, so the text must stay the same when the
    // label passes from one to the other.
    project->setSelections({{Range(44100, 44100)}});
    project->notifyListenersAboutChangedSelections();
    window.toolbarController()->tick();
    EXPECT_EQ(label(window), "Selection: 00:00:01.000 [00:00:01.000 - 00:00:02.000]");

    // The length did not change, yet deselecting shows it again.
    window.project()->deselectAll();
    ASSERT_TRUE(processEventsUntil([&] { return label(window) == "Length: 00:00:04.000"; }));
}

TEST_F(EditToolbar, AnEmptiedDocumentShowsItsEmptyLengthNotTheLastSelection) {
    ZBWaveEditorWindowController& window = open(44100);
    // The range covers all 44100 frames, so the cut below leaves a document of length zero.
    select(window, {{Range(0, 44100)}});
    EXPECT_EQ(label(window), "Selection: 00:00:01.000 [00:00:00.000 - 00:00:01.000]");
    window.project()->cut();
    ASSERT_TRUE(processEventsUntil([&] { return label(window) == "Length: 00:00:00.000"; }));

    // Undo brings the selection back; redo empties the document again.
    window.project()->undo();
    ASSERT_TRUE(processEventsUntil(
        [&] { return label(window) == "Selection: 00:00:01.000 [00:00:00.000 - 00:00:01.000]"; }));
    window.project()->redo();
    ASSERT_TRUE(processEventsUntil([&] { return label(window) == "Length: 00:00:00.000"; }));
}

TEST_F(EditToolbar, CopyingInOneWindowEnablesPasteInEveryWindow) {
    ZBWaveEditorWindowController& source = open(44100);
    ZBWaveEditorWindowController& other = open(44100);
    EXPECT_FALSE(bar(source).pasteButton()->isEnabled());
    EXPECT_FALSE(bar(other).pasteButton()->isEnabled());

    // Only the source window gets a selection. Paste in the other window can then come on through
    // the shared clipboard alone.
    select(source, {{Range(0, 4410)}});
    source.project()->copy();
    // No events are processed after copy(), so both bars must have followed the clipboard by the
    // time it returns.
    EXPECT_TRUE(bar(source).pasteButton()->isEnabled());
    EXPECT_TRUE(bar(other).pasteButton()->isEnabled());
}

TEST_F(EditToolbar, ARecordingEndedByStopOrByPauseLeavesTheTakeSelected) {
    morva::test::VirtualCard card;
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stop" : "pause");
        ZBWaveEditorWindowController& window = open(44100);
        auto project = window.project();
        project->moveCursorToPosition(22050);
        project->record();
        // The card is stepped only once the transport reports recording, so that the frames belong
        // to the take.
        ASSERT_TRUE(processEventsUntil(
            [&] { return window.waveDocument()->transportState() == vesk::TransportState::Recording; }));
        // 4410 frames are 0.1 s. Recorded from the cursor at frame 22050, or 0.5 s, they give the
        // expected selection from 0.5 to 0.6 s.
        card.backend->step(4410);
        // The command goes to the responder in the window's chain that answers it, so the test
        // covers that route as well as the project's own stop.
        uip::firstInChainAnswering(window.window(), byStop ? "stopX:" : "pause:")
            ->tryToPerform(byStop ? "stopX:" : "pause:", nullptr);
        ASSERT_TRUE(processEventsUntil([&] { return bar(window).amplifyButton()->isEnabled(); }));
        ASSERT_TRUE(processEventsUntil([&] {
            return label(window) == "Selection: 00:00:00.100 [00:00:00.500 - 00:00:00.600]";
        })) << label(window).toStdString();
        // The label shows milliseconds only; this pins the take to the exact frames.
        EXPECT_EQ(project->allSelections(), (std::vector<vesk::Selection>{{Range(22050, 4410)}}));
        TearDown();
    }
}

TEST_F(EditToolbar, ARecordingLocksTheToolbarAndTheLabelCountsTheLengthUp) {
    morva::test::VirtualCard card;
    card.runFreely();
    ZBWaveEditorWindowController& window = open(0);
    window.project()->record();
    ASSERT_TRUE(processEventsUntil(
        [&] { return window.waveDocument()->transportState() == vesk::TransportState::Recording; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(enabledButtons(window), "");
    EXPECT_FALSE(bar(window).scrollToVisibleButton()->isEnabled());

    // The card runs on its own, so the length may already be past zero here. The first reading is
    // therefore kept for comparison, not checked against a fixed time.
    const QString first = label(window);
    EXPECT_TRUE(first.startsWith("Length: "));
    // The tick is called by hand within the wait, so each attempt refreshes the label after more
    // frames may have arrived.
    ASSERT_TRUE(processEventsUntil([&] {
        window.toolbarController()->tick();
        return label(window) != first && label(window).startsWith("Length: ");
    }));
    // An unlock while recording leaves the toolbar locked.
    window.toolbarController()->unlockUserInterface();
    EXPECT_EQ(enabledButtons(window), "");

    window.project()->stopTransport();
    // The document began empty, and an empty document keeps amplify off. The button coming on thus
    // shows both that the lock has ended and that the take left audio behind.
    ASSERT_TRUE(processEventsUntil([&] { return bar(window).amplifyButton()->isEnabled(); }));
}

// The bar asks the project's one rule for document commands. A click that comes before the bar
// has heard of the change (the recording or the queued command is only a call old) is refused
// where the command would run; afterwards every command button is off.
TEST_F(EditToolbar, DuringARecordingOrAQueuedLongCommandEveryCommandIsRefusedAndItsButtonOff) {
    morva::test::VirtualCard card;
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "a queued long command");
        ZBWaveEditorWindowController& window = open(44100);
        auto project = window.project();
        // The clip, the marker and the selection together turn on every command but redo. A button
        // found off later is then off because of the recording or the queued command.
        ZBPasteBoardManager::defaultManager().setCopyInfo({documentWithTone(100), {}, Range(0, 100)});
        project->moveCursorToPosition(100);
        project->dropMarker();
        select(window, {{Range(0, 4410)}});
        ASSERT_TRUE(processEventsUntil([&] { return bar(window).undoButton()->isEnabled(); }));
        ASSERT_EQ(enabledButtons(window),
                  "cut copy paste crop amp norm silence fadein fadeout reverse swap ");
        window.window()->activateWindow();
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window.window(); }));

        // Holds the queued command in its wait until set_value() below. Should an assertion leave
        // the test early, destroying the promise ends the wait too. The future is shared so that
        // the lambda holding it can be copied.
        std::promise<void> release;
        if (recording)
            project->record();
        else
            project->enqueueLongCommand([held = release.get_future().share()](MorvaProject::RevisionID) {
                held.wait();
                return std::function<void()>();
            });
        // Read after the recording or command has been started, so a later difference could only
        // come from a click that was carried out. The beep count is a running total, hence the
        // comparison by difference.
        const auto revision = project->activeRevisionID();
        const int64_t refusals = uip::beepCount();
        // One button each for the history, the processing and the clipboard commands. No events
        // run between the start above and these clicks, so the bar still has its buttons on. The
        // casts give the list a single element type.
        for (NRUIButton* button : {static_cast<NRUIButton*>(bar(window).undoButton()),
                                   static_cast<NRUIButton*>(bar(window).reverseButton()),
                                   static_cast<NRUIButton*>(bar(window).cutButton())})
            button->performClick();
        // Each click must be refused with one beep; if a command ran silently, the count would
        // stay short and the wait would fail.
        ASSERT_TRUE(processEventsUntil([&] { return uip::beepCount() == refusals + 3; }));
        ASSERT_TRUE(processEventsUntil([&] {
            return enabledButtons(window).empty() && !bar(window).undoButton()->isEnabled() &&
                   !bar(window).redoButton()->isEnabled();
        })) << enabledButtons(window);
        EXPECT_EQ(project->activeRevisionID(), revision);

        // The recording or the held command has to end before the window is closed, and the bar
        // must then come back by itself.
        if (recording)
            window.project()->stopTransport();
        else
            release.set_value();
        ASSERT_TRUE(processEventsUntil([&] {
            return bar(window).undoButton()->isEnabled() && bar(window).amplifyButton()->isEnabled();
        }));
        TearDown();
    }
}
