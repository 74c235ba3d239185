// Save, Save As, the native Save As and Import from the editor window, on files the tests write.
#include "morva/panels/SaveDestinationDialog.h"
#include "morva/panels/ZBExportPanelController.h"
#include "morva/project/ExportPanelJobs.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/RecentDocuments.h"
#include "morva/shell/ZBHistoryController.h"
#include "morva/shell/tests/EditorWindowFixture.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileCallCount.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ReleaseWitness.h"
#include "testsupport/Staircase.h"
#include "testsupport/TaggedSoundFile.h"
#include "vesk/foundation/Utils.h"
#include "vesk_v1/tests/v1_FixtureBundle.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

using namespace shelltest;

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string toolOutput(const std::string& command) {
    const auto run = testsupport::runTool(command);
    EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.output;
    return run.output;
}

void writeSoundFile(const std::string& path, int format) {
    testsupport::writeTaggedSoundFile(path, format, 44100,
                                      std::vector<std::vector<float>>(2, std::vector<float>(441, 0.25f)));
}

// A short stereo tone in a container our writers do not make.
void writeWithFFmpeg(const std::string& path, const std::string& codec) {
    toolOutput(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.01 -ac 2 -c:a " +
        codec + " '" + path + "'");
}

// A save shows the window saved before its command is over, and the window closes only after it.
bool writingIsOver(MorvaProject& project) {
    return !project.userInterfaceLocked && !project.isRunningLongCommand();
}

// The document opened as the application opens a file, in a window of its own.
struct OpenedFile {
    std::shared_ptr<AppDelegate> application = AppDelegate::create();

    // An empty path: a new document.
    explicit OpenedFile(const std::string& path) {
        if (path.empty())
            application->spawnNewEditorWindowWithDocument(newDocument(), {});
        else
            application->openFileAtPathAndSpawnNewEditorWindow(QString::fromStdString(path));
    }
    ~OpenedFile() {
        ScriptedSheets dontSave({AlertThirdButtonReturn});
        if (!application->editorControllers().empty()) close();
    }
    ZBWaveEditorWindowController& controller() const { return *application->editorControllers().back(); }
    MorvaProject& project() const { return *controller().project(); }
    // The import of a sound file has finished and nothing is left to write.
    bool settled() const {
        return processEventsUntil(
            [&] { return !controller().hasUnsavedChanges() && !project().userInterfaceLocked; });
    }
    // Deletes the first 100 frames, or drops a marker into an empty document, and waits until the
    // window shows the change.
    void edit() {
        if (project().document()->lengthInFrames(project().activeRevisionID()) > 100) {
            project().selectRange(vesk::Range(0, 100));
            project().deleteSelected();
        } else {
            project().dropMarker();
        }
        EXPECT_TRUE(processEventsUntil([&] { return controller().window()->isDocumentEdited(); }));
    }
    bool close() {
        controller().window()->close();
        QCoreApplication::processEvents();
        // A temporary bundle goes on a thread of its own: checks see it gone.
        (void)waitForTemporaryBundleRemovals(std::chrono::minutes(1));
        return application->editorControllers().empty();
    }
};

// A run of the Save As panel that picks `type` and presses OK.
std::function<int(ZBExportPanelController&)> okWithType(vesk::AudioFileType type) {
    return [type](ZBExportPanelController& panel) {
        const auto& types = ZBExportPanelController::exportFileTypes();
        panel.contentView();
        panel.fileFormatBox->setCurrentIndex(
            int(std::find(types.begin(), types.end(), type) - types.begin()));
        panel.onOKButton();
        return ZBExportPanelController::kResponseOK;
    };
}

enum class Route { SaveAs, BundleOnly, Rewritten };

struct SaveCase {
    const char* file; // empty: an untitled window
    std::function<void(const std::string& path)> make;
    Route route;
    // Run on the file after Save, and what its output must hold.
    std::string probe;
    std::vector<std::string> expected;
};

const char* const kSoxInfo = "sox --i ";
const char* const kCodec =
    "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of default=nw=1 ";

const std::vector<SaveCase>& saveCases() {
    static const std::vector<SaveCase> cases = {
        {"", {}, Route::SaveAs, "", {}},
        {"kept.mrv", [](const std::string& path) { writeBundle(path); }, Route::BundleOnly, "", {}},
        {"s16.wav",
         [](const std::string& path) { writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16); },
         Route::Rewritten,
         kSoxInfo,
         {"16-bit Signed Integer PCM", "= 341 samples"}},
        {"f32.wav",
         [](const std::string& path) { writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT); },
         Route::Rewritten,
         kSoxInfo,
         {"32-bit Floating Point PCM", "= 341 samples"}},
        {"tone.flac",
         [](const std::string& path) { writeSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16); },
         Route::Rewritten,
         kSoxInfo,
         {"FLAC", "= 341 samples"}},
        {"lossless.m4a",
         [](const std::string& path) { writeWithFFmpeg(path, "alac"); },
         Route::Rewritten,
         kCodec,
         {"codec_name=alac"}},
        // Its kind is in the header, not the name.
        {"kind.aif",
         [](const std::string& path) { writeWithFFmpeg(path, "pcm_s16be -tag:a twos -f aiff"); },
         Route::Rewritten,
         "head -c 12 ",
         {"AIFC"}},
        {"plain.aifc",
         [](const std::string& path) { writeWithFFmpeg(path, "pcm_s16be -f aiff"); },
         Route::Rewritten,
         "head -c 12 ",
         {"AIFF"}},
        {"clip.mov",
         [](const std::string& path) { writeWithFFmpeg(path, "pcm_s16le"); },
         Route::SaveAs,
         "",
         {}},
        {"clip.mp4", [](const std::string& path) { writeWithFFmpeg(path, "aac"); }, Route::SaveAs, "", {}},
        {"old.rix",
         [](const std::string& path) { v1_test::simpleBundle(441, 44100).write(path); },
         Route::SaveAs,
         "",
         {}},
    };
    return cases;
}

} // namespace

