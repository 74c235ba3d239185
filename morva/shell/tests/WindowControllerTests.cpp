/*
 * Drives a wave editor window from opening to closing and checks what becomes of its document, its
 * bundle on disk, its layout and its menus. The tests open the window through `OpenWindow`, change
 * it with calls such as `edit()` or `dropMarker()`, and read the outcome from the delegate's
 * counters, the file system or the widgets themselves. `close()` can stop at a question, so a
 * `ScriptedSheets` holding the answers is usually set up just before it; two tests use their own
 * sheet runner or a timer on the real message box instead. A window that refused to close is
 * closed again with "Don't Save" before its test ends.
 */
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/Windows/QVTitlebarContainer.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBLCDView.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/ZBWaveEditorWindowControllerDelegate.h"
#include "morva/shell/ZBWaveEditorWindowTitleBarView.h"
#include "morva/shell/tests/EditorWindowFixture.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/storage/AudioClip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

using namespace shelltest;

TEST(EditorWindow, NewDocumentIsTitledUntitledAndItsBundleGoesWithTheWindow) {
    OpenWindow open(newDocument());
    // Copied out now, because the path is still needed after the close, when the controller can no
    // longer be asked.
    const std::string bundle = open.controller().project()->documentPath().string();
    EXPECT_EQ(open.controller().window()->title(), "Morva - Untitled");
    // Qt replaces "[*]" in a window title with the edited mark, or with nothing while the window
    // is unmodified, so the raw title holds it although the document is unedited.
    EXPECT_EQ(open.controller().window()->windowTitle(), "Morva - Untitled[*]");
    EXPECT_EQ(open.controller().currentlyEditedFile().toStdString(), bundle);
    EXPECT_FALSE(open.controller().window()->isDocumentEdited());
    // Without this the check for a missing bundle at the end would also pass for a bundle that
    // never existed.
    ASSERT_TRUE(std::filesystem::exists(bundle));

    ScriptedSheets sheets;
    EXPECT_TRUE(open.close());
    EXPECT_TRUE(sheets.requests().empty()); // nothing to lose, nothing asked
    EXPECT_EQ(open.delegate->willClose, 2);
    EXPECT_EQ(open.delegate->didClose, 1);
    EXPECT_FALSE(std::filesystem::exists(bundle));
}

// A closed window's temporary bundle goes on another thread, its sample files not cut before:
// the window's thread is free at once, however long the document.
TEST(EditorWindow, AClosedWindowsTemporaryBundleGoesOnAnotherThreadUncut) {
    auto document = newDocument();
    const std::string bundle = document->path().string();
    // Samples go in under a clip revision, not a document revision, so the clip revision that
    // belongs to the initial document revision is looked up first.
    const auto clipRevision =
        document->audioClipRevisionIDByDocumentRevisionID(document->initialDocumentRevisionID());
    // Two channels of 1000 frames each; the call returns the number of frames taken, and a short
    // insert would spoil the byte count checked below.
    ASSERT_EQ(document->audioClip()->insertSamples(clipRevision, 0,
                                                   vesk::SampleChunk(2, std::vector<float>(1000, 0.25f))),
              1000);
    // Adds up the sample files anywhere under the bundle, so a file emptied before its removal
    // shows as missing bytes even while the file itself still exists.
    const auto sampleBytes = [&] {
        std::uintmax_t bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle))
            if (entry.path().filename() == "samples.float32") bytes += entry.file_size();
        return bytes;
    };
    // `removing` tells the test which thread does the removal, and `gate` holds that thread until
    // the test has looked at the bundle.
    std::promise<std::thread::id> removing;
    std::promise<void> gate;
    // `share()` gives a future that can be copied, so the lambda holding it can be copied too.
    setTemporaryBundleRemovalHookForTesting([&, opened = gate.get_future().share()] {
        // A promise takes one value only, so the hook has to run for a single removal while it is
        // set.
        removing.set_value(std::this_thread::get_id());
        opened.wait();
    });

    OpenWindow open(std::move(document));
    QPointer<NRUIWindow> window = open.controller().window();
    window->close();
    QCoreApplication::processEvents();
    // Lets go of what the delegate kept at the close; the controller must end with it, which the
    // delegate's null pointer shows.
    open.delegate->released.reset();
    EXPECT_EQ(open.delegate->controller, nullptr) << "the window stayed";
    EXPECT_TRUE(std::filesystem::exists(bundle)) << "removed by the window's thread";
    // 2 channels × 1000 frames × 4 bytes make 8000 bytes, the full length, while the removal is
    // held at the gate.
    EXPECT_EQ(sampleBytes(), 2u * 1000u * sizeof(float)) << "the samples were cut before the removal";
    auto removedOn = removing.get_future();
    // The result is kept rather than asserted here, so that the gate opens first whichever way the
    // wait ended.
    const bool removed = removedOn.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    gate.set_value();
    ASSERT_TRUE(removed);
    EXPECT_NE(removedOn.get(), std::this_thread::get_id());
    // The hook reports the start of a removal, not its end, so the bundle may be looked for only
    // after this wait.
    EXPECT_TRUE(waitForTemporaryBundleRemovals(std::chrono::minutes(1)));
    EXPECT_FALSE(std::filesystem::exists(bundle));
    setTemporaryBundleRemovalHookForTesting({});
}

