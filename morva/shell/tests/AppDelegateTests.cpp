// The application's delegate with real windows: launch, documents from outside, the quit protocol.
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/DocumentFormatForm.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/RegisteredDefaults.h"
#include "morva/panels/ZBDocumentInfoWindowController.h"
#include "morva/panels/ZBEffectRackPanelController.h"
#include "morva/panels/ZBEffectsController.h"
#include "morva/panels/ZBSettingsWindowController.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/EditorWindowFixture.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/welcome/NRSplashWindowController.h"
#include "platform/foundation/FileReadability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Responder.h"
#include "platform/ui/WindowFocusReturn.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>

using namespace shelltest;
using namespace MorvaDefaultsKeys;

namespace {

// One store for the whole process: a value set here outlives the Application that was running at
// the time, which is why many tests remove their keys at the end.
auto& defaults() {
    return foundation::UserDefaults::standard();
}

// A delegate for one test, with its answers to a quit recorded. The constructor goes only as far
// as applicationWillFinishLaunching; a test that wants the launch's own window calls
// applicationDidFinishLaunching itself, and can open files before that, as a start with files
// does.
struct Application {
    std::shared_ptr<AppDelegate> delegate = AppDelegate::create();
    // One entry for each verdict on ending the application: true lets it end, false cancels.
    // Closing the last window adds a true too, without any quit command.
    std::vector<bool> replies;
    std::vector<QString> shownErrors;

    Application() {
        // Set before the launch begins, so that no reply goes unrecorded. The lambda holds this
        // struct's address: an Application has to stay where it was constructed, since the replies
        // of a copy or a moved one would still go to the first object.
        delegate->setTerminationReply([this](bool terminate) { replies.push_back(terminate); });
        delegate->applicationWillFinishLaunching();
    }
    // Closes what the test left open, then waits for the work those closes started. The script
    // below holds three "don't save" answers, enough for three edited windows; a test that leaves
    // more of them needs a longer one.
    ~Application() {
        // Whatever is left closes without questions.
        ScriptedSheets dontSave({AlertThirdButtonReturn, AlertThirdButtonReturn, AlertThirdButtonReturn});
        // Walks a copy of the controller list: a closed window's controller leaves the delegate's
        // own list, and erasing from a vector spoils the iterators of a loop over it.
        for (const auto& controller : std::vector(delegate->editorControllers()))
            if (controller->window()) controller->window()->close();
        // Runs what the closes left queued while `replies`, which the delegate's callback writes
        // to, still exists.
        QCoreApplication::processEvents();
        // Their temporary bundles go on a thread of their own: the next test counts without them.
        (void)waitForTemporaryBundleRemovals(std::chrono::minutes(1));
    }
    // The titles come in the order of the delegate's list, which is the order the windows were
    // opened in; tests use the same positions with window(). Each listed controller must still
    // have its window, since none is checked for null.
    std::vector<QString> titles() const {
        std::vector<QString> result;
        for (const auto& controller : delegate->editorControllers())
            result.push_back(controller->window()->title());
        return result;
    }
    // at() throws for an index past the end, so a test that has lost a window fails here instead
    // of reading beyond the list. The reference keeps nothing alive: it must not be used once its
    // window has closed.
    ZBWaveEditorWindowController& window(size_t index) const {
        return *delegate->editorControllers().at(index);
    }
    // An import counts as over when its window has neither unsaved changes nor a locked interface.
    // This suits only windows that nobody has edited: a single edit() keeps it false. With no
    // windows at all it is true at once.
    bool importsDone() const {
        for (const auto& controller : delegate->editorControllers())
            if (controller->hasUnsavedChanges() || controller->project()->userInterfaceLocked) return false;
        return true;
    }
    // Makes a window an edited one by dropping a marker, then waits until the window itself shows
    // it, since a quit before that could pass it by as clean. That one marker is also what tests
    // look for in a reopened document to see that the edit was kept. A failed ASSERT here leaves
    // only this function, not the calling test.
    void edit(size_t index) {
        auto project = window(index).project();
        project->dropMarker();
        ASSERT_TRUE(processEventsUntil([&] { return window(index).window()->isDocumentEdited(); }));
    }
    // Quits as the Quit command does and lets the closing pass run: every pass ends with one reply.
    AppDelegate::TerminateReply quit() {
        // The reply may come during this call or later from the event loop; the wait covers both.
        // It looks only for a reply that is there, and `replies` is not emptied first, so it
        // really waits just for the first quit of an Application.
        const auto reply = delegate->applicationShouldTerminate();
        EXPECT_TRUE(processEventsUntil([&] { return !replies.empty(); })) << "the closing pass never replied";
        return reply;
    }
};

} // namespace

TEST_F(ShellWindows, LaunchWithFilesOpensAWindowForEachAndNoUntitledOne) {
    testsupport::TempDir folder;
    writeWave(folder / "a.wav");
    writeBundle(folder / "b.mrv");
    Application app;
    EXPECT_TRUE(app.delegate->applicationOpenFile(QString::fromStdString(folder / "a.wav")));
    EXPECT_TRUE(app.delegate->applicationOpenFile(QString::fromStdString(folder / "b.mrv")));
    // Comes after the files on purpose: it finds two windows open and adds none. Called with no
    // window open, it makes "Morva - Untitled", as other tests here show.
    app.delegate->applicationDidFinishLaunching();
    EXPECT_EQ(app.titles(), (std::vector<QString>{"Morva - a.wav", "Morva - b.mrv"}));
    EXPECT_TRUE(app.window(0).window()->isVisible());

    // The same files again, one through a link: their windows come forward, no second ones.
    std::filesystem::create_symlink(folder / "b.mrv", folder / "link.mrv");
    std::filesystem::create_symlink(folder / "a.wav", folder / "link.wav");
    // The links and the "./" spelling differ as text from the paths that were opened, so finding
    // the open window takes the file behind the path and not its string.
    for (const char* again : {"a.wav", "link.wav", "link.mrv", "./b.mrv"})
        EXPECT_TRUE(app.delegate->applicationOpenFile(QString::fromStdString(folder / again))) << again;
    EXPECT_EQ(app.titles().size(), 2u);
    // The open panel's way: an open bundle cannot have a second window, so its own comes forward.
    app.delegate->openFileAtPathAndSpawnNewEditorWindow(QString::fromStdString(folder / "link.mrv"));
    EXPECT_EQ(app.titles().size(), 2u);
    EXPECT_TRUE(app.window(1).window()->isVisible());
    // This file does not exist, but neither does the missing.wav of a later test, which is
    // answered with true and an alert. False is for a name the application does not take up at
    // all.
    EXPECT_FALSE(app.delegate->applicationOpenFile(QString::fromStdString(folder / "notes.txt")));

    // Another file whose name differs only in letter case is another file.
    writeWave(folder / "A.WAV");
    // Needs a file system that tells letter case apart: on any other, writing A.WAV would have
    // overwritten a.wav, and the third window would not come.
    EXPECT_TRUE(app.delegate->applicationOpenFile(QString::fromStdString(folder / "A.WAV")));
    EXPECT_EQ(app.titles(), (std::vector<QString>{"Morva - a.wav", "Morva - b.mrv", "Morva - A.WAV"}));

    // A window still importing is locked or has unsaved changes, and a quit would stop at it or
    // ask. After the wait all three can close without a question.
    ASSERT_TRUE(processEventsUntil([&] { return app.importsDone(); }));
    // TerminateLater says only that a closing pass is under way; the verdict is the single true in
    // `replies`.
    EXPECT_EQ(app.quit(), AppDelegate::TerminateReply::TerminateLater);
    EXPECT_EQ(app.replies, std::vector<bool>{true});
    EXPECT_TRUE(app.delegate->editorControllers().empty());
    // An opened bundle is the user's own document and stays on disk, unlike the temporary bundle
    // of an untitled window, which goes when that window closes.
    EXPECT_TRUE(std::filesystem::exists(folder / "b.mrv"));
}

