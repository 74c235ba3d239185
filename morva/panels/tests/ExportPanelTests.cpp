/*
 * Checks the export panel from its first defaults to a finished or failed export, and then the
 * rules that settle the destination's name. The panel fixture swaps the services the panel calls
 * for lambdas that record what they were given, so no real save dialog opens there. An export runs
 * in a fixed order: the panel stores its choices, asks for a destination, runs the job and reports
 * the end on the main thread, where exportTo() waits for it. The SaveDestination tests need no
 * panel: they call the naming functions directly, or run the real dialog under scripted input.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIBox/NRUIBox.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/ExportPanelFormat.h"
#include "morva/panels/SaveDestinationDialog.h"
#include "morva/panels/ZBExportPanelController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "testsupport/ExternalTool.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Utils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

using namespace panels::test;
namespace fs = std::filesystem;

namespace {

// The format box lists its types in the order of exportFileTypes(), so an index there is also a
// row. A type missing from the list gives the list's size, one past the last row.
int rowOf(vesk::AudioFileType type) {
    const auto& types = ZBExportPanelController::exportFileTypes();
    return int(std::find(types.begin(), types.end(), type) - types.begin());
}

QByteArray fileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one. A file that does not open fails the test and reads as empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

class ExportPanel : public PanelDocumentTest {
protected:
    void SetUp() override {
        PanelDocumentTest::SetUp();
        // The application names its own bundle kind at start-up.
        vesk::cfg::setWaveDocumentHumanReadableName("Morva Document (.mrv)");
        // The panel is built on the project and the defaults, so the base fixture has to be set up
        // first.
        m_panel = makePanel();
    }

    std::shared_ptr<ZBExportPanelController> makePanel() {
        ExportPanelServices services;
        // The answer is whatever m_destination holds. While it is empty, the panel sees a user who
        // dismissed the save dialog.
        services.chooseDestination = [this](const QString& title, const std::vector<vesk::Path>& extensions,
                                            const QString&) {
            m_askedTitle = title;
            m_askedExtensions = extensions;
            // The hook is taken out before it is called, so it runs once and cannot affect a later
            // export.
            if (m_whileChoosing) std::exchange(m_whileChoosing, nullptr)();
            return m_destination;
        };
        services.noteRecentDocument = [this](const vesk::Path& path) { m_recent.push_back(path.string()); };
        services.revealInFileViewer = [this](const vesk::Path& path) { m_revealed.push_back(path.string()); };
        services.jobDidFinish = [this](bool succeeded) { m_finished = succeeded; };
        auto panel = ZBExportPanelController::exportControllerForProject(m_project, services, *m_defaults);
        // Called for its effect and not its result: the controls can then be used although the
        // panel has no window yet.
        panel->contentView();
        return panel;
    }

    void select(vesk::AudioFileType type) { m_panel->fileFormatBox->setCurrentIndex(rowOf(type)); }
    QString label() const { return m_panel->audioFormatLabel->title(); }
    // OK with the destination, then waits for the job's completion on the main thread.
    bool exportTo(const std::string& destination) {
        m_destination = destination;
        // Cleared before OK, so the result of an earlier export cannot end the wait below at once.
        m_finished.reset();
        m_panel->onOKButton();
        EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_finished.has_value(); }));
        // Lets work that was queued behind the finish report run before a test looks at the
        // project.
        pumpMainQueue();
        // A wait that timed out has already failed the test above and counts here as a failed
        // export.
        return m_finished.value_or(false);
    }
    void typeTitle(const QString& title) {
        // Selecting all first makes the keys replace the old title instead of adding to it. Key
        // events are sent rather than setting the text, so the form sees an edit as from a user.
        m_panel->metadataForm().titleField->selectAll();
        QTest::keyClicks(m_panel->metadataForm().titleField, title);
    }
    std::string represented() const {
        return m_project->representedPath ? m_project->representedPath.value().string() : std::string("none");
    }

    std::shared_ptr<ZBExportPanelController> m_panel;
    std::optional<std::string> m_destination;
    QString m_askedTitle;
    std::vector<vesk::Path> m_askedExtensions;
    std::vector<std::string> m_recent;
    std::vector<std::string> m_revealed;
    // Empty until the job reports its end, then whether it succeeded.
    std::optional<bool> m_finished;
    // Runs once when the panel next asks for a destination, after it has stored its choices.
    std::function<void()> m_whileChoosing;
};

TEST_F(ExportPanel, FirstUseOnStereoOffersMP3WithBothBoxesOn) {
    // The window does not come with the controls, so tests that skip runModal() work without one.
    EXPECT_EQ(m_panel->window(), nullptr);
    EXPECT_EQ(m_panel->selectedFileType(), vesk::AudioFileTypeMP3);
    // The panel remembers the chosen type as a row number, so adding or moving a type in this list
    // changes what a stored setting selects.
    ASSERT_EQ(m_panel->fileFormatBox->count(), 9);
    EXPECT_EQ(m_panel->fileFormatBox->itemText(5).toStdString(),
              vesk::AudioFileTypeName(vesk::AudioFileTypeWAV));
    EXPECT_TRUE(m_panel->showFileInFinderCheckbox->isOn());
    EXPECT_TRUE(m_panel->exportMetadataCheckbox->isOn());
    EXPECT_EQ(label(), "44100hz/Stereo @ 192kbps") << "MP3 keeps the document's rate";
    EXPECT_TRUE(m_panel->metadataForm().isEnabled());
    EXPECT_TRUE(m_panel->configureFileFormatButton->isEnabled());
}

// The format line tells what the file will hold, not what the sheet was given: MP3 and AAC keep no
// sample width and at most two channels, MP3 only its own rates, Apple Lossless 24 bits at most.
TEST(ExportFormatLine, ShowsWhatTheFileWillHold) {
    // A format's numbers are rate, channels and bytes per sample, so {44100, 6, 3} reads as
    // 44100hz, 24bit, 6 Channels. The second case exceeds the MP3 limits: 96000 drops to 48000 and
    // six channels to Stereo. In the fourth, four bytes would be 32 bits, and Apple Lossless cuts
    // them to 24.
    const struct {
        vesk::AudioFileType type;
        vesk::AudioFormat format;
        int bitrate;
        bool appleLossless;
        const char* line;
    } cases[] = {
        {vesk::AudioFileTypeMP3, {44100, 2, 2}, 192, false, "44100hz/Stereo @ 192kbps"},
        {vesk::AudioFileTypeMP3, {96000, 6, 3}, 320, false, "48000hz/Stereo @ 320kbps"},
        {vesk::AudioFileTypeM4A, {48000, 6, 2}, 0, false, "48000hz/Stereo"},
        {vesk::AudioFileTypeM4A, {44100, 2, 4}, 0, true, "44100hz/24bit/Stereo"},
        {vesk::AudioFileTypeWAV, {44100, 6, 3}, 0, false, "44100hz/24bit/6 Channels"},
        {vesk::AudioFileTypeWaveDocument, {22050, 10, 4}, 0, false, "22050hz/32bit/10 Channels"},
    };
    for (const auto& c : cases) {
        vesk::AudioFileWriterFlags flags;
        flags.bitrate = c.bitrate;
        flags.useAppleLossless = c.appleLossless;
        EXPECT_EQ(audioFormatSummary(c.type, c.format, flags), c.line);
    }
}

TEST_F(ExportPanel, WaveEmptiesTheFormAndTheNativeTypeShowsTheDocumentsFormat) {
    vesk::WaveDocumentMetadata tags;
    tags.title = "Stored";
    ASSERT_TRUE(m_document->updateMetadata(m_audio, tags));
    // A new panel is made because the one from SetUp was built before the document had these tags.
    m_panel = makePanel();
    EXPECT_EQ(m_panel->metadataForm().titleField->text(), "Stored");

    select(vesk::AudioFileTypeWAV);
    EXPECT_FALSE(m_panel->metadataForm().isEnabled());
    // The form is emptied as well as disabled, so it does not show tags that the file will not
    // hold.
    EXPECT_EQ(m_panel->metadataForm().titleField->text(), "");
    EXPECT_EQ(m_panel->metadataForm().metaBox->title(), MetadataForm::kUnsupportedTitle);
    const auto proposed = m_document->proposedExportFormat(m_audio);
    // The format gives bytes per sample and the label shows bits, so 3 becomes 24bit.
    const QString documentFormat =
        QStringLiteral("%1hz/%2bit/Stereo").arg(int(proposed.sampleRate)).arg(proposed.bytePerSample * 8);
    EXPECT_EQ(label(), documentFormat) << "WAVE keeps the source's rate and depth";

    select(vesk::AudioFileTypeWaveDocument);
    EXPECT_TRUE(m_panel->metadataForm().isEnabled());
    // Emptying the form for WAVE must not lose the tags: they come back with a type that stores
    // them.
    EXPECT_EQ(m_panel->metadataForm().titleField->text(), "Stored");
    EXPECT_FALSE(m_panel->configureFileFormatButton->isEnabled());
    EXPECT_EQ(label(), documentFormat);
}

TEST_F(ExportPanel, ClosingTheSheetKeepsTypedTagsAndCancelKeepsTheConfirmedFormat) {
    typeTitle("Typed");
    // Good for both openings of the MP3 sheet below. Choosing another type makes a new sheet, so
    // the reference is not used after that.
    NRFileFormatConfigController& sheet = m_panel->fileFormatConfigController();
    m_panel->configureFileFormat();
    // Left at 22050 when Cancel comes, so the label shows whether the panel follows the confirmed
    // format or the controls.
    sheet.sampleRateBox->setCurrentIndex(sheet.indexForSampleRate(22050));
    sheet.onCanelButton();
    EXPECT_EQ(label(), "44100hz/Stereo @ 192kbps") << "Cancel exports with the old choice";
    EXPECT_EQ(m_panel->metadataForm().titleField->text(), "Typed");

    m_panel->configureFileFormat();
    sheet.bitRateBox->setCurrentIndex(sheet.indexForBitRate(128));
    sheet.onOKButton();
    // The rate is still 44100 although 22050 was picked before the Cancel, so reopening the sheet
    // has put its controls back to the confirmed format.
    EXPECT_EQ(label(), "44100hz/Stereo @ 128kbps");
    EXPECT_EQ(m_panel->metadataForm().titleField->text(), "Typed");

    select(vesk::AudioFileTypeM4A);
    select(vesk::AudioFileTypeMP3);
    EXPECT_EQ(label(), "44100hz/Stereo @ 128kbps") << "a new sheet starts from the remembered choice";
}

TEST_F(ExportPanel, CancelStoresTheChoicesAndLeavesTheBundle) {
    const auto before = folderDigest(bundlePath());
    select(vesk::AudioFileTypeFLAC);
    // On is the first-use default, so turning the box off is what makes the stored value below
    // tell something.
    m_panel->showFileInFinderCheckbox->setOn(false);
    // runModal() blocks in an event loop of its own. The button press is queued beforehand and
    // happens once that loop runs.
    QTimer::singleShot(0, [&] { m_panel->onCancelButton(); });
    EXPECT_EQ(m_panel->runModal(), ZBExportPanelController::kResponseCancel);
    EXPECT_EQ(folderDigest(bundlePath()), before);
    // Read through the defaults of a next start, so the choices must have been stored and not just
    // held in memory.
    const auto next = m_private.nextStart();
    EXPECT_EQ(next->integerForKey(kLastSelectedFileTypeKey), rowOf(vesk::AudioFileTypeFLAC));
    EXPECT_FALSE(next->boolForKey("export.last_show_file_in_finder"));
    EXPECT_FALSE(m_project->representedPath);
}

TEST_F(ExportPanel, OKWithoutADestinationKeepsThePanelOpen) {
    QTimer::singleShot(0, [&] {
        m_panel->onOKButton();
        EXPECT_EQ(m_askedTitle, ZBExportPanelController::kSavePanelTitle);
        EXPECT_EQ(m_askedExtensions, vesk::AudioFileTypeExtensions(vesk::AudioFileTypeMP3));
        // Checked inside the callback, because the panel is up just as long as runModal() runs.
        // The Cancel that follows is what lets runModal() return.
        EXPECT_TRUE(m_panel->window()->isVisible());
        m_panel->onCancelButton();
    });
    EXPECT_EQ(m_panel->runModal(), ZBExportPanelController::kResponseCancel);
    EXPECT_TRUE(m_panel->destinationPath().empty());
}

TEST_F(ExportPanel, AStoredRowOutsideTheListSelectsMP3) {
    // The value comes before the key in this call. 42 lies beyond the nine rows, as a setting from
    // a longer list might.
    m_defaults->setIntegerForKey(42, kLastSelectedFileTypeKey);
    EXPECT_EQ(makePanel()->selectedFileType(), vesk::AudioFileTypeMP3);
}

TEST_F(ExportPanel, MP3FromANativeWindowMovesTheDocumentToATemporaryBundle) {
    // A represented path equal to the bundle is what makes this a window on a native document.
    m_project->representedPath = vesk::Path(bundlePath());
    const auto before = folderDigest(bundlePath());
    typeTitle("Dawn");
    const std::string mp3 = m_tempDir / "Dawn.mp3";
    // exportTo() pumps the main queue inside the modal loop, and the successful export then closes
    // the panel with OK.
    QTimer::singleShot(0, [&] { EXPECT_TRUE(exportTo(mp3)); });
    EXPECT_EQ(m_panel->runModal(), ZBExportPanelController::kResponseOK);

    EXPECT_EQ(represented(), mp3);
    EXPECT_EQ(m_recent, std::vector<std::string>{mp3});
    EXPECT_EQ(m_revealed, std::vector<std::string>{mp3});
    // The window now stands for the MP3, so later edits must not reach the user's bundle. The
    // document therefore continues in a temporary one, and the typed title is stored there.
    EXPECT_TRUE(vesk::utils::fs::isTemporaryPath(m_document->path()));
    EXPECT_EQ(folderDigest(bundlePath()), before) << "the user's bundle is not written";
    EXPECT_EQ(m_document->metadata(m_audio).title, "Dawn");
    // A separate tool reads the file, so the check does not rest on the code that wrote it.
    const auto probe =
        testsupport::runTool("ffprobe -v error -show_entries format=format_name:format_tags=title "
                             "-of default=nw=1 '" +
                             mp3 + "'");
    EXPECT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_NE(probe.output.find("format_name=mp3"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("TAG:title=Dawn"), std::string::npos) << probe.output;
}

TEST_F(ExportPanel, FLACFromAWaveWindowLeavesTheBundleAlone) {
    const std::string wave = m_tempDir / "Take.wav";
    morva::test::writeFloatWave(vesk::Path(wave), samples(m_audio));
    m_project->representedPath = vesk::Path(wave);
    const auto before = folderDigest(bundlePath());
    select(vesk::AudioFileTypeFLAC);
    m_panel->showFileInFinderCheckbox->setOn(false);
    const std::string flac = m_tempDir / "Take.flac";
    ASSERT_TRUE(exportTo(flac));
    EXPECT_EQ(represented(), flac);
    EXPECT_TRUE(m_revealed.empty());
    // The window stood for the wave file and not for the bundle, so there is no reason to move the
    // document as there is for a native window.
    EXPECT_EQ(m_document->path().string(), bundlePath());
    EXPECT_EQ(folderDigest(bundlePath()), before);
    const auto test = testsupport::runTool("flac -t -s '" + flac + "'");
    EXPECT_EQ(test.exitCode, 0) << test.output;
    const auto info = testsupport::runTool("metaflac --show-bps --show-sample-rate '" + flac + "'");
    // metaflac prints one value per line in the order asked: 24 bits per sample, then the rate.
    EXPECT_EQ(info.output, "24\n44100\n");
}

TEST_F(ExportPanel, OggNamedOpusHoldsOpusAndOggHoldsVorbis) {
    select(vesk::AudioFileTypeOGG);
    m_panel->showFileInFinderCheckbox->setOn(false);
    // The type is the same in both rounds, and the ending of the file name alone decides the
    // codec.
    for (const auto& [name, codec] : {std::pair{"Take.opus", "opus\n"}, std::pair{"Take.ogg", "vorbis\n"}}) {
        const std::string file = m_tempDir / name;
        ASSERT_TRUE(exportTo(file)) << name;
        const auto probe = testsupport::runTool(
            "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + file + "'");
        EXPECT_EQ(probe.output, codec) << name;
    }
}

TEST_F(ExportPanel, NativeSaveAsFromAnUntitledWindowDeletesTheOldTemporaryBundle) {
    const vesk::Path scratch = vesk::utils::fs::tempFilePathWithFileExtension("rix2");
    // Saving moves the document into the temporary bundle. With no represented path set, that
    // makes an untitled window.
    ASSERT_TRUE(m_document->saveToPath(scratch, m_audio));
    select(vesk::AudioFileTypeWaveDocument);
    typeTitle("Kept");
    const std::string saved = m_tempDir / "Saved.rix2";
    ASSERT_TRUE(exportTo(saved));
    EXPECT_EQ(represented(), saved);
    EXPECT_EQ(m_document->path().string(), saved);
    // The old bundle goes because it was temporary. A user's bundle stays, as the MP3 test from a
    // native window shows.
    EXPECT_FALSE(fs::exists(scratch.string()));
    EXPECT_EQ(m_recent, std::vector<std::string>{saved});

    // Read-only: the job's thread may still be letting go of the document that wrote the bundle.
    auto reopened = std::make_shared<vesk::WaveDocument>();
    auto opened =
        reopened->initWithDataAtPath(vesk::Path(saved), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    // Opening answers with the revision that was active at the save. The initial revision is there
    // too, so Save As carries the history along and not just the current audio.
    EXPECT_EQ(opened.value(), m_audio);
    EXPECT_TRUE(reopened->hasDocumentRevision(m_initial));
    EXPECT_EQ(reopened->lengthInFrames(m_audio), 44100);
    EXPECT_EQ(reopened->metadata(m_audio).title, "Kept");
}

TEST_F(ExportPanel, SaveAsOntoTheOpenBundleKeepsIt) {
    m_project->representedPath = vesk::Path(bundlePath());
    select(vesk::AudioFileTypeWaveDocument);
    // Source and destination are the same folder here. Clearing away the old bundle after the
    // save, as for an untitled window, would delete what was just saved.
    ASSERT_TRUE(exportTo(bundlePath()));
    EXPECT_EQ(represented(), bundlePath());
    EXPECT_EQ(m_document->path().string(), bundlePath());
    EXPECT_TRUE(fs::exists(bundlePath()));
    EXPECT_FALSE(m_document->changedSinceSave());
}

TEST_F(ExportPanel, AFailedExportLeavesTheFileTheWindowAndTheBundle) {
    using foundation::testing::FileOperation;
    const std::string flac = m_tempDir / "Existing.flac";
    {
        QFile existing(QString::fromStdString(flac));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("an older file the user keeps");
    }
    const QByteArray existingBytes = fileBytes(flac);
    // An untitled window with an unsaved change, then a window on the native bundle.
    bind(revisionWithAudio(m_audio, 100));
    for (const bool untitled : {true, false}) {
        m_project->representedPath =
            untitled ? pxo::optional<vesk::Path>() : pxo::optional<vesk::Path>(vesk::Path(bundlePath()));
        // Taken before the export and compared after it: a failure must leave the unsaved state as
        // it was, whichever it was.
        const bool changed = m_document->changedSinceSave();
        const std::string representedBefore = represented();
        // The writers write their samples through their own descriptor: the file layer fails the
        // flush that finishes the file, or the move over the old one.
        for (const FileOperation operation : {FileOperation::Flush, FileOperation::Rename}) {
            SCOPED_TRACE(std::to_string(untitled) + " " + std::to_string(int(operation)));
            // bind() above replaced the project, so the panel from SetUp no longer fits, and a new
            // one also reads the represented path set for this round.
            m_panel = makePanel();
            select(vesk::AudioFileTypeFLAC);
            // Armed when the panel asks for a destination. Its choices are stored by then, so the
            // first failing operation belongs to the export and not to the saving of the defaults.
            m_whileChoosing = [operation] { foundation::testing::failNth(operation, 1); };
            EXPECT_FALSE(exportTo(flac));
            // Cleared at once, so a failure that was not used up cannot hit the next round.
            foundation::testing::clearFailures();
            EXPECT_EQ(fileBytes(flac), existingBytes);
            EXPECT_EQ(represented(), representedBefore);
            EXPECT_EQ(m_document->path().string(), bundlePath())
                << "the bundle step waits for a finished export";
            EXPECT_EQ(m_document->changedSinceSave(), changed);
            EXPECT_TRUE(m_revealed.empty());
            EXPECT_TRUE(m_recent.empty());
        }
    }
    const auto events = m_listener->events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const std::string& event) {
        // The listener keeps events as text, an error with its number in brackets as in error(57).
        // The prefix is enough where the number does not matter.
        return event.rfind("error(", 0) == 0;
    })) << "the document shows its own error";
}

TEST_F(ExportPanel, EachTypeShowsItsFormAndTheTagsOnlyWhereTheTypeStoresThem) {
    vesk::WaveDocumentMetadata tags;
    tags.title = "Morning";
    tags.artist = "Ana";
    tags.genre = "Jazz";
    tags.trackNumber = "1";
    tags.trackNumberMax = "9";
    ASSERT_TRUE(m_document->updateMetadata(m_audio, tags));
    m_panel = makePanel();
    // The ink of the title field's text line in each picture.
    std::map<std::string, int> titleInk;
    const auto picture = [&](const char* name) {
        // The window exists while the panel runs, so this may be called just from within the modal
        // loop below.
        QWidget& window = *m_panel->window();
        const QImage image = checkedWindowSnapshot(window, name);
        NRUITextField& field = *m_panel->metadataForm().titleField;
        // The snapshot is in window coordinates, so the field's corner is mapped into them before
        // its text area is cut out.
        const QRect area = textArea(QRect(field.mapTo(&window, QPoint()), field.size()));
        // The text is measured against the area's own common colour and not a fixed one, so a
        // disabled field in another shade can still count as empty.
        titleInk[name] = inkAgainst(image, area, commonColour(image, area));
    };
    QTimer::singleShot(0, [&] {
        picture("export-panel-mp3");
        select(vesk::AudioFileTypeWAV);
        picture("export-panel-wave-form-disabled");
        select(vesk::AudioFileTypeWaveDocument);
        picture("export-panel-native");
        select(vesk::AudioFileTypeMP3);
        m_panel->configureFileFormat();
        checkedWindowSnapshot(*m_panel->fileFormatConfigController().window(), "export-panel-mp3-sheet");
        // The sheet is cancelled before the panel it belongs to, and the panel's own Cancel then
        // ends runModal().
        m_panel->fileFormatConfigController().onCanelButton();
        m_panel->onCancelButton();
    });
    EXPECT_EQ(m_panel->runModal(), ZBExportPanelController::kResponseCancel);
    // The margin of 20 keeps a few stray pixels from passing as a title. The empty form below must
    // show no ink at all.
    EXPECT_GT(titleInk["export-panel-mp3"], 20) << "the title shows";
    EXPECT_EQ(titleInk["export-panel-wave-form-disabled"], 0) << "WAVE stores no tags: an empty form";
    EXPECT_GT(titleInk["export-panel-native"], 20) << "the bundle keeps its tags";
}

} // namespace

TEST(SaveDestination, TheChosenTypesExtensionIsAddedUnlessTheNameEndsInOneOfItsOwn) {
    // The first extension is the one that gets added, and each one in the list is accepted as
    // already there, in either letter case.
    const std::vector<vesk::Path> aiff{"aif", "aiff"};
    // A foreign ending is kept and added to, so song.wav gives song.wav.aif. The dot in v1.2
    // belongs to a folder, the dot of .hidden begins the name, and dots at the end are dropped
    // first, so trail... gives trail.aif.
    const struct {
        const char* typed;
        const char* settled;
    } cases[] = {
        {"/m/song", "/m/song.aif"},           {"/m/song.aiff", "/m/song.aiff"},
        {"/m/song.AIF", "/m/song.AIF"},       {"/m/song.wav", "/m/song.wav.aif"},
        {"/m/v1.2/song", "/m/v1.2/song.aif"}, {"/m/.hidden", "/m/.hidden.aif"},
        {"/m/trail.", "/m/trail.aif"},        {"/m/trail...", "/m/trail.aif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withChosenExtension(c.typed, aiff), c.settled) << c.typed;
}

// A name that differs from an existing file's only in the letter case of its extension is that
// file's name: accepting "X" proposed for the open "X.MP3" replaces it rather than adding "X.mp3".
TEST(SaveDestination, ANameDifferingOnlyInTheExtensionsCaseIsTheExistingFilesName) {
    testsupport::TempDir folder;
    // Holding both.MP3 beside both.mp3 needs a file system that tells letter case apart.
    for (const char* name : {"X.MP3", "both.MP3", "both.mp3", "Other.mp3"})
        testsupport::TempDir::writeAll(folder / name, "");
    const std::vector<vesk::Path> mp3{"mp3"};
    // A file of exactly the settled name comes first, so both.mp3 and both.MP3 each stay
    // themselves. X.Mp3 matches no file exactly and becomes the existing X.MP3. X.wav is first
    // settled as X.wav.mp3, which matches nothing.
    const struct {
        const char* typed;
        const char* settled;
    } cases[] = {
        {"X", "X.MP3"},
        {"X.mp3", "X.MP3"},
        {"X.Mp3", "X.MP3"},
        {"both.mp3", "both.mp3"},
        {"both.MP3", "both.MP3"},
        {"x", "x.mp3"}, // the name's own case counts
        {"Other.MP3", "Other.mp3"},
        {"new", "new.mp3"},
        {"X.wav", "X.wav.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withChosenExtension(folder / c.typed, mp3), folder / c.settled) << c.typed;
}

namespace {

// What the real save dialog gave and asked when `act` was done to it: the name its question
// to replace named (empty when it asked nothing), answered with `answer`.
struct DialogRun {
    // Empty when the dialog was dismissed without a choice.
    std::optional<std::string> chosen;
    QString asked;
};

DialogRun runSaveDialog(const std::string& folder, const std::vector<vesk::Path>& extensions,
                        const std::function<void(QFileDialog&)>& act, QMessageBox::StandardButton answer) {
    DialogRun run;
    // chooseSaveDestination() blocks until the dialog closes, so the script is queued first and
    // runs inside the dialog's own loop.
    QTimer::singleShot(0, [&] {
        // A QPointer turns null when the dialog is deleted, which the later callbacks can test.
        QPointer dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "the dialog did not come up";
        // A question comes up while the dialog answers the action, and is answered in its own loop.
        QTimer::singleShot(0, [&, dialog] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No question came up, so the recorded text stays empty.
            if (!box) return;
            run.asked = box->text();
            box->button(answer)->click();
            // After No the dialog stays open and would block for good, so it is dismissed here.
            // That is queued so the question can finish closing first, and it is dropped if the
            // dialog is gone by then.
            if (answer == QMessageBox::No && dialog) QTimer::singleShot(0, dialog, &QDialog::reject);
        });
        // Comes after the second timer is queued, because this call does not return while a
        // question is open.
        act(*dialog);
    });
    run.chosen = chooseSaveDestination("Export Audio File", extensions, QString::fromStdString(folder));
    return run;
}

} // namespace

// The question to replace names the file the dialog really writes, after the type's extension is
// settled ("UP" with MP3 is the existing "UP.MP3"); a bundle is chosen like a file, typed or
// double-clicked, rather than entered. No keeps the dialog and writes nothing.
TEST(SaveDestination, TheRealDialogAsksToReplaceTheNameReallyWritten) {
    testsupport::TempDir folder;
    testsupport::TempDir::writeAll(folder / "UP.MP3", "other audio");
    testsupport::TempDir::writeAll(folder / "dup.wav.mp3", "other audio");
    // The bundle is a real folder with content, which a file dialog would normally enter instead
    // of choose.
    fs::create_directories(folder / "song.mrv/clip");
    const std::vector<vesk::Path> mp3{"mp3"}, native{"mrv"};
    const auto type = [](const QString& name) {
        // Holds its own copy of the name, because it runs after type() has returned.
        return [name](QFileDialog& dialog) {
            // fileNameEdit is the object name of the line edit in Qt's own file dialog. A native
            // platform dialog has no such child.
            auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(field);
            field->setText(name);
            QTest::keyClick(field, Qt::Key_Return);
        };
    };
    // Emits the signal the dialog sends when a folder is entered, in place of a real double-click.
    const auto doubleClick = [&](const std::string& bundle) {
        return
            [bundle](QFileDialog& dialog) { emit dialog.directoryEntered(QString::fromStdString(bundle)); };
    };
    // An empty asked means that no file is in the way, as for new.mp3. dup.wav ends in no
    // extension of the chosen type, so the question is about dup.wav.mp3, and No leaves nothing
    // chosen.
    const struct {
        const char* what;
        std::vector<vesk::Path> extensions;
        std::function<void(QFileDialog&)> act;
        QMessageBox::StandardButton answer;
        QString asked;
        std::optional<std::string> chosen;
    } cases[] = {
        {"UP", mp3, type("UP"), QMessageBox::Yes, "UP.MP3", folder / "UP.MP3"},
        {"dup.wav", mp3, type("dup.wav"), QMessageBox::No, "dup.wav.mp3", std::nullopt},
        {"new", mp3, type("new"), QMessageBox::Yes, "", folder / "new.mp3"},
        {"song.mrv typed", native, type("song.mrv"), QMessageBox::Yes, "song.mrv", folder / "song.mrv"},
        {"song typed", native, type("song"), QMessageBox::No, "song.mrv", std::nullopt},
        {"song.mrv double-clicked", native, doubleClick(folder / "song.mrv"), QMessageBox::Yes, "song.mrv",
         folder / "song.mrv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DialogRun run = runSaveDialog(folder.path(), c.extensions, c.act, c.answer);
        EXPECT_EQ(run.asked, c.asked.isEmpty() ? QString()
                                               : QStringLiteral("\u201C") + c.asked +
                                                     QStringLiteral("\u201D already exists. Do you want to "
                                                                    "replace it?"));
        EXPECT_EQ(run.chosen, c.chosen);
    }
    // Still the old content although the answer was Yes: the dialog picks a path, and writing is
    // left to its caller.
    EXPECT_EQ(testsupport::TempDir::readAll(folder / "UP.MP3"), "other audio");
}

TEST(SaveDestination, StartsBesideTheRepresentedFileOrInTheMusicFolder) {
    // Just the last extension is taken off, so live.take.wav keeps its inner dot and the chosen
    // type can add its own ending.
    EXPECT_EQ(saveDialogStartPath(vesk::Path("/m/live.take.wav")), "/m/live.take");
    EXPECT_EQ(saveDialogStartPath(vesk::Path("/m/session.mrv")), "/m/session");

    testsupport::TempDir home;
    // The environment belongs to the whole process, so the old values are kept and put back at the
    // end for the tests that follow.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home / "config"));
    fs::create_directories(home / "config");
    // $HOME in this line means the temporary home set above, so the music folder is its Tunes
    // folder.
    testsupport::TempDir::writeAll(home / "config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    // Tunes is configured but does not exist yet, so the home folder is used. Once it is created
    // the same call finds it, so the answer is worked out anew and not remembered.
    EXPECT_EQ(saveDialogStartPath({}).toStdString(), home.path()) << "no music folder yet";
    fs::create_directories(home / "Tunes");
    EXPECT_EQ(saveDialogStartPath({}).toStdString(), home / "Tunes");
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