// The close question and what each answer does.
struct CloseCase {
    const char* name;
    bool edited;
    bool locked;
    // Given to `ScriptedSheets` as the answers for the first close; empty where no question may
    // come.
    std::deque<int> answers;
    // Also decides the temporary bundle: it goes with a window that closes and stays with one that
    // does not.
    bool closes;
    size_t questions;
    // How often the delegate must have heard of a cancelled close after the first attempt.
    int cancelled;
};

class EditorWindowClose : public ::testing::TestWithParam<CloseCase> {};

// Runs one row of the table: edit and lock as told, try to close, then compare the result, the
// questions asked, the delegate's count and the bundle on disk.
TEST_P(EditorWindowClose, AnswersTheCloseQuestion) {
    const CloseCase& c = GetParam();
    OpenWindow open(newDocument());
    const std::string bundle = open.controller().project()->documentPath().string();
    if (c.edited) open.edit();
    EXPECT_EQ(open.controller().window()->isDocumentEdited(), c.edited);
    // Locked after the edit and before the close, so that the lock alone can refuse, without a
    // question.
    if (c.locked) open.controller().lockUserInterface();

    ScriptedSheets sheets(c.answers);
    // "Save" in an untitled window asks for a destination first; here the user cancels.
    ScriptedFileDialogs dialogs;
    EXPECT_EQ(open.close(), c.closes);
    // Asserted, since the checks below read the first request.
    ASSERT_EQ(sheets.requests().size(), c.questions);
    // Only the first question's text and buttons are compared; their order gives the answers their
    // meaning, the third button being "Don't Save".
    if (c.questions) {
        EXPECT_EQ(sheets.requests()[0].message, "Do you want to save the changes you made to this document?");
        EXPECT_EQ(sheets.requests()[0].buttons, (QStringList{"Save", "Cancel", "Don't Save"}));
    }
    EXPECT_EQ(open.delegate->cancelled, c.cancelled);
    EXPECT_EQ(std::filesystem::exists(bundle), !c.closes);
    // A window that stayed is closed for good. The unlock comes first, because a locked window
    // refuses every close in the table; "LockedUnchanged" then closes without needing the scripted
    // answer.
    if (!c.closes) {
        open.controller().unlockUserInterface();
        ScriptedSheets dontSave({AlertThirdButtonReturn});
        EXPECT_TRUE(open.close());
    }
}