TEST_F(ShellWindows, EditorWindowsCascadeOnTheScreenAndPanelsOpenCentredOverTheirWindow) {
    Application app;
    for (int i = 0; i < 3; ++i)
        app.delegate->newDocument();
    ASSERT_EQ(app.delegate->editorControllers().size(), 3u);
    const QRect screen = app.window(0).window()->screen()->availableGeometry();
    const QPoint first = app.window(0).window()->pos();
    // The distance is measured and not fixed here: it must go right and down by the same amount,
    // and the third window must continue it. If the second window is 20 further each way, the
    // third has to be 40 further than the first.
    const QPoint step = app.window(1).window()->pos() - first;
    EXPECT_GT(step.x(), 0);
    EXPECT_EQ(step.x(), step.y());
    EXPECT_EQ(app.window(2).window()->pos(), first + 2 * step);
    // frameGeometry() takes in the window manager's title bar and borders, so a window whose frame
    // alone sticks out of the screen fails too.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(screen.contains(app.window(i).window()->frameGeometry())) << i;

    // The middle window of the cascade is used so that a panel placed over the first or the newest
    // window instead would be off by a whole step.
    NRUIWindow& middle = *app.window(1).window();
    uip::firstInChainAnswering(&middle, "showSilenceDetectorPanel:")
        ->tryToPerform("showSilenceDetectorPanel:", nullptr);
    QWidget* panel = nullptr;
    // The controller and its window may come into being only after the command, so each turn of
    // the wait looks both of them up again.
    ASSERT_TRUE(processEventsUntil([&] {
        auto* controller = app.window(1).markerController()->silenceDetectorController();
        panel = controller ? controller->window() : nullptr;
        return panel && panel->isVisible();
    }));
    // QRect::center() rounds to whole pixels, which can put two centred frames one pixel apart on
    // each axis. manhattanLength() adds the two axes, hence a slack of 2.
    EXPECT_LE((panel->frameGeometry().center() - middle.frameGeometry().center()).manhattanLength(), 2);
    panel->close();
}

namespace {

// The picture shows the window itself over `area` (global): nothing lies over that part of it.
bool showsUncovered(const QImage& screen, QWidget& window, const QRect& area) {
    // Compares the screen with the window painted by itself, at every second pixel in both
    // directions. Subtracting the window's position turns a screen point into one of the grab: for
    // a window at (10, 40), the point (12, 42) is (2, 2). That holds while the window manager adds
    // no frame, because pos() counts a frame and grab() leaves it out. The picture has to start at
    // the screen's origin, and an empty area passes without a comparison.
    const QImage own = window.grab().toImage();
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            if (screen.pixelColor(x, y) != own.pixelColor(QPoint(x, y) - window.pos())) return false;
    return true;
}

// Sends the action as a menu item of the window would.
void perform(NRUIWindow& window, const char* action) {
    // The search goes from the window along its responder chain to the first that answers the
    // action. The ASSERT leaves only this function: without a responder the test is marked as
    // failed but goes on.
    uip::Responder* responder = uip::firstInChainAnswering(&window, action);
    ASSERT_TRUE(responder) << action;
    responder->tryToPerform(action, nullptr);
}

} // namespace

TEST_F(ShellWindows, PanelsOfTwoWindowsNeitherCoverEachOtherNorTheirWindowsMenuBar) {
    Application app;
    app.delegate->newDocument();
    app.delegate->newDocument();
    ASSERT_EQ(app.delegate->editorControllers().size(), 2u);
    NRUIWindow& first = *app.window(0).window();
    NRUIWindow& second = *app.window(1).window();
    // Gives the bar in screen coordinates, as frameGeometry() does for a panel, so that the two
    // rectangles can be intersected.
    const auto menuBarOf = [](ZBWaveEditorWindowController& window) {
        QMenuBar* bar = window.containerView()->menuBar();
        return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    };

    // A kind of panel: the action that shows it, and how to get from an editor's controller to the
    // panel's window. `panel` gives null as long as there is no such window, so that a wait can
    // keep asking.
    struct Kind {
        const char* name;
        const char* action;
        std::function<QWidget*(ZBWaveEditorWindowController&)> panel;
    };
    const Kind kinds[] = {
        {"info", "showInfoWindow:",
         [](ZBWaveEditorWindowController& window) -> QWidget* {
             return window.infoWindowController() ? window.infoWindowController()->window() : nullptr;
         }},
        {"rack", "showEffectRack:",
         [](ZBWaveEditorWindowController& window) -> QWidget* {
             auto* rack = window.effectsController()->effectRackController();
             return rack ? rack->window() : nullptr;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget* panels[2] = {};
        // The first window's panel opens first and so ends up as the lower of the two, which the
        // last check on the picture counts on.
        for (int i = 0; i < 2; ++i) {
            perform(*app.window(size_t(i)).window(), kind.action);
            ASSERT_TRUE(processEventsUntil([&] {
                panels[i] = kind.panel(app.window(size_t(i)));
                // With a timeout of 0 qWaitForWindowExposed() merely asks; the waiting is left to
                // processEventsUntil.
                return panels[i] && panels[i]->isVisible() && QTest::qWaitForWindowExposed(panels[i], 0);
            }));
        }
        EXPECT_NE(panels[0]->pos(), panels[1]->pos()) << "one lies exactly on the other";
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(panels[i]->frameGeometry().intersects(menuBarOf(app.window(size_t(i)))))
                << "panel " << i << " covers its window's menu bar";
        const QImage screen = uitest::screenPicture({&first, &second, panels[0], panels[1]});
        uitest::saveSnapshot(screen, QStringLiteral("placement-two-%1-panels").arg(kind.name));
        // In the picture: the front window's first menus (its panel is below them; the other
        // window's panel floats over that window's part of the screen), and the lower panel's
        // title bar beside the upper one, are there to see.
        const QRect bar = menuBarOf(app.window(1));
        EXPECT_TRUE(showsUncovered(screen, second, QRect(bar.topLeft(), QSize(120, bar.height()))));
        const QRect lower = panels[0]->frameGeometry();
        // The upper panel may hide the rest of this one. Only a patch of 20 by 18 pixels has to
        // show, 2 pixels in from the corner so that the border is left out.
        EXPECT_TRUE(showsUncovered(screen, *panels[0], QRect(lower.topLeft() + QPoint(2, 2), QSize(20, 18))))
            << "the first panel's title bar is hidden";
        // Both panels go before the next kind is opened, or they would lie in its picture and
        // could hide what is compared there.
        for (QWidget* panel : panels)
            panel->close();
        QCoreApplication::processEvents();
    }

    // Save As from the second window, moved aside: its panel opens over that window.
    second.move(10, 40);
    second.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == &second; }));
    std::optional<QRect> dialog;
    // The command below runs a modal dialog and comes back only when that has ended. The checks
    // are therefore queued first and run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            modal = QApplication::activeModalWidget();
            return modal && QTest::qWaitForWindowExposed(modal, 0);
        }));
        // With no dialog to look at, `dialog` stays empty, and the ASSERT after the command stops
        // the test.
        if (!modal) return;
        dialog = modal->frameGeometry();
        const QImage screen = uitest::screenPicture({&first, &second, modal});
        uitest::saveSnapshot(screen, "placement-save-as");
        // The dialog lies over the second window, whose edges show left and right of it.
        EXPECT_TRUE(showsUncovered(screen, second, QRect(second.x() + 2, dialog->center().y(), 4, 4)));
        EXPECT_TRUE(
            showsUncovered(screen, second, QRect(second.geometry().right() - 6, dialog->center().y(), 4, 4)));
        // Ends the modal loop, so that perform() can return. Nothing is saved.
        static_cast<QDialog*>(modal)->reject();
    });
    perform(second, "saveDocumentAs:");
    ASSERT_TRUE(dialog);
    EXPECT_LE(std::abs(dialog->center().x() - second.frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(dialog->center().y() - second.frameGeometry().center().y()), 2);
}