TEST(EditorWindowSave, RoutesByWhatTheWindowStandsFor) {
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(*c.file ? c.file : "untitled");
        testsupport::TempDir folder;
        const std::string path = *c.file ? folder / c.file : std::string();
        if (c.make) c.make(path);
        const std::string before = path.empty() ? std::string() : bytesOf(path);

        ErrorWindowWatcher errors;
        OpenedFile open(path);
        ASSERT_TRUE(open.settled());
        open.edit();

        ScriptedFileDialogs dialogs;
        ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
        switch (c.route) {
        case Route::SaveAs:
            EXPECT_EQ(dialogs.exportPanelRuns, 1);
            EXPECT_TRUE(open.controller().hasUnsavedChanges());
            EXPECT_EQ(path.empty() ? std::string() : bytesOf(path), before) << "the file is not touched";
            break;
        case Route::BundleOnly:
            EXPECT_EQ(dialogs.exportPanelRuns, 0);
            EXPECT_FALSE(open.project().document()->changedSinceSave());
            EXPECT_FALSE(open.controller().window()->isDocumentEdited());
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
                << "no export";
            break;
        case Route::Rewritten:
            EXPECT_EQ(dialogs.exportPanelRuns, 0);
            // The window counts the file as saved once the export has written the active revision.
            ASSERT_TRUE(open.settled());
            EXPECT_FALSE(open.controller().window()->isDocumentEdited());
            const std::string probed = toolOutput(c.probe + "'" + path + "'");
            for (const std::string& expected : c.expected)
                EXPECT_NE(probed.find(expected), std::string::npos) << expected << " in\n" << probed;
            EXPECT_EQ(RecentDocuments::recentDocuments().value(0).toStdString(), path);
            break;
        }
        EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
    }
}

namespace {

// Every file at path (the file itself, or those below a folder but its peak cache) with its bytes
// and modification time: what "left as it was" compares.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>
filesAt(const std::string& path) {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    const auto note = [&](const std::filesystem::path& file, const std::string& name) {
        files[name] = {bytesOf(file), std::filesystem::last_write_time(file)};
    };
    if (!std::filesystem::is_directory(path)) {
        note(path, ".");
        return files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        const std::string name = std::filesystem::relative(entry.path(), path).string();
        if (entry.is_regular_file() && !name.starts_with("peaks/")) note(entry.path(), name);
    }
    return files;
}

bool undoEnabled(ZBWaveEditorWindowController& controller) {
    uip::MenuItemState undo{"performUndo:", "Undo", 0, false};
    return controller.historyController()->validateMenuItem(undo);
}

} // namespace