// "Save" ends like "Cancel": the first button leads to a file dialog that is cancelled, so the
// window stays and the delegate hears of one cancel. "SheetEndedOtherwise" also keeps the window,
// but with no cancel reported. Each row's name becomes part of its test's name, so names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Answers, EditorWindowClose,
    ::testing::Values(CloseCase{"Unchanged", false, false, {}, true, 0, 0},
                      CloseCase{"Save", true, false, {AlertFirstButtonReturn}, false, 1, 1},
                      CloseCase{"Cancel", true, false, {AlertSecondButtonReturn}, false, 1, 1},
                      CloseCase{"DontSave", true, false, {AlertThirdButtonReturn}, true, 1, 0},
                      CloseCase{"SheetEndedOtherwise", true, false, {AlertNoButtonReturn}, false, 1, 0},
                      // A save or import is writing: no question, the window stays, a quit stops.
                      CloseCase{"Locked", true, true, {}, false, 0, 1},
                      CloseCase{"LockedUnchanged", false, true, {}, false, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The window here stands for the user's own bundle, passed as its file. Discarding the edit must
// drop the change alone, where closing an untitled window removes the bundle as well.
TEST(EditorWindow, NativeBundleIsNeverDeletedEditedOrNot) {
    testsupport::TempDir folder;
    const std::string bundle = folder / "kept.mrv";
    writeBundle(bundle);
    auto document = std::make_shared<vesk::WaveDocument>();
    ASSERT_TRUE(document->initWithDataAtPath(vesk::Path(bundle), false));
    OpenWindow open(document, vesk::Path(bundle));
    EXPECT_EQ(open.controller().window()->title(), "Morva - kept.mrv");
    open.edit();
    ScriptedSheets sheets({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
    EXPECT_TRUE(std::filesystem::exists(bundle));
}

// No file is passed with the document, so the window is opened like an untitled one and only the
// bundle's place differs. The place must decide over the name, or a user's file could be deleted
// for what it is called.
TEST(EditorWindow, BundleOutsideTheScratchFolderIsKeptEvenWhenNamedLikeATemporaryOne) {
    testsupport::TempDir folder;
    const std::string bundle = folder / "veskT_8tempABCDEF.mrv";
    OpenWindow open(newDocument(bundle));
    EXPECT_TRUE(open.close());
    EXPECT_TRUE(std::filesystem::exists(bundle));
}

namespace {

// A window standing for a 16-bit WAVE file, as opening one from outside makes it.
struct ForeignFileWindow {
    // Declared first because `wave` is built from it; members are destroyed in reverse order, so
    // the window is gone before its folder.
    testsupport::TempDir folder;
    std::string wave = folder / "tone.wav";
    // Optional because the window may be made only after the constructor has written the file it
    // opens.
    std::optional<OpenWindow> open;

    ForeignFileWindow() {
        writeWave(wave);
        open.emplace(newDocument(), vesk::Path(wave));
    }
    ZBWaveEditorWindowController& controller() const { return open->controller(); }
    // The file is read in and the bundle saved at it, the last of the opening's long commands, and
    // that command's end has unlocked the window.
    bool imported() const {
        // Both conditions are needed: the changes count as saved before the last command has
        // ended, and until it has, the project takes no further commands.
        return processEventsUntil([&] {
            return !controller().hasUnsavedChanges() && controller().project()->acceptsDocumentCommands();
        });
    }
};

} // namespace

TEST(EditorWindow, ForeignFileCountsAsChangedUntilItsImportHasFinished) {
    ForeignFileWindow window;
    auto& controller = window.controller();
    // Asked before `imported()` processes events, while the sound is not yet fully in the bundle.
    EXPECT_TRUE(controller.hasUnsavedChanges()); // the import runs on
    EXPECT_EQ(controller.window()->title(), "Morva - tone.wav");
    EXPECT_FALSE(controller.project()->sourceHoldsFloatSamples); // 16-bit samples
    ASSERT_TRUE(window.imported());
    EXPECT_GT(controller.project()->document()->lengthInFrames(controller.project()->activeRevisionID()), 0);
    // The window stands for the WAVE file, but its project works in a bundle of its own, which
    // must go at the close.
    const std::string bundle = controller.project()->documentPath().string();
    EXPECT_TRUE(window.open->close()); // the file holds what the window shows
    EXPECT_FALSE(std::filesystem::exists(bundle));
}

// For a window on a sound file, "saved" means saved in that file: a bundle written after the edit
// still leaves the question to be asked.
TEST(EditorWindow, ForeignFileEditedAfterItsImportAsksBeforeClosing) {
    ForeignFileWindow window;
    auto& controller = window.controller();
    ASSERT_TRUE(window.imported());
    window.open->edit();
    // The bundle alone being saved does not put the edit into the sound file.
    ASSERT_TRUE(controller.project()->saveBundle(controller.project()->activeRevisionID()));
    EXPECT_TRUE(controller.hasUnsavedChanges());
    // Cancel for the first close and "Don't Save" for the second. Two requests in total show that
    // a cancelled close asks afresh the next time.
    ScriptedSheets sheets({AlertSecondButtonReturn, AlertThirdButtonReturn});
    EXPECT_FALSE(window.open->close());
    EXPECT_TRUE(window.open->close());
    EXPECT_EQ(sheets.requests().size(), 2u);
}

// Two orders are checked: commands travel the responder chain from the last placed to the first,
// while lock, colour scheme and destroy reach the sub-controllers in the order they were placed.
TEST(EditorWindow, SubcontrollersFillTheirAnchorsAndAnswerCommandsLastPlacedFirst) {
    OpenWindow open(newDocument());
    auto& controller = open.controller();
    std::vector<std::string> log;
    auto first = std::make_shared<FakeSubcontroller>("first", log);
    auto second = std::make_shared<FakeSubcontroller>("second", log);
    auto* content = controller.containerView();
    controller.addViewControllerToAnchorView(first, content->anchorViewForTransportView());
    controller.addViewControllerToAnchorView(second, content->anchorViewForWaveEditor());

    EXPECT_EQ(first->view()->parentWidget(), content->anchorViewForTransportView());
    EXPECT_EQ(first->view()->size(), content->anchorViewForTransportView()->size());
    EXPECT_EQ(second->view()->size(), content->anchorViewForWaveEditor()->size());

    // Window, window controller, the sub-controllers in reverse order of placement.
    EXPECT_EQ(controller.window()->nextResponder(), &controller);
    EXPECT_EQ(controller.nextResponder(), second.get());
    EXPECT_EQ(second->nextResponder(), first.get());
    // The search starts at the window and stops at the first responder that answers, so `second`
    // hides `first`.
    EXPECT_EQ(uip::firstInChainAnswering(controller.window(), "cut:"), second.get());

    controller.lockUserInterface();
    EXPECT_TRUE(controller.project()->userInterfaceLocked);
    // Switched between lock and unlock, so the log also shows that a locked window still passes
    // the scheme on.
    controller.switchColorScheme("HIOCTANE");
    controller.unlockUserInterface();
    EXPECT_FALSE(controller.project()->userInterfaceLocked);
    EXPECT_EQ(log, (std::vector<std::string>{"first: lock", "second: lock", "first: scheme HIOCTANE",
                                             "second: scheme HIOCTANE", "first: unlock", "second: unlock"}));
    log.clear();
    // Closed here while `log` still exists: it is declared after `open` and so destroyed before
    // it, and the sub-controllers write their "destroy" into it.
    EXPECT_TRUE(open.close());
    EXPECT_EQ(log, (std::vector<std::string>{"first: destroy", "second: destroy"}));
}

TEST(EditorWindow, AnchorsKeepTheirEdgesWhenTheWindowIsResized) {
    OpenWindow open(newDocument());
    auto& controller = open.controller();
    auto* titleBar = controller.titleBarView();
    auto* content = controller.containerView();
    // One size wider than the first and one narrower, so that anchors have to move both ways.
    for (const QSize size : {QSize(980, 618), QSize(1200, 700), QSize(760, 420)}) {
        controller.window()->resize(size);
        QCoreApplication::processEvents();
        // Held as `QRectF`, whose `right()` is left plus width; with `QRect` it would be one less
        // and the exact comparisons below would fail.
        const QRectF bar = titleBar->bounds();
        const QRectF lcd = titleBar->lcdAnchorView()->frame();
        const QRectF device = titleBar->deviceButtonAnchorView()->frame();
        // A tolerance of one pixel, since a centred view can fall half a pixel off when the widths
        // differ by an odd number.
        EXPECT_NEAR(lcd.center().x(), bar.width() / 2, 1) << size.width();
        EXPECT_EQ(lcd.top() + lcd.height(), bar.height());
        EXPECT_EQ(lcd.width(), ZBWaveEditorWindowTitleBarView::kLCDAnchorWidth);
        EXPECT_EQ(device.right(), bar.width());
        EXPECT_NEAR(device.center().y(), bar.height() / 2, 1);

        const QRectF inside = content->bounds();
        const QRectF transport = content->anchorViewForTransportView()->frame();
        EXPECT_NEAR(transport.center().x(), inside.width() / 2, 1) << size.width();
        EXPECT_EQ(transport.top(), 0);
        EXPECT_EQ(transport.width(), ZBWaveEditorContentView::kTransportWidth);
        const QRectF left = content->anchorViewForVUMeterLeft()->frame();
        const QRectF right = content->anchorViewForVUMeterRigh()->frame();
        EXPECT_EQ(left.left(), ZBWaveEditorContentView::kMeterMargin);
        EXPECT_EQ(right.right(), inside.width() - ZBWaveEditorContentView::kMeterMargin);
        // The meters may touch the transport but not overlap it, at the narrowest size too.
        EXPECT_LE(left.right(), transport.left());
        EXPECT_GE(right.left(), transport.right());
        // The wave editor takes the full width and whatever height is left between transport and
        // toolbar: with a transport 50 high and a toolbar starting at 400 it would run from 50 to
        // 400, so 350 high.
        EXPECT_EQ(content->anchorViewForWaveEditor()->frame(),
                  QRectF(0, ZBWaveEditorContentView::kTransportHeight, inside.width(),
                         content->anchorViewForToolbar()->frame().top() -
                             ZBWaveEditorContentView::kTransportHeight));
        // The menu bar takes its height from the same content view, so toolbar and menu bar
        // together must end exactly at its lower edge.
        EXPECT_EQ(content->anchorViewForToolbar()->frame().bottom() + content->menuBar()->height(),
                  inside.height());
    }
    // A placed view fills its anchor at every size.
    std::vector<std::string> log;
    auto placed = std::make_shared<FakeSubcontroller>("placed", log);
    controller.addViewControllerToAnchorView(placed, content->anchorViewForWaveEditor());
    // Resized after the placing, to show that the view follows its anchor and was not merely sized
    // once.
    controller.window()->resize(1100, 650);
    QCoreApplication::processEvents();
    EXPECT_EQ(placed->view()->size(), content->anchorViewForWaveEditor()->size());
    // A second move into the title bar makes no second pair of anchors.
    const auto anchors = [&] {
        // Counts anchors at any depth below the title bar; the two expected are those of the LCD
        // and the device button.
        int count = 0;
        for (auto* child : titleBar->findChildren<QWidget*>())
            count += dynamic_cast<ZBAnchorView*>(child) != nullptr;
        return count;
    };
    EXPECT_EQ(anchors(), 2);
    // Between these two lines the title bar has no parent and so no owner; putting it back at once
    // returns it to the window's container.
    titleBar->setParent(nullptr);
    titleBar->setParent(controller.window()->titleBarContainer());
    QCoreApplication::processEvents();
    EXPECT_EQ(anchors(), 2);
    EXPECT_TRUE(open.close());
}

TEST(EditorWindow, EmptyWindowSnapshot) {
    OpenWindow open(newDocument());
    auto* window = open.controller().window();
    window->resize(980, 618);
    QCoreApplication::processEvents();
    uitest::saveSnapshot(window->grab().toImage(), "editor-window-empty");
    // The title bar's gradient runs from light at the top to darker at the bottom.
    const QImage bar = open.controller().titleBarView()->grab().toImage();
    // Sampled a quarter of the way across, away from the centred LCD anchor, and three rows in
    // from each edge: in a bar 40 pixels high, rows 3 and 36.
    EXPECT_GT(bar.pixelColor(bar.width() / 4, 3).lightness(),
              bar.pixelColor(bar.width() / 4, bar.height() - 4).lightness());
    EXPECT_TRUE(open.close());
}

// The batch command needs both a marker and an unlocked window; each is changed alone, so that a
// wrong answer points to one of them.
TEST(EditorWindow, MenuCommandsOfTheWindowAreOffWhileLocked) {
    OpenWindow open(newDocument());
    auto& controller = open.controller();
    uip::MenuItemState batch{"batchExport:", "Batch", 0, false};
    EXPECT_FALSE(controller.validateMenuItem(batch)); // no markers yet
    open.dropMarker();
    EXPECT_TRUE(controller.validateMenuItem(batch));
    controller.lockUserInterface();
    EXPECT_FALSE(controller.validateMenuItem(batch));
    // Needed before the close below, which a locked window would refuse.
    controller.unlockUserInterface();
    ScriptedSheets sheets({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
}

// A second close from the window system while the close question still waits (the user clicks the
// window manager's close after the close button or Quit asked): the question decides alone.
TEST(EditorWindow, CloseFromTheWindowSystemWhileTheQuestionWaitsKeepsTheWindow) {
    OpenWindow open(newDocument());
    open.edit();
    QPointer<NRUIWindow> window = open.controller().window();
    int questions = 0;
    // Runs inside `open.close()`, while the first close still waits for its answer. The count
    // keeps a second question, should one come, from sending yet another close event and nesting
    // without end.
    setAlertSheetRunner([&](NRUIWindow& asking, const AlertSheetRequest&) {
        if (++questions == 1) {
            QCloseEvent again;
            // Sent to the `QWindow`, where the window system's own close arrives, and not to the
            // widget. `sendEvent` returns after the handling, so the event can be read at once; it
            // starts out accepted, and false means that the window turned it down.
            QCoreApplication::sendEvent(asking.windowHandle(), &again);
            EXPECT_FALSE(again.isAccepted());
        }
        return int(AlertSecondButtonReturn); // Cancel
    });
    EXPECT_FALSE(open.close());
    // The runner refers to this test's locals and must not outlast them.
    setAlertSheetRunner({});
    EXPECT_EQ(questions, 1);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // Checked apart from `isVisible()`, which only tells the widget's own state: a widget can
    // count as visible although its platform window is gone.
    EXPECT_NE(window->windowHandle()->handle(), nullptr) << "the platform window was destroyed";
    EXPECT_EQ(open.delegate->willClose, 0);

    ScriptedSheets dontSave({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
}

namespace {

// Runs `whileShown` on the pop-up menu once the window's secondary click on `view` has opened it,
// then closes the menu.
void withPopUpMenuOf(QWidget& view, const std::function<void(QMenu&)>& whileShown) {
    // Started before the click, because the click may not return until the menu has closed; the
    // timer then runs in the menu's own event loop. If no menu opens, `whileShown` is not called,
    // so callers have to record that it ran.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return;
        // Stopped first, so that events processed inside `whileShown` cannot start it a second
        // time.
        poll.stop();
        whileShown(*menu);
        menu->close();
    });
    poll.start();
    QTest::mouseClick(&view, Qt::RightButton, {}, view.rect().center());
}

// Gives the first time display found anywhere in the window, or null if there is none.
ZBLCDView* timeDisplayOf(NRUIWindow& window) {
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (auto* display = dynamic_cast<ZBLCDView*>(widget)) return display;
    return nullptr;
}

} // namespace

// The time display's secondary click offers the File menu's item, validated as the menu bar's:
// off for a document with no file of the user's (an untitled one lives in the private scratch
// folder, whose path must never be shown), on for a file the window stands for.
TEST(EditorWindow, TheTimeDisplaysMenuShowsInTheFileManagerOnlyAFileOfTheUsers) {
    for (const bool untitled : {true, false}) {
        SCOPED_TRACE(untitled ? "untitled" : "a file of the user's");
        // One of the two is filled in each round, and both go at its end, so the second round
        // starts with a new window.
        std::optional<ForeignFileWindow> foreign;
        std::optional<OpenWindow> plain;
        if (untitled)
            plain.emplace(newDocument());
        else
            foreign.emplace();
        ZBWaveEditorWindowController& controller = untitled ? plain->controller() : foreign->controller();
        if (!untitled) {
            // Until the import is over the window counts as changed and takes no document
            // commands, which would blur both the menu check and the close.
            ASSERT_TRUE(foreign->imported());
        }
        NRUIWindow& window = *controller.window();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, uitest::kStateWaitMs));
        ZBLCDView* display = timeDisplayOf(window);
        ASSERT_NE(display, nullptr);

        bool shown = false;
        withPopUpMenuOf(*display, [&](QMenu& menu) {
            shown = true;
            // A failed assertion leaves only this lambda, so the helper still closes the menu and
            // the test goes on.
            ASSERT_EQ(menu.actions().size(), 1);
            EXPECT_EQ(menu.actions().front()->text(), "Show in File Manager");
            EXPECT_EQ(menu.actions().front()->isEnabled(), !untitled);
            uitest::saveSnapshot(menu.grab().toImage(), untitled
                                                            ? QStringLiteral("time-display-menu-untitled")
                                                            : QStringLiteral("time-display-menu-file"));
        });
        EXPECT_TRUE(shown);
        // The same command put to the controller directly must get the same answer as the pop-up's
        // item.
        uip::MenuItemState fileMenuItem{"revealInFinder:", "Show in File Manager", 0, false};
        EXPECT_EQ(controller.validateMenuItem(fileMenuItem), !untitled) << "the File menu's item";
        ScriptedSheets sheets({AlertThirdButtonReturn});
        EXPECT_TRUE(untitled ? plain->close() : foreign->open->close());
    }
}

// Escape answers the save question as its Cancel: the window and its edit stay.
TEST(EditorWindow, EscapeOnTheSaveQuestionKeepsTheWindowAndTheDocument) {
    OpenWindow open(newDocument());
    open.edit();
    // A `QPointer` turns null if the window is destroyed, so both the timer and the checks after
    // the close can tell.
    QPointer<NRUIWindow> window = open.controller().window();
    const auto revision = open.project().activeRevisionID();
    QStringList buttons;
    QTimer poll;
    poll.setInterval(5);
    // No scripted sheet here: `open.close()` waits in the real message box, and this timer,
    // running meanwhile, finds the box and answers it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = window ? window->findChild<QMessageBox*>() : nullptr;
        if (!box || !box->isVisible()) return;
        // Stopped before the key is sent, so that Escape is pressed once only.
        poll.stop();
        // The texts are copied while the box exists; after Escape it may be gone.
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        uitest::saveSnapshot(box->grab().toImage(), QStringLiteral("save-question"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start();
    EXPECT_FALSE(open.close());
    EXPECT_EQ(buttons, (QStringList{"Save", "Cancel", "Don't Save"}));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isDocumentEdited());
    // The same revision as before the question, so the cancelled close neither undid the edit nor
    // added another.
    EXPECT_EQ(open.project().activeRevisionID(), revision);
    EXPECT_EQ(open.delegate->willClose, 0);

    ScriptedSheets dontSave({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
}