TEST_F(ShellWindows, LaunchWithoutFilesOpensUntitledWhoseBundleGoesWhenItClosesAndQuits) {
    // Other bundles may be there already, so the test compares with the number at its start and
    // not with zero.
    const auto before = temporaryBundles().size();
    Application app;
    app.delegate->applicationDidFinishLaunching();
    ASSERT_EQ(app.titles(), std::vector<QString>{"Morva - Untitled"});
    EXPECT_EQ(temporaryBundles().size(), before + 1);
    app.window(0).window()->close();
    // The bundle is removed on a thread of its own, so its going is waited for and not expected as
    // soon as close() returns.
    ASSERT_TRUE(processEventsUntil([&] { return temporaryBundles().size() == before; }));
    EXPECT_EQ(app.replies, std::vector<bool>{true}); // the last window closed: the application ends
}

TEST_F(ShellWindows, MalformedSoundFileIsReportedAndLeavesNoWindowOrBundle) {
    testsupport::TempDir folder;
    testsupport::TempDir::writeAll(folder / "x.wav", "RIFF, but nothing like a sound file");
    Application app;
    app.delegate->applicationDidFinishLaunching();
    // Counted after the launch, whose untitled window has a bundle of its own; only something the
    // failed open left behind could change the number.
    const auto bundles = temporaryBundles().size();
    shownAlerts().clear();
    // True although nothing opens: the file was taken up, and its failure is told in the alert.
    // The one window counted below is the launch's.
    EXPECT_TRUE(app.delegate->applicationOpenFile(QString::fromStdString(folder / "x.wav")));
    EXPECT_EQ(shownAlerts(), std::vector<std::string>{"Morva cannot open \u201Cx.wav\u201D."});
    EXPECT_EQ(app.titles().size(), 1u);
    EXPECT_EQ(temporaryBundles().size(), bundles);
}

// A file that cannot be read at all says why, in the same box; a readable one that no inspector
// takes is named, and told as a damaged file of the kind its first bytes name, or as no sound file.
TEST_F(ShellWindows, UnreadableFilesSayWhyInTheImportErrorBox) {
    testsupport::TempDir folder;
    testsupport::TempDir::writeAll(folder / "locked.wav", "RIFF");
    std::filesystem::permissions(folder / "locked.wav", std::filesystem::perms::none);
    std::filesystem::create_directory(folder / "folder.wav");
    // A link that points to itself: following it never arrives anywhere, and the system gives up
    // with the reason expected below.
    std::filesystem::create_symlink(folder / "loop.wav", folder / "loop.wav");
    testsupport::TempDir::writeAll(folder / "text.wav", "not a sound");
    // Nobody writes to this pipe, so a plain open for reading would block and the test would hang.
    // What the name stands for has to be found out before it is opened.
    ASSERT_EQ(::mkfifo((folder / "pipe.rix").c_str(), 0600), 0);
    testsupport::TempDir::writeAll(folder / "text.rix", "not a folder");
    // The length is given because the text contains zero bytes: without it the string would end
    // after five characters. The 16 bytes are "RIFF", a four-byte size, "WAVE" and "fmt ", enough
    // to know the kind of file but with no format and no samples.
    testsupport::TempDir::writeAll(folder / "cut.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    const std::string importError = "File Import Error";
    const auto unreadable = [](const char* name, const char* reason) {
        return std::string("The file \u201C") + name + "\u201D cannot be read: " + reason + ".";
    };
    const auto cannotOpen = [](const char* name) {
        return std::string("Morva cannot open \u201C") + name + "\u201D.";
    };
    const auto noSoundFile = [](const char* name) {
        return std::string("Morva cannot read \u201C") + name +
               "\u201D: it is not a sound file of a kind Morva reads, or it is damaged.\n\nIf it is a sound "
               "file, give it the extension of its kind, or convert it to WAVE, AIFF or FLAC, and import it "
               "again.";
    };
    // Root reads every file whatever its mode.
    const bool rootReadsAnything = foundation::unreadableFileReason(folder / "locked.wav").empty();
    // Each file with the message and the text its alert must have, word for word. locked.wav has
    // two possible outcomes: a user who may not read it gets the system's reason, while root reads
    // its four bytes and is told that it is no sound file.
    const struct {
        const char* name;
        std::string message;
        std::string text;
    } cases[] = {
        {"missing.wav", importError, unreadable("missing.wav", "No such file or directory")},
        {"folder.wav", importError, unreadable("folder.wav", "Is a directory")},
        {"loop.wav", importError, unreadable("loop.wav", "Too many levels of symbolic links")},
        {"locked.wav", rootReadsAnything ? cannotOpen("locked.wav") : importError,
         rootReadsAnything ? noSoundFile("locked.wav") : unreadable("locked.wav", "Permission denied")},
        {"text.wav", cannotOpen("text.wav"), noSoundFile("text.wav")},
        {"cut.wav", cannotOpen("cut.wav"),
         "The file \u201Ccut.wav\u201D is a damaged WAVE file: Morva cannot read its samples.\n\nThe file "
         "was "
         "left as it is. Open another copy of it if you have one, or repair it with the program that made "
         "it."},
        // An older document is a folder: anything else under its name is told for what it is.
        {"pipe.rix", importError, unreadable("pipe.rix", "Is a named pipe")},
        {"text.rix", importError,
         unreadable("text.rix", "it is not a folder, as an older Morva document is")},
    };
    Application app;
    app.delegate->applicationDidFinishLaunching();
    std::vector<std::pair<std::string, std::string>> shown;
    // Records the text as well as the message, which the usual presenter of these tests leaves
    // out. It refers to the local `shown`, so the usual one has to be back in place before this
    // test returns.
    vesk::utils::os::setAlertPresenter(
        [&](const std::string& message, const std::string& text) { shown.emplace_back(message, text); });
    for (const auto& c : cases) {
        shown.clear();
        EXPECT_TRUE(app.delegate->applicationOpenFile(QString::fromStdString(folder / c.name)));
        // Compares the whole list, so a second box for the same file fails as much as a wrong
        // word.
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{c.message, c.text}})) << c.name;
    }
    vesk::utils::os::setAlertPresenter(
        [](const std::string& message, const std::string&) { shownAlerts().push_back(message); });
    EXPECT_EQ(app.titles().size(), 1u);
}