// A file just opened is the document's first state: Undo is off and does nothing when sent anyway,
// and Save, with nothing changed, writes nothing (a lossy file is not encoded once more).
TEST(EditorWindowSave, AFileJustOpenedHasNothingToUndoAndSaveLeavesItAsItWas) {
    const struct {
        const char* file;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"s16.wav", [](const std::string& path) { writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16); }},
        {"lossy.mp3", [](const std::string& path) { writeWithFFmpeg(path, "libmp3lame"); }},
        {"kept.mrv", [](const std::string& path) { writeBundle(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::TempDir folder;
        const std::string path = folder / c.file;
        c.make(path);
        const auto before = filesAt(path);
        ErrorWindowWatcher errors;
        OpenedFile open(path);
        ASSERT_TRUE(open.settled());
        const auto opened = open.project().activeRevisionID();
        const auto length = open.project().document()->lengthInFrames(opened);
        // The bundle row holds a document with nothing done in it yet.
        if (!std::string_view(c.file).ends_with(".mrv")) {
            ASSERT_GT(length, 0);
        }

        EXPECT_FALSE(undoEnabled(open.controller()));
        EXPECT_FALSE(open.controller().tryToPerform("performUndo:", nullptr))
            << "Undo ran with nothing to undo";
        EXPECT_EQ(open.project().activeRevisionID(), opened);
        ScriptedSheets noQuestion;
        ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
        ASSERT_TRUE(processEventsUntil([&] { return writingIsOver(open.project()); }));
        EXPECT_TRUE(noQuestion.requests().empty());
        EXPECT_TRUE(filesAt(path) == before) << "the file was written again";
        EXPECT_EQ(open.project().document()->lengthInFrames(open.project().activeRevisionID()), length);
        EXPECT_FALSE(open.controller().window()->isDocumentEdited());

        // An edit and its undo come back to the file's state, and stop there.
        open.edit();
        ASSERT_TRUE(open.controller().historyController()->tryToPerform("performUndo:", nullptr));
        EXPECT_EQ(open.project().activeRevisionID(), opened);
        EXPECT_FALSE(undoEnabled(open.controller()));
        EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
    }
}

// Save of a document emptied of every frame over a file that held sound asks first; Cancel leaves the
// file, Save writes it.
TEST(EditorWindowSave, SavingAnEmptiedDocumentOverAFileWithSoundAsksFirst) {
    testsupport::TempDir folder;
    const std::string wave = folder / "tone.wav";
    writeSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto before = filesAt(wave);
    ErrorWindowWatcher errors;
    OpenedFile open(wave);
    ASSERT_TRUE(open.settled());
    const auto length = open.project().document()->lengthInFrames(open.project().activeRevisionID());
    open.project().selectRange(vesk::Range(0, length));
    open.project().deleteSelected();
    ASSERT_TRUE(processEventsUntil([&] { return open.controller().window()->isDocumentEdited(); }));
    ASSERT_EQ(open.project().document()->lengthInFrames(open.project().activeRevisionID()), 0);

    {
        ScriptedSheets cancel({AlertSecondButtonReturn});
        ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
        ASSERT_EQ(cancel.requests().size(), 1u);
        EXPECT_EQ(cancel.requests().front().message.toStdString(),
                  "Save \u201Ctone.wav\u201D with no sound in it?");
        EXPECT_EQ(cancel.requests().front().buttons, (QStringList{"Save", "Cancel"}));
        EXPECT_TRUE(writingIsOver(open.project()));
        EXPECT_TRUE(filesAt(wave) == before);
        EXPECT_TRUE(open.controller().window()->isDocumentEdited());
    }
    ScriptedSheets save({AlertFirstButtonReturn});
    ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
    ASSERT_TRUE(open.settled());
    EXPECT_EQ(save.requests().size(), 1u);
    EXPECT_EQ(toolOutput("sox --i -s '" + wave + "'"), "0\n");
    EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
}

namespace {

// Makes a folder refuse new files, also to root (which needs the immutable attribute); false
// when this system cannot.
bool makeUnwritable(const std::string& folder) {
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const auto refuses = [&] {
        const std::string probe = folder + "/probe";
        std::ofstream file(probe);
        if (!file) return true;
        file.close();
        std::filesystem::remove(probe);
        return false;
    };
    if (refuses()) return true;
    (void)testsupport::runTool("chattr +i '" + folder + "'");
    return refuses();
}

void makeWritable(const std::string& folder) {
    (void)testsupport::runTool("chattr -i '" + folder + "' 2>/dev/null");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// Waits, without running the event loop, until the planned failure has happened.
bool plannedFailureHappened(foundation::testing::FileOperation operation, int nth) {
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    while (foundation::testing::plannedCalls(operation) < nth)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

} // namespace

class EditorWindowFailedSave : public ::testing::TestWithParam<const char*> {};

// The edits then live only in the window's temporary bundle: nothing may let it go unasked.
TEST_P(EditorWindowFailedSave, KeepsTheFileAndTheWindowChangedUntilTheUserDropsTheEdits) {
    using foundation::testing::FileOperation;
    const std::string fault = GetParam();
    testsupport::TempDir folder;
    const std::string wave = folder / "tone.wav";
    writeSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string before = bytesOf(wave);

    ErrorWindowWatcher errors;
    OpenedFile open(wave);
    ASSERT_TRUE(open.settled());
    open.edit();
    const size_t alertsBefore = shownAlerts().size();
    const std::string bundle = open.project().documentPath().string();
    auto document = open.project().document();

    ScriptedFileDialogs dialogs;
    if (fault == "read-only folder") {
        if (!makeUnwritable(folder.path())) GTEST_SKIP() << "this system lets every folder be written";
        open.controller().saveDocument();
    } else {
        // A bundle that holds the revision already is not saved again, so the first rename of Save
        // is the export's. The event loop stays still until then, so that nothing else renames in
        // between.
        ASSERT_TRUE(open.project().saveBundle(open.project().activeRevisionID()));
        foundation::testing::failNth(FileOperation::Rename, 1);
        open.controller().saveDocument();
        ASSERT_TRUE(plannedFailureHappened(FileOperation::Rename, 1));
        foundation::testing::clearFailures();
    }
    // What the disk refused is told in a message box, never in the error report window.
    EXPECT_TRUE(processEventsUntil(
        [&] { return shownAlerts().size() > alertsBefore && writingIsOver(open.project()); }));
    QCoreApplication::processEvents();
    makeWritable(folder.path());

    EXPECT_EQ(shownAlerts().size(), alertsBefore + 1);
    EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
    EXPECT_EQ(bytesOf(wave), before);
    EXPECT_FALSE(document->changedSinceSave()) << "the bundle itself was saved";
    EXPECT_TRUE(open.controller().hasUnsavedChanges());
    EXPECT_TRUE(open.controller().window()->isDocumentEdited());

    ScriptedSheets sheets({AlertSecondButtonReturn, AlertThirdButtonReturn});
    EXPECT_FALSE(open.close()) << "Cancel keeps the window";
    EXPECT_TRUE(std::filesystem::exists(bundle));
    EXPECT_TRUE(open.close()) << "Don't Save lets it go";
    EXPECT_FALSE(std::filesystem::exists(bundle));
    EXPECT_EQ(sheets.requests().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Faults, EditorWindowFailedSave,
                         ::testing::Values("read-only folder", "failed rename"), [](const auto& info) {
                             return std::string(info.param[0] == 'r' ? "ReadOnlyFolder" : "FailedRename");
                         });

TEST(EditorWindowSave, NativeSaveAsMovesTheDocumentIntoTheChosenBundleWithItsWholeHistory) {
    testsupport::TempDir folder;
    const std::string chosen = folder / "out.mrv";
    OpenWindow open(newDocument());
    const std::string temporary = open.project().documentPath().string();
    open.edit();
    open.edit();
    const auto active = open.project().activeRevisionID();
    const auto document = open.project().document();

    ScriptedFileDialogs dialogs;
    dialogs.saveAnswers = {chosen};
    ASSERT_TRUE(open.controller().tryToPerform("forceSaveAsRIX:", nullptr));
    EXPECT_EQ(dialogs.saveRequests, std::vector<QString>{"Save as Morva Document"});
    EXPECT_EQ(dialogs.savedExtensions, vesk::AudioFileTypeExtensions(vesk::AudioFileTypeWaveDocument));
    ASSERT_TRUE(processEventsUntil([&] {
        return open.controller().window()->title() == "Morva - out.mrv" && writingIsOver(open.project());
    }));

    EXPECT_EQ(open.project().representedPath.value().string(), chosen);
    EXPECT_EQ(open.project().documentPath().string(), chosen);
    EXPECT_FALSE(open.controller().window()->isDocumentEdited());
    EXPECT_FALSE(std::filesystem::exists(temporary)) << "the old temporary bundle is gone";
    EXPECT_EQ(RecentDocuments::recentDocuments().value(0).toStdString(), chosen);

    vesk::WaveDocument reopened;
    auto opened =
        reopened.initWithDataAtPath(vesk::Path(chosen), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.value(), active);
    for (auto revision = active; document->canUndo(revision); revision = document->undo(revision)) {
        EXPECT_TRUE(reopened.hasDocumentRevision(revision));
        EXPECT_EQ(reopened.markers(revision), document->markers(revision));
    }
    EXPECT_TRUE(open.close());
    EXPECT_TRUE(std::filesystem::exists(chosen)) << "a bundle the user named stays";
}

// How the question before a Save that leaves markers out names them: points and regions counted
// apart, at most three captions of each, the unnamed ones only counted.
TEST(EditorWindowSave, TheMarkerQuestionNamesMarkersAndRegions) {
    const auto marker = [](int64_t id, int64_t length, const char* caption) {
        return vesk::Marker{id, id * 10, length, caption};
    };
    const struct {
        std::vector<vesk::Marker> markers;
        const char* said;
    } cases[] = {
        {{}, ""},
        {{marker(1, 0, "Verse")}, "a marker (\u201CVerse\u201D)"},
        {{marker(1, 5, "Solo")}, "a region (\u201CSolo\u201D)"},
        {{marker(1, 0, "")}, "a marker"},
        {{marker(1, 0, "A"), marker(2, 0, ""), marker(3, 9, "C")},
         "2 markers (\u201CA\u201D and 1 more) and a region (\u201CC\u201D)"},
        {{marker(1, 0, "A"), marker(2, 0, "B"), marker(3, 0, "C"), marker(4, 0, "D"), marker(5, 0, "E")},
         "5 markers (\u201CA\u201D, \u201CB\u201D, \u201CC\u201D and 2 more)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markersSaveDrops(c.markers), c.said);
}

// The real chooser of "Save as Morva Document…" says what it saves: a document, not an exported
// sound file.
TEST(EditorWindowSave, NativeSaveAsChooserIsTitledAndFilteredAsADocument) {
    OpenWindow open(newDocument());
    QString title;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no save dialog";
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->reject();
    });
    open.controller().forceSaveAsRIX();
    EXPECT_EQ(title, "Save as Morva Document");
    EXPECT_EQ(filters, QStringList{"Morva Document (*.mrv *.wnx)"});
}

// Save's export of the represented file and the native Save As write on a worker, each a long
// command of the project, so their window refuses to close until the write has ended, and closes
// then by itself. The document belongs to the main thread: it is let go there.
TEST(EditorWindowSave, ACloseAskedDuringAWriteWaitsForItAndTheDocumentGoesOnTheMainThread) {
    using foundation::testing::FileOperation;
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native Save As" : "Save");
        testsupport::TempDir folder;
        const std::string wave = folder / "tone.wav";
        writeSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        testsupport::ReleaseWitness release;
        auto open = std::make_unique<OpenWindow>(release.witness(newDocument()),
                                                 native ? pxo::optional<vesk::Path>() : vesk::Path(wave));
        ASSERT_TRUE(processEventsUntil([&] { return writingIsOver(open->project()); }));
        // A change for Save to write: with nothing changed it writes nothing.
        open->edit();
        ScriptedFileDialogs dialogs;
        dialogs.saveAnswers = {folder / "out.mrv"};

        // The job's last rename (the represented file, or the saved copy taking the new bundle's
        // name) waits until the window has been asked to close: the job holds no lock of the
        // document there.
        const std::string last = native ? folder / "out.mrv" : wave;
        std::promise<void> reached, proceed;
        std::atomic<bool> held{false};
        foundation::testing::setCallHook(
            FileOperation::Rename, [&, go = proceed.get_future().share()](const std::string& path) {
                if (path != last || dispatch::isMainThread() || held.exchange(true)) return;
                reached.set_value();
                go.wait();
            });
        if (native)
            open->controller().forceSaveAsRIX();
        else
            open->controller().saveDocument();
        // No event runs meanwhile: the window has not heard of the write, and waits for it all the same.
        ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        ScriptedSheets dontSave({AlertThirdButtonReturn});
        EXPECT_FALSE(open->close()) << "the window closed while it wrote its file";
        proceed.set_value();
        // The close asked for meanwhile happens once the write has ended (the window goes on the
        // pass after the write's last word, so the write being over is not yet enough).
        ASSERT_TRUE(processEventsUntil([&] { return open->delegate->willClose == 1; }));
        open->delegate->released.reset();
        open.reset();
        const bool released = processEventsUntil([&] { return release.released(); });
        foundation::testing::clearFailures();
        ASSERT_TRUE(released);
        EXPECT_EQ(release.releasingThread(), std::this_thread::get_id());
        if (native) {
            // The scratch bundle it was copied from went only after the copy: the saved one opens.
            vesk::WaveDocument reopened;
            EXPECT_TRUE(reopened.initWithDataAtPath(vesk::Path(folder / "out.mrv"), false,
                                                    vesk::WaveDocument::BundleAccess::ReadOnly));
        }
    }
}

TEST(EditorWindowSave, NativeSaveAsOntoItsOwnBundleIsAPlainSave) {
    testsupport::TempDir folder;
    const std::string bundle = folder / "kept.mrv";
    writeBundle(bundle);
    OpenedFile open(bundle);
    open.edit();
    const auto active = open.project().activeRevisionID();

    ScriptedFileDialogs dialogs;
    dialogs.saveAnswers = {bundle};
    open.controller().forceSaveAsRIX();
    ASSERT_TRUE(processEventsUntil(
        [&] { return !open.controller().window()->isDocumentEdited() && writingIsOver(open.project()); }));
    EXPECT_TRUE(open.close());

    vesk::WaveDocument reopened;
    auto opened =
        reopened.initWithDataAtPath(vesk::Path(bundle), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.value(), active);
    EXPECT_EQ(reopened.markers(active).size(), 1u);
}

TEST(EditorWindowSave, SaveAsRunsThePanelOnceAndTheWindowFollowsTheFileItWrote) {
    testsupport::TempDir folder;
    const std::string flac = folder / "out.flac";
    OpenWindow open(newDocument());
    open.edit();
    ScriptedFileDialogs dialogs;
    dialogs.saveAnswers = {flac};
    int nestedRuns = -1;
    dialogs.exportPanel = [&](ZBExportPanelController& panel) {
        // A second request while the panel runs does nothing.
        open.controller().saveDocumentAs();
        nestedRuns = dialogs.exportPanelRuns;
        EXPECT_EQ(open.controller().exportPanelController(), &panel);
        panel.contentView();
        panel.fileFormatBox->setCurrentIndex(3); // FLAC
        panel.onOKButton();
        return ZBExportPanelController::kResponseOK;
    };
    open.controller().saveDocumentAs();
    EXPECT_EQ(nestedRuns, 1);
    EXPECT_EQ(open.controller().exportPanelController(), nullptr);
    // The job saves the bundle after the export: the window closes once that has finished too.
    ASSERT_TRUE(processEventsUntil([&] {
        return open.controller().window()->title() == "Morva - out.flac" &&
               !open.project().userInterfaceLocked;
    }));
    EXPECT_FALSE(open.controller().window()->isDocumentEdited()) << "the file holds what the window shows";
    ScriptedSheets none;
    EXPECT_TRUE(open.close());
    EXPECT_TRUE(none.requests().empty());
}

// No sound file keeps the document's markers: the first save of a new document and Save As of a
// bundle to one ask as Save does, offering the document instead. Cancel writes nothing and the
// window stays changed; Save writes the file; the same markers are not asked about again.
TEST(EditorWindowSave, SaveAsToASoundFileAsksBeforeLeavingOutTheMarkers) {
    testsupport::TempDir folder;
    const std::string bundle = folder / "kept.mrv";
    writeBundle(bundle);
    const struct {
        const char* name;
        std::string opened; // empty: a new document
        const char* command;
    } cases[] = {{"new document, Save", "", "saveDocument:"}, {"bundle, Save As", bundle, "saveDocumentAs:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorWindowWatcher errors;
        OpenedFile open(c.opened);
        ASSERT_TRUE(open.settled());
        open.project().moveCursorToPosition(0);
        open.project().dropMarker();
        ASSERT_TRUE(processEventsUntil([&] { return open.controller().window()->isDocumentEdited(); }));
        const std::string wave = folder / (std::string(c.name).substr(0, 3) + ".wav");
        ScriptedFileDialogs dialogs;
        dialogs.exportPanel = okWithType(vesk::AudioFileTypeWAV);

        dialogs.saveAnswers = {wave};
        {
            ScriptedSheets cancel({AlertSecondButtonReturn});
            ASSERT_TRUE(open.controller().tryToPerform(c.command, nullptr));
            ASSERT_EQ(cancel.requests().size(), 1u);
            const AlertSheetRequest& asked = cancel.requests().front();
            EXPECT_TRUE(asked.message.endsWith("cannot keep your markers.")) << asked.message.toStdString();
            EXPECT_TRUE(asked.informativeText.contains("a marker")) << asked.informativeText.toStdString();
            EXPECT_EQ(asked.buttons.value(2), "Save as Morva Document\u2026");
        }
        EXPECT_TRUE(writingIsOver(open.project()));
        EXPECT_FALSE(std::filesystem::exists(wave));
        EXPECT_TRUE(open.controller().window()->isDocumentEdited());

        dialogs.saveAnswers = {wave};
        {
            ScriptedSheets save({AlertFirstButtonReturn});
            ASSERT_TRUE(open.controller().tryToPerform(c.command, nullptr));
            EXPECT_EQ(save.requests().size(), 1u);
            ASSERT_TRUE(processEventsUntil([&] {
                return open.controller().window()->title() ==
                           QString::fromStdString("Morva - " + wave.substr(folder.path().size() + 1)) &&
                       writingIsOver(open.project());
            }));
        }
        EXPECT_FALSE(open.controller().window()->isDocumentEdited());
        EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();

        // Another marker is news; the answer that keeps them opens the document's own save dialog
        // once the panel has gone.
        open.project().moveCursorToPosition(10);
        open.project().dropMarker();
        ASSERT_TRUE(processEventsUntil([&] { return open.controller().window()->isDocumentEdited(); }));
        dialogs.saveAnswers = {folder / "other.wav"};
        dialogs.saveRequests.clear();
        ScriptedSheets keep({AlertThirdButtonReturn});
        open.controller().saveDocumentAs();
        EXPECT_EQ(keep.requests().size(), 1u);
        ASSERT_TRUE(processEventsUntil([&] { return dialogs.saveRequests.size() == 2; }));
        EXPECT_EQ(dialogs.saveRequests.back(), "Save as Morva Document");
        EXPECT_FALSE(std::filesystem::exists(folder / "other.wav"));
    }
}

namespace {

struct NamedSaveCase {
    vesk::AudioFileType type;
    // What ffprobe says of every file of the type.
    std::string probed;
};

const std::vector<NamedSaveCase>& namedSaveCases() {
    static const std::vector<NamedSaveCase> cases = {
        {vesk::AudioFileTypeMP3, "codec_name=mp3"},
        {vesk::AudioFileTypeM4A, "codec_name=aac"},
        {vesk::AudioFileTypeOGG, "codec_name=vorbis"},
        {vesk::AudioFileTypeFLAC, "codec_name=flac"},
        {vesk::AudioFileTypeAppleLossless, "codec_name=alac"},
        {vesk::AudioFileTypeWAV, "format_name=wav"},
        {vesk::AudioFileTypeAIFF, "format_name=aiff"},
        {vesk::AudioFileTypeCAF, "format_name=caf"},
        {vesk::AudioFileTypeWaveDocument, ""},
    };
    return cases;
}

// Save As with the type, the save dialog answered with the typed path; true once the window
// represents the file named `written` and has finished writing it.
bool saveAs(OpenedFile& open, vesk::AudioFileType type, const std::string& typed,
            const std::string& written) {
    ScriptedFileDialogs dialogs;
    dialogs.saveAnswers = {typed};
    dialogs.exportPanel = okWithType(type);
    const QString startedAt = saveDialogStartPath(open.project().representedPath);
    open.controller().saveDocumentAs();
    EXPECT_EQ(dialogs.saveStartPaths, std::vector<QString>{startedAt});
    return processEventsUntil([&] {
        return open.controller().window()->title() == QString::fromStdString("Morva - " + written) &&
               writingIsOver(open.project());
    });
}

} // namespace

// Whatever name is typed, the chosen type decides the file: its extension is added when the name
// has none or another type's, and the file holds that type.
TEST(EditorWindowSave, SaveAsWritesTheChosenTypeWhateverExtensionTheNameHas) {
    for (const NamedSaveCase& c : namedSaveCases()) {
        const std::string own = vesk::AudioFileTypeExtensions(c.type).front().string();
        SCOPED_TRACE(own);
        testsupport::TempDir folder;
        const std::string source = folder / "tone.wav";
        writeSoundFile(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        ErrorWindowWatcher errors;
        OpenedFile open(source);
        ASSERT_TRUE(open.settled());

        const std::string other = c.type == vesk::AudioFileTypeWAV ? "flac" : "wav";
        QString upper = QString::fromStdString(own).toUpper();
        const std::vector<std::pair<std::string, std::string>> names = {
            {"plain", "plain." + own},
            {"own." + own, "own." + own},
            {"other." + other, "other." + other + "." + own},
            {"upper." + upper.toStdString(), "upper." + upper.toStdString()},
        };
        for (const auto& [typed, written] : names) {
            SCOPED_TRACE(typed);
            ASSERT_TRUE(saveAs(open, c.type, folder / typed, written));
            const std::string path = folder / written;
            if (c.type == vesk::AudioFileTypeWaveDocument) {
                EXPECT_TRUE(std::filesystem::is_directory(path));
                EXPECT_EQ(vesk::AudioFileTypeByFilename(vesk::Path(path)), vesk::AudioFileTypeWaveDocument);
            } else {
                const std::string probed = toolOutput(
                    "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name:format=format_name "
                    "-of default=nw=1 '" +
                    path + "'");
                EXPECT_NE(probed.find(c.probed), std::string::npos) << probed;
            }
            EXPECT_FALSE(std::filesystem::exists(folder / typed) && typed != written)
                << "nothing under the typed name";
        }
        EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
    }
}

// Save As of an open "tone.WAV" with the proposed name taken as it stands replaces that file: a name
// that differs only in the extension's letter case is the same file's name.
TEST(EditorWindowSave, SaveAsUnderTheProposedNameOfAnUpperCaseFileReplacesIt) {
    testsupport::TempDir folder;
    const std::string source = folder / "tone.WAV";
    writeSoundFile(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ErrorWindowWatcher errors;
    OpenedFile open(source);
    ASSERT_TRUE(open.settled());
    open.edit();
    const QString proposed = saveDialogStartPath(open.project().representedPath);
    ASSERT_EQ(proposed.toStdString(), folder / "tone");
    ASSERT_TRUE(saveAs(open, vesk::AudioFileTypeWAV, proposed.toStdString(), "tone.WAV"));
    // Saved in place, the title reads the same before the write: the write is over once its
    // temporary file has been renamed over the file.
    std::vector<std::string> names;
    EXPECT_TRUE(processEventsUntil([&] {
        names.clear();
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        return names == std::vector<std::string>{"tone.WAV"};
    })) << names.size()
        << " names in the folder";
    EXPECT_EQ(std::stoi(toolOutput("soxi -s '" + source + "'")), 441 - 100)
        << "the file does not hold the edit";
    EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
}

// A bundle whose folder was moved away while open: Save says the folder is gone and offers Save As,
// which saves the document where the user chooses; no error report, and the moved folder stays as
// it was.
TEST(EditorWindowSave, SaveOfABundleWhoseFolderWentAwaySaysSoAndOffersSaveAs) {
    testsupport::TempDir folder;
    const std::string bundle = folder / "kept.mrv", moved = folder / "moved.mrv";
    writeBundle(bundle);
    ErrorWindowWatcher errors;
    OpenedFile open(bundle);
    open.edit();
    std::filesystem::rename(bundle, moved);

    {
        ScriptedSheets cancel({AlertSecondButtonReturn});
        ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
        ASSERT_EQ(cancel.requests().size(), 1u);
        EXPECT_EQ(cancel.requests().front().message.toStdString(), "The document\u2019s folder is gone.");
        EXPECT_EQ(cancel.requests().front().informativeText.toStdString(),
                  "\u201Ckept.mrv\u201D is no longer in " + folder.path() +
                      ": it was moved or deleted while the document was open. Save As\u2026 saves the "
                      "document in a new place.");
        EXPECT_TRUE(open.controller().window()->isDocumentEdited());
    }
    ScriptedSheets saveAs({AlertFirstButtonReturn});
    ScriptedFileDialogs dialogs;
    dialogs.saveAnswers = {folder / "new.mrv"};
    dialogs.exportPanel = okWithType(vesk::AudioFileTypeWaveDocument);
    ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
    ASSERT_TRUE(processEventsUntil([&] {
        return open.controller().window()->title() == "Morva - new.mrv" && writingIsOver(open.project());
    }));
    EXPECT_FALSE(open.controller().window()->isDocumentEdited());
    EXPECT_FALSE(std::filesystem::exists(bundle));
    vesk::WaveDocument reopened;
    auto opened = reopened.initWithDataAtPath(vesk::Path(folder / "new.mrv"), false,
                                              vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.value(), open.project().activeRevisionID());
    EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
}

std::string streamOf(const std::string& path) {
    return toolOutput(
        "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
        "-of default=nw=1 '" +
        path + "'");
}

// Files that hold six channels get all six; MP3 mixes them down to two, with a word first, and
// stores the 192 kHz document at a rate it can hold. Save writes such a file again only once the
// user has agreed to what it drops.
TEST(EditorWindowSave, SixChannelsAreKeptWhereTheTypeHoldsThemAndMixedDownOnlyAfterAWord) {
    testsupport::TempDir folder;
    const std::string source = folder / "six.wav";
    toolOutput("sox -q -n -r 192000 -c 6 -b 24 '" + source + "' synth 0.05 sine 440");
    ErrorWindowWatcher errors;
    OpenedFile open(source);
    ASSERT_TRUE(open.settled());
    const struct {
        vesk::AudioFileType type;
        const char* name;
        const char* stream;
        std::vector<std::string> warnings;
    } cases[] = {
        {vesk::AudioFileTypeWAV, "six-out.wav", "codec_name=pcm_s24le\nsample_rate=192000\nchannels=6\n", {}},
        {vesk::AudioFileTypeFLAC, "six-out.flac", "codec_name=flac\nsample_rate=192000\nchannels=6\n", {}},
        {vesk::AudioFileTypeAppleLossless,
         "six-out.m4a",
         "codec_name=alac\nsample_rate=192000\nchannels=6\n",
         {}},
        {vesk::AudioFileTypeMP3,
         "six-out.mp3",
         "codec_name=mp3\nsample_rate=48000\nchannels=2\n",
         {"6 channels will be mixed down to 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shownAlerts().clear();
        ASSERT_TRUE(saveAs(open, c.type, folder / c.name, c.name));
        EXPECT_EQ(shownAlerts(), c.warnings);
        EXPECT_EQ(streamOf(folder / c.name), c.stream);
    }

    // The window now stands for the MP3 file: Save asks, and Cancel leaves everything as it was.
    const std::string mp3 = folder / "six-out.mp3";
    const std::string before = bytesOf(mp3);
    open.edit();
    {
        ScriptedSheets cancel({AlertSecondButtonReturn});
        ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
        ASSERT_EQ(cancel.requests().size(), 1u);
        const QString text = cancel.requests().front().informativeText;
        EXPECT_TRUE(text.contains("2 of its 6 channels") && text.contains("48000 Hz instead of 192000 Hz"))
            << text.toStdString();
        EXPECT_TRUE(writingIsOver(open.project()));
        EXPECT_TRUE(open.project().document()->changedSinceSave()) << "not even the bundle was saved";
        EXPECT_EQ(bytesOf(mp3), before);
        EXPECT_TRUE(open.controller().window()->isDocumentEdited());
    }
    ScriptedSheets save({AlertFirstButtonReturn});
    ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
    ASSERT_TRUE(open.settled());
    EXPECT_EQ(save.requests().size(), 1u);
    EXPECT_NE(bytesOf(mp3), before);
    EXPECT_EQ(streamOf(mp3), "codec_name=mp3\nsample_rate=48000\nchannels=2\n");
    EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
}

// Save As over the open 44.1 kHz MP3 keeps its rate, as Save does, without a word; a rate the user
// picks in the format sheet is a change to the file, which is asked first and named.
TEST(EditorWindowSave, SaveAsOverTheOpenFileKeepsItsRateOrAsksBeforeChangingIt) {
    testsupport::TempDir folder;
    const std::string mp3 = folder / "song.mp3";
    writeWithFFmpeg(mp3, "libmp3lame");
    ASSERT_EQ(streamOf(mp3), "codec_name=mp3\nsample_rate=44100\nchannels=2\n");
    ErrorWindowWatcher errors;
    OpenedFile open(mp3);
    ASSERT_TRUE(open.settled());
    for (const int rate : {0, 48000}) {
        SCOPED_TRACE(rate);
        open.edit();
        const std::string before = bytesOf(mp3);
        ScriptedFileDialogs dialogs;
        dialogs.saveAnswers = {mp3};
        dialogs.exportPanel = [&](ZBExportPanelController& panel) {
            panel.contentView();
            panel.fileFormatBox->setCurrentIndex(0); // MP3
            NRFileFormatConfigController& sheet = panel.fileFormatConfigController();
            if (rate) sheet.sampleRateBox->setCurrentIndex(sheet.indexForSampleRate(rate));
            panel.onOKButton();
            return ZBExportPanelController::kResponseOK;
        };
        ScriptedSheets cancel({AlertSecondButtonReturn});
        open.controller().saveDocumentAs();
        if (rate) {
            ASSERT_EQ(cancel.requests().size(), 1u);
            const QString text = cancel.requests().front().informativeText;
            EXPECT_TRUE(text.contains("48000 Hz instead of 44100 Hz")) << text.toStdString();
            EXPECT_TRUE(writingIsOver(open.project()));
            EXPECT_EQ(bytesOf(mp3), before);
        } else {
            EXPECT_TRUE(cancel.requests().empty()) << cancel.requests().front().informativeText.toStdString();
            ASSERT_TRUE(
                processEventsUntil([&] { return bytesOf(mp3) != before && writingIsOver(open.project()); }));
            EXPECT_EQ(streamOf(mp3), "codec_name=mp3\nsample_rate=44100\nchannels=2\n");
        }
    }
    EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
}

namespace {

// Bytes of a whole number, most significant first.
void putBigEndian(std::string& bytes, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
        bytes += char((value >> (8 * i)) & 0xff);
}

// A mono 32-bit Apple Lossless file of eight uncompressed packets: FFmpeg's encoder writes no more than
// 24 bits, so the packets are laid by hand in a CAF file and copied into an MPEG-4 one.
void writeAppleLossless32(const std::string& path) {
    constexpr uint32_t frames = 4096, rate = 48000, packets = 8;
    std::string packet;
    uint64_t bits = 0;
    int pending = 0;
    const auto put = [&](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1);
            if (++pending < 8) continue;
            packet += char(bits);
            bits = 0;
            pending = 0;
        }
    };
    put(0, 3 + 4 + 12 + 1 + 2); // one mono element, no size, no shift
    put(1, 1);                  // not compressed
    for (uint32_t i = 0; i < frames; ++i)
        put(uint32_t(int32_t(i * 0x10001u)), 32);
    put(7, 3); // the end element
    put(0, (8 - pending) % 8);
    std::string desc, cookie, table, data;
    putBigEndian(desc, std::bit_cast<uint64_t>(double(rate)), 8);
    desc += "alac";
    for (uint32_t field : {4u /* 32-bit source */, 0u, frames, 1u, 0u})
        putBigEndian(desc, field, 4);
    // Frames a packet, version, sample bits, three coder settings, channels, longest run, largest
    // packet, bit rate, sample rate.
    putBigEndian(cookie, frames, 4);
    for (uint64_t setting : {0, 32, 40, 10, 14, 1})
        putBigEndian(cookie, setting, 1);
    putBigEndian(cookie, 255, 2);
    putBigEndian(cookie, packet.size(), 4);
    putBigEndian(cookie, 0, 4);
    putBigEndian(cookie, rate, 4);
    putBigEndian(table, packets, 8);
    putBigEndian(table, uint64_t(packets) * frames, 8);
    putBigEndian(table, 0, 8); // no priming or remainder frames
    putBigEndian(data, 0, 4);  // the edit count
    for (uint32_t i = 0; i < packets; ++i) {
        // Each packet's size in three bytes of seven bits, the last without the high bit.
        for (int shift : {14, 7})
            table += char(0x80 | ((packet.size() >> shift) & 0x7f));
        table += char(packet.size() & 0x7f);
        data += packet;
    }
    std::string caf = "caff";
    putBigEndian(caf, 0x00010000, 4);
    for (auto [type, body] :
         {std::pair{"desc", &desc}, {"kuki", &cookie}, {"pakt", &table}, {"data", &data}}) {
        caf += type;
        putBigEndian(caf, body->size(), 8);
        caf += *body;
    }
    const std::string source = path + ".caf";
    std::ofstream(source, std::ios::binary) << caf;
    toolOutput("ffmpeg -v error -y -i '" + source + "' -c copy '" + path + "'");
    std::filesystem::remove(source);
}

std::string sampleBitsOf(const std::string& path) {
    return toolOutput(
        "ffprobe -v error -select_streams a:0 -show_entries stream=bits_per_raw_sample -of csv=p=0 '" + path +
        "'");
}

} // namespace

// An Apple Lossless file opened and saved in place keeps its channels and sample width with no
// question; one wider than the encoder writes is saved only after a word that names the loss.
TEST(EditorWindowSave, SaveKeepsTheChannelsAndWidthOfAnAppleLosslessFile) {
    testsupport::TempDir folder;
    const auto tone = [&](const std::string& name, const std::string& options) {
        toolOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.05 " +
                   options + " -c:a alac '" + (folder / name) + "'");
    };
    tone("six.m4a", "-ac 6 -sample_fmt s16p");
    tone("wide.m4a", "-ac 2 -sample_fmt s32p");
    writeAppleLossless32(folder / "deep.m4a");
    const struct {
        const char* name;
        const char* stream;
        const char* bitsBefore;
        const char* bitsAfter;
        const char* question;
    } cases[] = {
        {"six.m4a", "codec_name=alac\nsample_rate=48000\nchannels=6\n", "16\n", "16\n", nullptr},
        {"wide.m4a", "codec_name=alac\nsample_rate=48000\nchannels=2\n", "24\n", "24\n", nullptr},
        {"deep.m4a", "codec_name=alac\nsample_rate=48000\nchannels=1\n", "32\n", "24\n",
         "24-bit samples instead of 32-bit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder / c.name;
        ASSERT_EQ(sampleBitsOf(file), c.bitsBefore);
        ErrorWindowWatcher errors;
        OpenedFile open(file);
        ASSERT_TRUE(open.settled());
        open.edit();
        ScriptedSheets sheets({AlertFirstButtonReturn});
        ASSERT_TRUE(open.controller().tryToPerform("saveDocument:", nullptr));
        ASSERT_TRUE(open.settled());
        if (c.question) {
            ASSERT_EQ(sheets.requests().size(), 1u);
            EXPECT_TRUE(sheets.requests().front().informativeText.contains(c.question))
                << sheets.requests().front().informativeText.toStdString();
        } else {
            EXPECT_TRUE(sheets.requests().empty());
        }
        EXPECT_EQ(streamOf(file), c.stream);
        EXPECT_EQ(sampleBitsOf(file), c.bitsAfter);
        EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
    }
}

TEST(EditorWindowImport, WritesOverTheDocumentFromTheCursorAndGrowsItPastTheEnd) {
    testsupport::TempDir folder;
    const std::string wave = folder / "half.wav";
    testsupport::writeTaggedSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100,
                                      std::vector<std::vector<float>>(2, std::vector<float>(200, 0.5f)));
    OpenWindow open(staircaseBundle(folder / "stairs.mrv", 400), vesk::Path(folder / "stairs.mrv"));
    auto& project = open.project();
    project.moveCursorToPosition(300);

    ScriptedFileDialogs dialogs;
    dialogs.openAnswers = {wave};
    ASSERT_TRUE(open.controller().tryToPerform("importFile:", nullptr));
    EXPECT_EQ(dialogs.openRequests, std::vector<QString>{"Import Audio File"});
    // Beside the document, never the process's working folder.
    EXPECT_EQ(dialogs.openStartFolders, std::vector<QString>{QString::fromStdString(folder.path())});
    auto document = project.document();
    ASSERT_TRUE(
        processEventsUntil([&] { return document->lengthInFrames(project.activeRevisionID()) == 500; }));

    const auto samples = samplesOf(*document, project.activeRevisionID());
    for (size_t channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(samples[channel][299], testsupport::stair(299, channel)) << "kept before the cursor";
        EXPECT_EQ(samples[channel][300], 0.5f);
        EXPECT_EQ(samples[channel][499], 0.5f);
    }
    EXPECT_TRUE(document->metadata(project.activeRevisionID()).title.empty()) << "the file's tags stay out";

    uip::MenuItemState undo{"performUndo:", "Undo", 0, false};
    EXPECT_TRUE(open.controller().historyController()->validateMenuItem(undo));
    EXPECT_EQ(undo.title, "Undo \"Import: 'half.wav'\"") << "the file's quotes pair up inside the title's";
    ScriptedSheets dontSave({AlertThirdButtonReturn});
    EXPECT_TRUE(open.close());
}

TEST(EditorWindowInfo, ShowInfoOpensOneFloatingInfoWindowThatLeavesTheWindowWhenClosed) {
    ScriptedSheets dontSave({AlertThirdButtonReturn});
    OpenWindow open(newDocument());
    auto& controller = open.controller();
    const auto enabled = [&](const std::string& action) {
        uip::MenuItemState item{action, {}, 0, false};
        uip::Responder* responder = uip::firstInChainAnswering(&controller, action);
        return responder && responder->validateMenuItem(item);
    };
    EXPECT_TRUE(enabled("showInfoWindow:"));
    EXPECT_FALSE(enabled("batchExport:")) << "no marker yet";
    open.dropMarker();
    EXPECT_TRUE(enabled("batchExport:"));

    const size_t members = controller.subControllers().size();
    for (int shown = 0; shown < 2; ++shown)
        ASSERT_TRUE(uip::sendAction("showInfoWindow:", &controller, nullptr));
    ASSERT_TRUE(processEventsUntil([&] {
        return controller.infoWindowController() && controller.infoWindowController()->window() &&
               controller.infoWindowController()->window()->isVisible();
    }));
    EXPECT_EQ(controller.subControllers().size(), members + 1) << "one info window however often asked";

    controller.infoWindowController()->window()->close();
    ASSERT_TRUE(processEventsUntil([&] { return controller.infoWindowController() == nullptr; }));
    EXPECT_EQ(controller.subControllers().size(), members);
    EXPECT_TRUE(open.close());
}