// The bundle's fault, not the program's: told in words, with no window for it.
TEST_F(ShellWindows, DamagedBundlesAreToldInWordsAndLeaveNoWindow) {
    testsupport::TempDir folder;
    const std::string notAList = folder / "garbage.mrv";
    writeBundle(notAList);
    testsupport::TempDir::writeAll(notAList + "/metadata.plist", "not a property list");
    const std::string linked = folder / "linked.mrv";
    writeBundle(linked);
    std::filesystem::remove(linked + "/metadata.plist");
    // The link leads out of the bundle. A document whose metadata is not a file of its own counts
    // as damaged.
    std::filesystem::create_symlink("/etc/hostname", linked + "/metadata.plist");
    // A rate no reader takes would open with an absurd length.
    const std::string slow = folder / "slow.mrv";
    writeBundle(slow);
    std::string state = testsupport::TempDir::readAll(slow + "/clip/state.plist");
    // Replaces the number after each "sampleRate" key. Adding 6 steps over the six characters of
    // "<real>", and what stands before the next "</real>" gives way to 1e-30. The search then goes
    // on one character past the key just found. It counts on a <real> value following each of the
    // keys.
    for (size_t at = state.find("sampleRate"); at != std::string::npos;
         at = state.find("sampleRate", at + 1)) {
        const size_t value = state.find("<real>", at) + 6;
        state.replace(value, state.find("</real>", value) - value, "1e-30");
    }
    testsupport::TempDir::writeAll(slow + "/clip/state.plist", state);

    Application app;
    app.delegate->applicationDidFinishLaunching();
    const auto bundles = temporaryBundles().size();
    std::vector<std::string> told;
    vesk::utils::os::setAlertPresenter(
        [&](const std::string& message, const std::string& text) { told.push_back(message + "\n" + text); });
    for (const std::string& bundle : {notAList, linked, slow}) {
        told.clear();
        EXPECT_TRUE(app.delegate->applicationOpenFile(QString::fromStdString(bundle)));
        const std::string name = std::filesystem::path(bundle).filename().string();
        ASSERT_EQ(told.size(), 1u) << bundle;
        // rfind() with position 0 can match only at the very start, so this checks how the alert
        // begins. What follows, the particular damage, differs between the three bundles and is
        // only printed when the check fails.
        EXPECT_EQ(told[0].rfind("Morva cannot open \u201C" + name + "\u201D.\nThe document \u201C" + name +
                                    "\u201D is damaged",
                                0),
                  0u)
            << told[0];
    }
    vesk::utils::os::setAlertPresenter(
        [](const std::string& message, const std::string&) { shownAlerts().push_back(message); });
    EXPECT_EQ(app.titles().size(), 1u);
    EXPECT_EQ(temporaryBundles().size(), bundles);
}

TEST_F(ShellWindows, FailedOpenAtLaunchStillOpensAnEmptyDocument) {
    testsupport::TempDir folder;
    testsupport::TempDir::writeAll(folder / "x.wav", "junk");
    Application app;
    app.delegate->applicationOpenFile(QString::fromStdString(folder / "x.wav"));
    // The failed open has left no window, so the launch finds none and makes an untitled one, as
    // if no file had been given.
    app.delegate->applicationDidFinishLaunching();
    EXPECT_EQ(app.titles(), std::vector<QString>{"Morva - Untitled"});
}

// The quit protocol with two unsaved windows: each answer and what the quit then does.
struct QuitCase {
    const char* name;
    // The buttons pressed in the save question, in the order the windows ask: the first saves, the
    // second cancels, the third closes without saving.
    std::deque<int> answers;
    // How many windows get to ask. The pass stops at the first window that is kept, so two edited
    // windows can give a single question.
    size_t questions;
    size_t windowsLeft;
    // Checked for Quit only. A logout's verdict is the value applicationShouldEndSession returns,
    // which the test works out from `windowsLeft`.
    std::vector<bool> replies;
};

class ShellQuit : public ::testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override { MORVA_REQUIRE_PRIVATE_X_SERVER(); }
};

// A logout whose session manager lets the program ask gets the same questions and leaves the same
// windows; it is cancelled (false) when a window is kept.
TEST_P(ShellQuit, ClosesEveryWindowInTurnUnlessOneIsKept) {
    const QuitCase& c = GetParam();
    for (const bool logout : {false, true}) {
        SCOPED_TRACE(logout ? "a logout" : "Quit");
        // Each way of ending needs an Application of its own, since the one before may have closed
        // its windows.
        Application app;
        app.delegate->newDocument();
        app.delegate->newDocument();
        app.edit(0);
        app.edit(1);
        ScriptedSheets sheets(c.answers);
        // "Save" in an untitled window asks for a destination first; here the user cancels.
        ScriptedFileDialogs dialogs;
        if (logout) {
            // The session may end only if no window is left, so of the four cases just the one
            // with "don't save" on both windows expects true.
            EXPECT_EQ(app.delegate->applicationShouldEndSession(true), c.windowsLeft == 0);
        } else {
            EXPECT_EQ(app.quit(), AppDelegate::TerminateReply::TerminateLater);
            EXPECT_EQ(app.replies, c.replies);
        }
        EXPECT_EQ(sheets.requests().size(), c.questions);
        EXPECT_EQ(app.delegate->editorControllers().size(), c.windowsLeft);
    }
}

// A save at the first window has the same outcome as a cancel there, because the destination
// dialog it leads to is cancelled: one question, both windows kept, false. In the last case the
// first window has already closed when the second is cancelled, so one window is left after two
// questions, and the reply is still false.
INSTANTIATE_TEST_SUITE_P(
    Answers, ShellQuit,
    ::testing::Values(
        QuitCase{"CancelAtTheFirstKeepsBoth", {AlertSecondButtonReturn}, 1, 2, {false}},
        QuitCase{"SaveAtTheFirstStopsTheQuit", {AlertFirstButtonReturn}, 1, 2, {false}},
        QuitCase{"DontSaveOnBothQuits", {AlertThirdButtonReturn, AlertThirdButtonReturn}, 2, 0, {true}},
        QuitCase{"DontSaveThenCancel", {AlertThirdButtonReturn, AlertSecondButtonReturn}, 2, 1, {false}}),
    [](const auto& info) { return std::string(info.param.name); });

// A quit kept from happening at an edited window closes none of the windows without changes, even
// those opened before it.
TEST_F(ShellWindows, ACancelledQuitLeavesTheUneditedWindowsOpen) {
    Application app;
    app.delegate->newDocument();
    app.delegate->newDocument();
    app.delegate->newDocument();
    // The edited window stands between two clean ones. A pass that closed clean windows as it met
    // them would have lost the first before the question came up; all three must still be there.
    app.edit(1);
    ScriptedSheets sheets({AlertSecondButtonReturn});
    EXPECT_EQ(app.quit(), AppDelegate::TerminateReply::TerminateLater);
    EXPECT_EQ(sheets.requests().size(), 1u);
    EXPECT_EQ(app.replies, std::vector<bool>{false});
    EXPECT_EQ(app.delegate->editorControllers().size(), 3u);
}

// Window > a document's name brings its window back when it was minimised.
TEST_F(ShellWindows, TheWindowMenuBringsBackAMinimisedWindow) {
    Application app;
    app.delegate->newDocument();
    NRUIWindow& window = *app.window(0).window();
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    std::unique_ptr<QMenuBar> bar(MainMenu::makeMenuBar());
    QMenu* windowMenu = nullptr;
    for (QAction* menu : bar->actions())
        if (menu->menu() && menu->text() == "Window") windowMenu = menu->menu();
    ASSERT_TRUE(windowMenu);
    // Qt sends this signal when a menu is about to open. No menu opens here, so the test sends it
    // itself before looking for the window's entry.
    emit windowMenu->aboutToShow();
    QAction* entry = nullptr;
    for (QAction* item : windowMenu->actions())
        if (item->text() == window.title()) entry = item;
    ASSERT_TRUE(entry) << "the window is not listed";
    entry->trigger();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}

// The title bar has room for "About Morva" beside a window manager's buttons.
TEST_F(ShellWindows, TheAboutBoxIsWideEnoughForItsTitle) {
    Application app;
    QString title;
    int width = 0, titleWidth = 0;
    // The box is modal and the command returns only when it has closed, so it is measured from
    // inside its own event loop and then closed there. Should no message box come up, `title`
    // stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        width = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(title);
        box->close();
    });
    ASSERT_TRUE(app.delegate->tryToPerform("showAboutPanel:", nullptr));
    EXPECT_EQ(title, "About Morva");
    // Leaves 150 pixels beside the text for the window manager's buttons: a title 90 pixels wide
    // needs a box of at least 240.
    EXPECT_GE(width, titleWidth + 150);
}

TEST_F(ShellWindows, QuitWithoutWindowsIsImmediateAndWithAModalWindowIsRefused) {
    Application app;
    // With no window open there is nothing to close or to ask, so the answer is final at once and
    // no pass has to be waited for.
    EXPECT_EQ(app.delegate->applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateNow);
    app.delegate->newDocument();
    std::optional<AppDelegate::TerminateReply> reply;
    // Runs inside the exec() below, while the dialog is the active modal widget. Closing the
    // dialog from here lets exec() return.
    QTimer::singleShot(0, [&] {
        reply = app.delegate->applicationShouldTerminate();
        QApplication::activeModalWidget()->close();
    });
    QDialog modal;
    modal.setModal(true);
    modal.exec();
    // An optional that is still empty is unequal to any value, so this fails as well if the queued
    // call never ran.
    EXPECT_EQ(reply, AppDelegate::TerminateReply::TerminateCancel);
    EXPECT_EQ(app.titles().size(), 1u);
}

// While a save, export, import or effect writes, the window is locked: a quit stops there and
// never ends the process mid-write.
TEST_F(ShellWindows, QuitWhileAWindowIsLockedStopsAtThatWindow) {
    Application app;
    app.delegate->newDocument();
    app.delegate->newDocument();
    // Set by hand, the lock is sure to last for the whole quit, which that of a real save might
    // not. The other window stays unlocked and must be kept all the same.
    app.window(0).lockUserInterface();
    // Has no answers to give, because nothing may be asked: the quit has to stop at the lock
    // without a question.
    ScriptedSheets sheets;
    EXPECT_EQ(app.quit(), AppDelegate::TerminateReply::TerminateLater);
    EXPECT_TRUE(sheets.requests().empty());
    EXPECT_EQ(app.replies, std::vector<bool>{false});
    EXPECT_EQ(app.titles().size(), 2u);
    // A locked window is not closed, so the lock is taken off again for the Application's
    // destructor.
    app.window(0).unlockUserInterface();
}

// An import or paste still at work writes into the window's bundle before any overlay locks the
// window: a close then would delete the bundle under the writer, which brings it back as a stray.
// The window closes once the command has ended instead (it used to stay, saying nothing): once both
// its overlay has gone and the project has said the command ended, in either order.
TEST_F(ShellWindows, AWindowClosedWhileALongCommandRunsClosesWhenItEnds) {
    for (const bool overlayGoesFirst : {false, true}) {
        SCOPED_TRACE(overlayGoesFirst ? "the overlay goes first" : "the command ends first");
        Application app;
        app.delegate->newDocument();
        // The command blocks on this promise until the test sets it, so the test decides when the
        // command ends. A shared_future can be copied into the command's function object; a plain
        // future could only be moved.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto project = app.window(0).project();
        // The test goes on after this call and releases the command later from the main thread, so
        // the command has to run on another one: a wait on the main thread would never end.
        project->enqueueLongCommand([released](MorvaProject::RevisionID) {
            released.wait();
            return std::function<void()>();
        });
        ASSERT_TRUE(project->isRunningLongCommand());
        // The writer's overlay, as an export's.
        project->documentDidBeginExport({}, vesk::Path("/music/a.wav"));
        ASSERT_TRUE(processEventsUntil([&] { return project->userInterfaceLocked.load(); }));
        // The count runs on through the whole process, so only its growth means something.
        const int64_t beeps = uip::beepCount();
        app.window(0).window()->close();
        QCoreApplication::processEvents();
        // The close is put off and not obeyed: the window is still there, and one beep tells the
        // user that something holds it.
        EXPECT_EQ(app.titles().size(), 1u);
        EXPECT_EQ(uip::beepCount(), beeps + 1);

        // The two things the window waits for, each as a function that does its part and says
        // whether the effect was seen in time. That lets the loop run them in either order.
        const auto overlayGoes = [&] {
            project->documentDidFinishExport({}, vesk::status(true));
            return processEventsUntil([&] { return !project->userInterfaceLocked; });
        };
        const auto commandEnds = [&] {
            // A promise can be set only once and throws the second time, so each turn of the loop
            // has one of its own.
            release.set_value();
            return processEventsUntil([&] { return !project->isRunningLongCommand(); });
        };
        ASSERT_TRUE(overlayGoesFirst ? overlayGoes() : commandEnds());
        // The other half's word, and whatever the first one left queued.
        QCoreApplication::processEvents();
        EXPECT_EQ(app.titles().size(), 1u) << "closed before the command had ended";
        ASSERT_TRUE(overlayGoesFirst ? commandEnds() : overlayGoes());
        // Nobody closes the window a second time: the close that was put off has to be remembered
        // and carried out now.
        EXPECT_TRUE(processEventsUntil([&] { return app.titles().empty(); }));
    }
}

// New documents take the default format; formats an editor cannot hold, stored while the program
// runs, make no window.
struct FormatCase {
    const char* name;
    // As stored in the defaults: the rate in hertz and the depth in bits, where an AudioFormat
    // counts bytes a sample.
    int64_t rate, channels, bits;
    bool opens;
};

class ShellNewDocument : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override { MORVA_REQUIRE_PRIVATE_X_SERVER(); }
};

TEST_P(ShellNewDocument, TakesTheDefaultFormatOrRefusesIt) {
    const FormatCase& c = GetParam();
    Application app;
    // Stored only after the launch has begun, so that the values reach newDocument() as they are.
    // A launch sets aside the unusable ones it finds, as a later test shows.
    defaults().setIntegerForKey(c.rate, kDocumentSampleRate);
    defaults().setIntegerForKey(c.channels, kDocumentChannelCount);
    defaults().setIntegerForKey(c.bits, kDocumentBitDepth);
    app.delegate->newDocument();
    ASSERT_EQ(app.titles().size(), c.opens ? 1u : 0u);
    if (c.opens) {
        auto project = app.window(0).project();
        // The working format has 4 bytes a sample whatever depth is chosen. The depth goes into
        // the playback format alone: 16 bits give 2 bytes there, 8 bits give 1.
        EXPECT_EQ(project->workingFormat(), (vesk::AudioFormat{float(c.rate), int32_t(c.channels), 4}));
        EXPECT_EQ(project->playbackFormat(),
                  (vesk::AudioFormat{float(c.rate), int32_t(c.channels), int32_t(c.bits / 8)}));
    }
    // Taken out again, or the next case and the tests after it would make their documents in this
    // format.
    defaults().removeObjectForKey(kDocumentSampleRate);
    defaults().removeObjectForKey(kDocumentChannelCount);
    defaults().removeObjectForKey(kDocumentBitDepth);
}

// The limits are tried from both sides: 384000 and six channels make a window, 384001 or seven
// channels make none. A depth of 40 bits would be five bytes a sample and is refused as well.
INSTANTIATE_TEST_SUITE_P(Formats, ShellNewDocument,
                         ::testing::Values(FormatCase{"CdStereo16", 44100, 2, 16, true},
                                           FormatCase{"Highest", 384000, 6, 8, true},
                                           FormatCase{"SevenChannels", 44100, 7, 16, false},
                                           FormatCase{"RateZero", 0, 2, 16, false},
                                           FormatCase{"RateAboveLimit", 384001, 2, 16, false},
                                           FormatCase{"FiveBytes", 44100, 2, 40, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stored before the launch, such a format would refuse the launch's own window: it is set aside
// then, the registered format answers and the user is told once which values went.
TEST_F(ShellWindows, AStoredFormatNoDocumentCanHaveIsSetAsideAtLaunchAndToldOnce) {
    // Two values no document can have and a usable one: each is judged by itself, so the launch
    // must replace the first two and leave the 24 bits alone.
    defaults().setIntegerForKey(0, kDocumentSampleRate);
    defaults().setIntegerForKey(7, kDocumentChannelCount);
    defaults().setIntegerForKey(24, kDocumentBitDepth);
    std::vector<std::string> told;
    vesk::utils::os::setAlertPresenter([&told](const std::string& message, const std::string& text) {
        told.push_back(message + "\n" + text);
    });
    {
        Application app;
        app.delegate->applicationDidFinishLaunching();
        ASSERT_EQ(app.titles(), std::vector<QString>{"Morva - Untitled"});
        // The rate and the channel count come from the registered defaults, the 3 bytes from the
        // stored 24 bits that were left in place.
        EXPECT_EQ(app.window(0).project()->playbackFormat(), (vesk::AudioFormat{44100, 2, 3}));
        // The notice may come only after the launch call has returned, so it is waited for.
        ASSERT_TRUE(processEventsUntil([&] { return !told.empty(); }));
        ASSERT_EQ(told.size(), 1u);
        for (const char* value : {"documentFormat.sampleRate = 0", "documentFormat.channelCount = 7"})
            EXPECT_NE(told[0].find(value), std::string::npos) << told[0];
        EXPECT_EQ(told[0].find("bitDepth"), std::string::npos) << "a usable value stays: " << told[0];
        EXPECT_EQ(defaults().integerForKey(kDocumentBitDepth), 24);
    }
    told.clear();
    {
        // A second launch on the same store: the unusable values were set aside by the first, so
        // there is nothing left to tell.
        Application again;
        again.delegate->applicationDidFinishLaunching();
        // Gives a notice that comes late its chance to appear before the list is expected to be
        // empty.
        QCoreApplication::processEvents();
        EXPECT_EQ(again.titles().size(), 1u);
    }
    EXPECT_EQ(told, std::vector<std::string>{});
    defaults().removeObjectForKey(kDocumentBitDepth);
    vesk::utils::os::setAlertPresenter(
        [](const std::string& message, const std::string&) { shownAlerts().push_back(message); });
}

// An end that allows no question (a logout's, the toolkit's quit that follows it): the edited
// documents go on in Morva documents of a lasting folder (the clean one is left alone), nothing is
// asked, a second end keeps nothing twice, and the next start names them once.
TEST_F(ShellWindows, AnEndThatMayNotAskKeepsTheEditedDocumentsAndTheNextStartNamesThem) {
    const std::string kept = AppDelegate::keptDocumentsFolder().toStdString();
    // The test removes this folder with all its contents further down, so it stops here unless the
    // folder lies under XDG_DATA_HOME, which has to be set.
    ASSERT_EQ(kept.rfind(std::string(std::getenv("XDG_DATA_HOME")) + "/", 0), 0u) << kept;
    // The ways of ending, each a function of the delegate. Each of them is run twice on the same
    // delegate below, so it has to bear being repeated.
    const std::vector<std::pair<const char*, std::function<void(AppDelegate&)>>> ends{
        {"a logout that allows no question",
         [](AppDelegate& delegate) { EXPECT_TRUE(delegate.applicationShouldEndSession(false)); }},
        {"the toolkit's quit",
         [](AppDelegate& delegate) {
             // The delegate sees the application's events only as a filter on it. Qt moves a
             // filter that is installed again instead of adding it twice, so the repeated end
             // still meets one filter.
             QCoreApplication::instance()->installEventFilter(&delegate);
             QEvent quit(QEvent::Quit);
             QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
             // The exit it asks for would end the test process's next event loop at once: one
             // started here takes it.
             QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
             QCoreApplication::exec();
         }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        testsupport::TempDir folder;
        writeWave(folder / "song.wav");
        {
            Application app;
            // Window 0 is edited below, window 1 stays clean and window 2 holds the imported song,
            // edited too. Two documents have to be kept, and both untitled windows would take the
            // same name.
            app.delegate->newDocument();
            app.delegate->newDocument();
            ASSERT_TRUE(app.delegate->applicationOpenFile(QString::fromStdString(folder / "song.wav")));
            // The import's own changes must be over first: edit() waits for a window to show as
            // edited, and one still importing could satisfy that before its marker counted.
            ASSERT_TRUE(processEventsUntil([&] { return app.importsDone(); }));
            app.edit(0);
            app.edit(2);
            ScriptedSheets sheets;
            end(*app.delegate);
            // The windows are still open after the first end, so this one meets the same edited
            // documents again. A second copy would show as "Untitled 2.mrv" or "song 2.mrv", which
            // are looked for below.
            end(*app.delegate);
            EXPECT_TRUE(sheets.requests().empty());
            EXPECT_EQ(app.delegate->editorControllers().size(), 3u);
        }
        // By now the Application is gone and its windows were closed with "don't save". The kept
        // documents have to stand on their own, without the windows' bundles.
        for (const char* bundle : {"Untitled.mrv", "song.mrv"}) {
            vesk::WaveDocument reopened;
            const auto opened = reopened.initWithDataAtPath(vesk::Path(kept + "/" + bundle), false,
                                                            vesk::WaveDocument::BundleAccess::ReadOnly);
            ASSERT_TRUE(opened) << bundle;
            // The one marker is what edit() dropped.
            EXPECT_EQ(reopened.markers(opened.value()).size(), 1u) << bundle << " lost its edit";
        }
        for (const char* twice : {"Untitled 2.mrv", "song 2.mrv"})
            EXPECT_FALSE(std::filesystem::exists(kept + "/" + twice))
                << twice << ": kept twice, or the clean one";

        // Asking for the notice uses it up: the same call a few lines down has to give nothing,
        // while the documents themselves stay.
        const auto notice = AppDelegate::keptDocumentsNotice();
        ASSERT_TRUE(notice);
        for (const std::string& said :
             {std::string("\u201CUntitled.mrv\u201D"), std::string("\u201Csong.mrv\u201D"), kept})
            EXPECT_NE(notice->informativeText.find(said), std::string::npos) << notice->informativeText;
        EXPECT_FALSE(AppDelegate::keptDocumentsNotice()) << "told twice";
        EXPECT_TRUE(std::filesystem::exists(kept + "/song.mrv")) << "the notice took the document";
        // The next way of ending starts with an empty folder; otherwise its documents would find
        // their names taken and get a number.
        std::filesystem::remove_all(kept);
    }
}

// A window whose command still writes it at an end that asks nothing: the end waits for the command
// and keeps what it made. One still writing when the wait is over leaves its last finished change in
// its bundle, which the window's teardown leaves for the next start to bring back.
TEST_F(ShellWindows, AnEndKeepsTheLastFinishedChangeOfAWindowStillWritingItsDocument) {
    const std::string kept = AppDelegate::keptDocumentsFolder().toStdString();
    for (const bool commandEndsInTime : {true, false}) {
        SCOPED_TRACE(commandEndsInTime ? "the command ends in the wait" : "the command runs on");
        testsupport::TempDir folder;
        // 441 frames long, which shows later whether the import got into the kept document: its
        // length is 441 with the import and 0 without.
        writeWave(folder / "song.wav", 441);
        std::string scratchBundle;
        std::promise<void> release;
        {
            Application app;
            app.delegate->newDocument();
            app.edit(0);
            const auto project = app.window(0).project();
            // Noted while the window is open, because the bundle is looked for after the window
            // has gone.
            scratchBundle = project->documentPath().string();
            // A command held until it may end, and an import waiting behind it.
            project->enqueueLongCommand([released = release.get_future().share()](MorvaProject::RevisionID) {
                released.wait();
                return std::function<void()>();
            });
            project->importFile(vesk::Path(folder / "song.wav"), false);
            // The timer can fire only from an event loop, and the next one to run is that of the
            // end's own wait. The command is thus let go while the end is already waiting for it.
            if (commandEndsInTime) QTimer::singleShot(0, [&release] { release.set_value(); });
            // A minute is there for the command and the import behind it. One millisecond cannot
            // be enough, since in that case the command is let go only after this call has
            // returned.
            app.delegate->endKeepingUnsavedDocuments(commandEndsInTime ? std::chrono::minutes(1)
                                                                       : std::chrono::milliseconds(1));
            EXPECT_EQ(app.delegate->leftWorkForTheNextStart(), !commandEndsInTime);
            // The end has given up by now. The command still has to finish before the window is
            // torn down, and it cannot without this.
            if (!commandEndsInTime) release.set_value();
            ASSERT_TRUE(processEventsUntil([&] { return !project->isRunningLongCommand(); }));
        }
        if (commandEndsInTime) {
            vesk::WaveDocument reopened;
            const auto opened = reopened.initWithDataAtPath(vesk::Path(kept + "/Untitled.mrv"), false,
                                                            vesk::WaveDocument::BundleAccess::ReadOnly);
            ASSERT_TRUE(opened);
            EXPECT_EQ(reopened.markers(opened.value()).size(), 1u);
            EXPECT_EQ(reopened.lengthInFrames(opened.value()), 441) << "the command's change was not kept";
            EXPECT_TRUE(AppDelegate::keptDocumentsNotice());
        } else {
            // Closing an untitled window normally takes its bundle away. Here the bundle is the
            // only place with the unsaved marker, so it must have outlived the window.
            ASSERT_TRUE(std::filesystem::is_directory(scratchBundle))
                << "the working copy went with the window";
            const std::string scratch = std::filesystem::path(scratchBundle).parent_path();
            // Does what the next start would do. It is given the folder that holds the bundle and
            // not the bundle, which it has to find there by itself.
            EXPECT_TRUE(AppDelegate::bringBackUnsavedDocuments(scratch));
            vesk::WaveDocument reopened;
            const auto opened = reopened.initWithDataAtPath(vesk::Path(kept + "/Untitled.mrv"), false,
                                                            vesk::WaveDocument::BundleAccess::ReadOnly);
            ASSERT_TRUE(opened);
            EXPECT_EQ(reopened.markers(opened.value()).size(), 1u) << "the last finished change was not kept";
            // The import was still waiting behind the held command when the end gave up. Its 441
            // frames must not show up, even though it was let go afterwards.
            EXPECT_EQ(reopened.lengthInFrames(opened.value()), 0) << "an unfinished change was kept";
            const auto notice = AppDelegate::broughtBackDocumentsNotice();
            ASSERT_TRUE(notice);
            EXPECT_NE(notice->informativeText.find("\u201CUntitled.mrv\u201D"), std::string::npos)
                << notice->informativeText;
            // Clears away the bundle and the file beside it that has ".unsaved" added to its name.
            // For a path that is already gone both calls just report that nothing was removed.
            std::filesystem::remove_all(scratchBundle);
            std::filesystem::remove(scratchBundle + ".unsaved");
        }
        std::filesystem::remove_all(kept);
    }
}

TEST_F(ShellWindows, TheLaunchNoticeOfADamagedSettingsFileNamesWhereItWasSaved) {
    testsupport::TempDir folder;
    testsupport::TempDir::writeAll(folder / "Morva.plist", "<plist><dict><key>x</key>");
    // A store of its own on the broken file, so the standard one is not touched. By the time the
    // defaults are registered, it has moved the file aside and noted where.
    foundation::UserDefaults damaged(folder / "Morva.plist");
    damaged.registerDefaults(morvaRegisteredDefaults());
    ASSERT_TRUE(damaged.damagedFile());
    const std::string savedAs = damaged.damagedFile()->setAsideAt;
    // The saved copy must have the very bytes of the broken file, so that whatever the user had in
    // it can still be recovered by hand.
    EXPECT_EQ(testsupport::TempDir::readAll(savedAs), "<plist><dict><key>x</key>");
    const auto notices = setAsideUnusableSettings(damaged);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].informativeText.find("saved as " + savedAs), std::string::npos)
        << notices[0].informativeText;
}

// A stored text of megabytes (markup among it) is told by its first few characters: the notice
// stays a few sentences, however long the value.
TEST_F(ShellWindows, TheNoticeOfASetAsideTextShowsOnlyItsStart) {
    testsupport::TempDir folder;
    foundation::UserDefaults stored(folder / "Morva.plist");
    stored.registerDefaults(morvaRegisteredDefaults());
    // 2 << 20 is 2097152, so some two million letters follow the markup.
    stored.setObjectForKey(foundation::PlistValue("<h1>BIG</h1>" + std::string(2 << 20, 'x')),
                           kDocumentSampleRate);
    const auto notices = setAsideUnusableSettings(stored);
    ASSERT_EQ(notices.size(), 1u);
    const std::string& text = notices[0].informativeText;
    EXPECT_LT(text.size(), 400u);
    // The value is quoted from its start with the tags as they were stored, then cut after a few
    // of the letters.
    EXPECT_NE(text.find("documentFormat.sampleRate = \u201C<h1>BIG</h1>xxx"), std::string::npos) << text;
    // The key still answers after the setting aside, now with the registered rate, which is a
    // number. Getting text back would mean that the stored value is still in force.
    const auto answered = stored.objectForKey(kDocumentSampleRate);
    EXPECT_TRUE(answered && !answered->string()) << "the value was not set aside";
}

TEST_F(ShellWindows, ColourSchemeReachesEveryWindowAndChecksItsItem) {
    Application app;
    app.delegate->newDocument();
    app.delegate->newDocument();
    // The argument is the tag of the menu item: 1 belongs to "High-Octane" and is stored as
    // "HIOCTANE", 0 belongs to "Default".
    app.delegate->swtichColorScheme(1);
    EXPECT_EQ(defaults().stringForKey(kColorSchemeName), "HIOCTANE");
    uip::MenuItemState standard{"swtichColorScheme:", "Default", 0, false};
    uip::MenuItemState hiOctane{"swtichColorScheme:", "High-Octane", 1, false};
    // The returned value is whether the item can be used, which is true for both. The check mark
    // comes back in the item, so each state is passed by reference and read afterwards.
    EXPECT_TRUE(app.delegate->validateMenuItem(standard));
    EXPECT_TRUE(app.delegate->validateMenuItem(hiOctane));
    EXPECT_FALSE(standard.checked);
    EXPECT_TRUE(hiOctane.checked);
    defaults().removeObjectForKey(kColorSchemeName); // the registered "Default" checks tag 0
    app.delegate->validateMenuItem(standard);
    EXPECT_TRUE(standard.checked);
}

TEST_F(ShellWindows, FeedbackButtonFollowsItsSettingOncePerWindow) {
    Application app;
    app.delegate->newDocument();
    app.delegate->newDocument();
    // Collects the buttons by their title from all widgets of the window, because feedbackButton()
    // names one at most and could not give away a second.
    const auto buttons = [&](size_t index) {
        std::vector<NRUIButton*> found;
        for (auto* widget : app.window(index).window()->findChildren<QWidget*>())
            if (auto* button = dynamic_cast<NRUIButton*>(widget);
                button && button->title() == "Give Feedback")
                found.push_back(button);
        return found;
    };
    // True comes twice in a row: the second time the button is already there, and setting the same
    // value again must not add another.
    for (const bool shown : {false, true, true}) {
        defaults().setBoolForKey(shown, kShowFeedbackButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(buttons(0).size(), shown ? 1u : 0u);
        EXPECT_EQ(buttons(1).size(), shown ? 1u : 0u);
        // The window keeps the one it shows, and none while hidden.
        EXPECT_EQ(app.window(0).feedbackButton(), shown ? buttons(0).at(0) : nullptr);
    }
    // It stays at the top right of the title bar as the window changes size.
    auto* window = app.window(0).window();
    const QRect before = buttons(0).at(0)->geometry();
    // The space to the right of the button, to be compared after the window has grown by 120. An
    // unchanged margin means that the button moved those 120 pixels along with the edge.
    const int rightMargin = window->width() - before.right();
    window->resize(window->width() + 120, window->height() + 60);
    QCoreApplication::processEvents();
    const QRect after = buttons(0).at(0)->geometry();
    EXPECT_EQ(window->width() - after.right(), rightMargin);
    EXPECT_EQ(after.top(), before.top());
}

TEST_F(ShellWindows, WelcomeWindowWaitsForTheSecondLaunchAndTheReviewPromptForOneSecond) {
    for (const int64_t launches : {1, 2}) {
        Application app;
        int welcomes = 0, prompts = 0;
        // Stand in for the launch count, the welcome window and the prompt, so that the test picks
        // the count and only tallies the other two. They have to be set before the launch ends,
        // which is when they are used.
        app.delegate->setLaunchHooks(
            {[launches] { return launches; }, [&] { ++welcomes; }, [&] { ++prompts; }});
        defaults().setBoolForKey(true, kShowSplashScreen);
        app.delegate->applicationDidFinishLaunching();
        // Nothing may open during the launch call itself, not even on the second launch.
        EXPECT_EQ(welcomes, 0);
        ASSERT_TRUE(processEventsUntil([&] { return prompts == 1; }));
        // Looked at only after the prompt has come, by which time a welcome window must have come
        // too if it was due: none on the first launch, one on the second.
        EXPECT_EQ(welcomes, launches > 1 ? 1 : 0);
    }
}

// The welcome window has no menu bar of its own; the application's Quit shortcut works there too.
TEST_F(ShellWindows, QuitShortcutReachesTheDelegateFromTheWelcomeWindow) {
    Application app;
    NRSplashWindowController welcome(defaults(), QStringLiteral("Morva"));
    MainMenu::addCommandShortcut(welcome, "terminate:");
    welcome.showWindow();
    welcome.activateWindow();
    // A shortcut works only in the active window, so a key sent earlier would go unheard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&welcome, uitest::kStateWaitMs));
    QTest::keyClick(&welcome, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return !app.replies.empty(); }));
    // No editor window is open, so nothing can hold up the quit, and its one reply is true.
    EXPECT_EQ(app.replies, std::vector<bool>{true});
}

// Ctrl+, in an editor window opens the preferences; what changes there is seen at once in every
// open window, and closing the window gives the editor window its keyboard back.
TEST_F(ShellWindows, PreferencesOpenFromTheEditorWindowAndChangeEveryOpenWindowAtOnce) {
    // The check at the end, that an editor window gets the keyboard back, depends on this being
    // switched on before the preferences close.
    uip::returnFocusWhenWindowsClose();
    defaults().setBoolForKey(true, kShowFeedbackButton);
    Application app;
    app.delegate->applicationDidFinishLaunching();
    // The launch has opened window 0 and this is window 1. The preferences are called up from the
    // second, and a change there has to reach the first as well.
    app.delegate->newDocument();
    auto* editor = app.window(1).window();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor, uitest::kStateWaitMs));
    QTest::keyClick(editor, Qt::Key_Comma, Qt::ControlModifier);
    ZBSettingsWindowController& settings = app.delegate->settingsController();
    ASSERT_TRUE(processEventsUntil([&] { return settings.window() && settings.window()->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings.window(), uitest::kStateWaitMs));
    EXPECT_EQ(settings.selectedItemIdentifier(), ZBSettingsWindowController::kGeneralItemIdentifier);

    const auto feedbackButtons = [&](size_t index) {
        const auto widgets = app.window(index).window()->findChildren<QWidget*>();
        return std::count_if(widgets.begin(), widgets.end(), [](QWidget* widget) {
            auto* button = dynamic_cast<NRUIButton*>(widget);
            return button && button->title() == "Give Feedback";
        });
    };
    EXPECT_EQ(feedbackButtons(0) + feedbackButtons(1), 2);
    // The setting was stored as true, so one click turns it off, and the count over both windows
    // has to go from 2 to 0.
    QTest::mouseClick(settings.showFeedbackChecker(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(feedbackButtons(0) + feedbackButtons(1), 0);
    EXPECT_FALSE(defaults().boolForKey(kShowFeedbackButton));

    // The channel list's choice is the next new document's.
    QComboBox* channels = settings.documentFormatForm().channelCountBox;
    channels->setCurrentIndex(0);
    // Qt sends activated() only for a choice the user makes, not for setCurrentIndex(), so the
    // test sends it itself. Without it the form would not hear of the choice.
    Q_EMIT channels->activated(0);
    EXPECT_EQ(defaults().integerForKey(kDocumentChannelCount), 1);
    app.delegate->newDocument();
    EXPECT_EQ(app.window(2).project()->workingFormat().channelCount, 1);

    settings.window()->close();
    // Any editor window will do, but there has to be one: no active window, or the preferences
    // still being active, keeps the wait going.
    EXPECT_TRUE(processEventsUntil([&] {
        return QApplication::activeWindow() && QApplication::activeWindow() != settings.window();
    })) << "an editor window has the keyboard again";
    for (const char* key : {kShowFeedbackButton, kDocumentChannelCount})
        defaults().removeObjectForKey(key);
}

// The dialog runs modally; Cancel makes nothing, OK a document in the format chosen there.
TEST_F(ShellWindows, NewWithParametersMakesADocumentInTheChosenFormatOnOkOnly) {
    Application app;
    app.delegate->applicationDidFinishLaunching();
    // These keys are separate from the ones a plain new document uses. The dialog starts from
    // them, so accepting it unchanged has to give 48000, one channel and 24 bits.
    defaults().setIntegerForKey(48000, kCustomDocumentSampleRate);
    defaults().setIntegerForKey(1, kCustomDocumentChannelCount);
    defaults().setIntegerForKey(24, kCustomDocumentBitDepth);
    std::vector<QString> titles;
    // Escape goes first and must leave only the launch's window; Return then adds the second,
    // which is why the new document is looked for at index 1.
    for (const Qt::Key answer : {Qt::Key_Escape, Qt::Key_Return}) {
        QTimer::singleShot(0, [&titles, answer] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_TRUE(dialog);
            titles.push_back(dialog->windowTitle());
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, uitest::kStateWaitMs));
            // Keys go to the widget that has the focus, as a user's would, and to the dialog
            // itself when none has it.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, answer);
        });
        ASSERT_TRUE(app.delegate->tryToPerform("newDocumentWithParameters:", nullptr));
        EXPECT_EQ(app.delegate->editorControllers().size(), answer == Qt::Key_Escape ? 1u : 2u);
    }
    // Both titles are there only if the dialog came up each time, so the cancelled round is known
    // to have shown one too.
    EXPECT_EQ(titles, (std::vector<QString>{"New Document", "New Document"}));
    const auto project = app.window(1).project();
    EXPECT_EQ(project->workingFormat().sampleRate, 48000);
    EXPECT_EQ(project->workingFormat().channelCount, 1);
    // The 24 bits chosen make 3 bytes a sample.
    EXPECT_EQ(project->playbackFormat().bytePerSample, 3);
    for (const char* key : {kCustomDocumentSampleRate, kCustomDocumentChannelCount, kCustomDocumentBitDepth})
        defaults().removeObjectForKey(key);
}
