#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/ExportPanelFormat.h"
#include "morva/panels/ZBBatchExportPanelController.h"
#include "morva/project/BatchExportJob.h"
#include "morva/project/BatchExportNaming.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/Staircase.h"
#include "testsupport/TempDir.h"
#include "vesk/audiofile/PendingFile.h"

#include <QComboBox>
#include <QTimer>

#include <sndfile.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace panels::test;
namespace fs = std::filesystem;

namespace {

// `position` is the marker's index from 0; it shows in the name only when the caption leaves
// nothing usable.
struct CaptionCase {
    std::string caption;
    size_t position;
    std::string name;
};

TEST(BatchExportNaming, CaptionsBecomeOneSafeNameInsideTheFolder) {
    // Each accented letter is two bytes, so 150 of them make 300 bytes and the 200-byte limit
    // keeps 100. With one "a" in front the limit falls inside a letter, and the cut steps back to
    // 1 + 99 * 2 = 199 bytes.
    std::string accents, accentsCut, oddAccents, oddAccentsCut = "a";
    for (int i = 0; i < 150; ++i)
        accents += "\xc3\xa9";
    for (int i = 0; i < 100; ++i)
        accentsCut += "\xc3\xa9";
    oddAccents = "a" + accents;
    for (int i = 0; i < 99; ++i)
        oddAccentsCut += "\xc3\xa9";
    // Separators, control characters and bytes that are not valid UTF-8 each become an underscore,
    // and leading dots go. An empty remainder is named from the position plus one, so index 3
    // gives "Marker 4". The last caption holds an overlong slash (two bytes) and an encoded
    // surrogate (three), hence two and three underscores. Its literal is split because "b" would
    // otherwise be read as another hex digit of the escape.
    const CaptionCase cases[] = {
        {"Intro", 0, "Intro"},
        {"../x", 0, "_x"},
        {"/etc/x", 1, "_etc_x"},
        {".hidden", 2, "hidden"},
        {"", 3, "Marker 4"},
        {" . ..", 6, "Marker 7"},
        {"a\nb\tc\x7f", 0, "a_b_c_"},
        {"Take 2.", 0, "Take 2."},
        {accents, 0, accentsCut},
        {oddAccents, 0, oddAccentsCut},
        {"\xff\xfe take", 0, "__ take"},
        {"caf\xc3", 0, "caf_"},
        {"a\xc0\xaf"
         "b\xed\xa0\x80",
         0, "a__b___"},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.caption);
        const std::string name = fileNameForCaption(c.caption, c.position);
        EXPECT_EQ(name, c.name);
        EXPECT_LE(name.size(), 200u);
    }
}

// The width comes from the count and not from the number itself, with two digits at least, so
// names sort in track order: the first of 120 is 001.
TEST(BatchExportNaming, TrackPrefixesWidenWithTheCount) {
    EXPECT_EQ(numberedFileName("Intro", 0, 3), "01 Intro");
    EXPECT_EQ(numberedFileName("x", 98, 99), "99 x");
    EXPECT_EQ(numberedFileName("x", 0, 120), "001 x");
    EXPECT_EQ(numberedFileName("x", 119, 120), "120 x");
    EXPECT_EQ(numberedFileName("x", 0, 1000), "0001 x");
    EXPECT_EQ(numberedFileName("x", 999, 1000), "1000 x");
}

TEST(BatchExportRegions, PointMarkersRunToTheNextMarkerOrTheEnd) {
    // The last marker lies beyond the 8000 frames passed as the length, so "b" at 5000 must run to
    // 8000, a length of 3000, and not to 9000.
    const std::vector<vesk::Marker> markers{
        {1, 1000, 0, "a"}, {2, 2000, 500, "range"}, {3, 5000, 0, "b"}, {4, 9000, 0, "past the end"}};
    const auto region = [&](size_t i) { return regionOfMarker(markers, markers[i], 8000); };
    EXPECT_EQ(region(0), vesk::Range(1000, 1000)) << "the range marker's start ends it";
    EXPECT_EQ(region(1), vesk::Range(2000, 500)) << "a range marker keeps its extent";
    EXPECT_EQ(region(2), vesk::Range(5000, 3000)) << "a marker past the end does not count";
}

// Holds the output folder and records what the panel asks of its services. The service callbacks
// capture the fixture, so panels must not outlive the test.
class BatchExport : public PanelDocumentTest {
protected:
    void SetUp() override {
        PanelDocumentTest::SetUp();
        m_folder = m_output.path();
    }

    std::shared_ptr<ZBBatchExportPanelController> makePanel() {
        BatchExportPanelServices services;
        // Stands in for the folder dialog. The answer is whatever m_folder holds at the time of
        // the call, so a test can change it between two choices.
        services.chooseFolder = [this](const QString& title) {
            m_askedTitle = title;
            // The hook is taken out before it runs, so it fires for one choice only.
            if (m_whileChoosing) std::exchange(m_whileChoosing, nullptr)();
            return m_folder;
        };
        services.openFolderInFileViewer = [this](const vesk::Path& folder) {
            m_opened.push_back(folder.string());
        };
        services.batchDidFinish = [this](size_t failed) { m_failed = failed; };
        auto panel =
            ZBBatchExportPanelController::batchExportControllerForProject(m_project, services, *m_defaults);
        // Builds the content now, since the tests reach for the panel's controls before a window
        // is shown.
        panel->contentView();
        return panel;
    }

    // A revision of `frames` frames with the markers, made the project's active one.
    void useMarkers(const std::vector<vesk::Marker>& markers, vesk::Int64 frames = 8000) {
        bind(revisionWithAudio(m_initial, frames, false, markers));
    }

    // Picks the row by looking the type up in the panel's own list, so the tests do not depend on
    // the order of the rows.
    void select(ZBBatchExportPanelController& panel, vesk::AudioFileType type) {
        const auto& types = ZBBatchExportPanelController::batchFileTypes();
        panel.fileFormatBox->setCurrentIndex(
            int(std::find(types.begin(), types.end(), type) - types.begin()));
    }

    // OK, then waits for the job to report its end on the main thread.
    size_t exportWith(ZBBatchExportPanelController& panel) {
        // Without the reset, the count from an earlier batch in the same test would end the wait
        // at once.
        m_failed.reset();
        panel.onOKButton();
        EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_failed.has_value(); }));
        // Runs what is still queued on the main thread after the report, so that the checks see
        // its effects too.
        pumpMainQueue();
        // A batch that never reports gives the largest size_t, which matches no expected count of
        // failures.
        return m_failed.value_or(size_t(-1));
    }

    // Lists hidden files and links as well as finished exports, so a leftover temporary file makes
    // an exact comparison fail.
    std::set<std::string> writtenFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_output.path()))
            names.insert(entry.path().filename());
        return names;
    }

    // Every tag of the file as ffprobe reads it, one "TAG:key=value" a line, keys lower-cased.
    std::string probeTags(const std::string& file) const {
        const auto probe = testsupport::runTool(
            "ffprobe -v error -show_entries format_tags -of default=nw=1 '" + (m_output / file) + "'");
        EXPECT_EQ(probe.exitCode, 0) << probe.output;
        std::string tags;
        std::istringstream lines(probe.output);
        for (std::string line; std::getline(lines, line);) {
            // Only the key is lower-cased, because its case can differ between formats while the
            // value must match exactly: "TAG:title=Intro" becomes "tag:title=Intro". On a line
            // without "=", the size check stops the loop.
            const size_t equals = line.find('=');
            for (size_t i = 0; i < equals && i < line.size(); ++i)
                line[i] = char(std::tolower(line[i]));
            tags += line + "\n";
        }
        return tags;
    }

    testsupport::TempDir m_output;
    std::optional<std::string> m_folder;
    QString m_askedTitle;
    // Runs once, inside the next folder choice.
    std::function<void()> m_whileChoosing;
    std::vector<std::string> m_opened;
    // Empty until the batch reports; then the number of files that failed.
    std::optional<size_t> m_failed;
};

TEST_F(BatchExport, NumberedMP3sAreTaggedAsTracksWhateverTheFormSays) {
    useMarkers({{1, 0, 0, "Intro"}, {2, 2000, 0, "Verse"}, {3, 5000, 0, "Outro"}});
    auto panel = makePanel();
    EXPECT_EQ(panel->selectedFileType(), vesk::AudioFileTypeMP3);
    EXPECT_EQ(panel->audioFormatLabel->title(), "44100hz/Stereo @ 192kbps");
    // The form's 7 of 9 below is there to be overruled: the tags must read 1/3, 2/3 and 3/3, while
    // the artist is taken over unchanged.
    panel->includeTrackNumbersCheckbox->setOn(true);
    panel->metadataForm().artistField->setText("Ana");
    panel->metadataForm().trackNumberField->setText("7");
    panel->metadataForm().trackNumberMaxField->setText("9");
    EXPECT_EQ(exportWith(*panel), 0u);

    EXPECT_EQ(m_askedTitle, ZBBatchExportPanelController::kFolderPanelTitle);
    EXPECT_EQ(writtenFiles(), (std::set<std::string>{"01 Intro.mp3", "02 Verse.mp3", "03 Outro.mp3"}));
    const char* const captions[] = {"Intro", "Verse", "Outro"};
    for (int i = 0; i < 3; ++i) {
        const std::string tags = probeTags(numberedFileName(captions[i], size_t(i), 3) + ".mp3");
        EXPECT_NE(tags.find(std::string("tag:title=") + captions[i]), std::string::npos) << tags;
        // Numbered by the region, counted by the files, whatever the form says.
        EXPECT_NE(tags.find("tag:track=" + std::to_string(i + 1) + "/3\n"), std::string::npos) << tags;
        EXPECT_NE(tags.find("tag:artist=Ana"), std::string::npos) << tags;
    }
    // Each file has its own begin and finish, as the window's progress shows them.
    EXPECT_EQ(m_listener->count("finishExport"), 3);
    EXPECT_EQ(m_opened, std::vector<std::string>{m_output.path()}) << "the folder is shown once, at the end";
}

TEST_F(BatchExport, HostileCaptionsStayInsideTheFolderAndKeepTheirTitles) {
    std::string accents;
    for (int i = 0; i < 150; ++i)
        accents += "\xc3\xa9";
    useMarkers({{1, 0, 0, "../x"},
                {2, 1000, 0, "/etc/x"},
                {3, 2000, 0, ".hidden"},
                {4, 3000, 0, ""},
                {5, 4000, 0, "a\nb"},
                {6, 5000, 0, accents},
                {7, 6000, 0, "\xff\xfe take"},
                {8, 7000, 0, "caf\xc3"}});
    // Where "../x" would land if the caption were used as a path.
    const std::string outside = fs::path(m_output.path()).parent_path() / "x.flac";
    auto panel = makePanel();
    select(*panel, vesk::AudioFileTypeFLAC);
    // Leaves the names without prefixes; the tags are still numbered, as the 1 of 8 below shows.
    panel->includeTrackNumbersCheckbox->setOn(false);
    EXPECT_EQ(exportWith(*panel), 0u);

    EXPECT_EQ(writtenFiles(),
              (std::set<std::string>{"_x.flac", "_etc_x.flac", "hidden.flac", "Marker 4.flac", "a_b.flac",
                                     fileNameForCaption(accents, 5) + ".flac", "__ take.flac", "caf_.flac"}));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists("/etc/x.flac"));
    const std::string tags = probeTags("_x.flac");
    // Looks for the value alone, with its line end, so the check does not depend on the key's name
    // and 1/80 would not pass.
    EXPECT_NE(tags.find("=1/8\n"), std::string::npos) << "track 1 of 8: " << tags;
    EXPECT_NE(tags.find("tag:title=../x\n"), std::string::npos)
        << "the title keeps the caption as typed: " << tags;
}

TEST_F(BatchExport, EqualCaptionsAndEarlierExportsNeverOverwriteAFile) {
    useMarkers({{1, 0, 0, "Take"}, {2, 4000, 0, "Take"}});
    // The second round exports into the same folder. Take and Take_1 are taken by then, so its two
    // files become Take_2 and Take_3.
    for (const auto& expected :
         {std::set<std::string>{"Take.wav", "Take_1.wav"},
          std::set<std::string>{"Take.wav", "Take_1.wav", "Take_2.wav", "Take_3.wav"}}) {
        auto panel = makePanel();
        select(*panel, vesk::AudioFileTypeWAV);
        panel->includeTrackNumbersCheckbox->setOn(false);
        EXPECT_EQ(exportWith(*panel), 0u);
        EXPECT_EQ(writtenFiles(), expected);
    }
}

// A batch killed while it writes a file leaves nothing under that file's name, only the hidden file
// it was writing, which the next batch into the folder removes.
TEST_F(BatchExport, AKilledBatchLeavesNoFileUnderItsNameAndTheNextClearsWhatItLeft) {
    useMarkers({{1, 0, 0, "one"}, {2, 4000, 0, "two"}});
    // The document, revision, format and markers are fetched before the fork, leaving the child
    // little more than the export itself to run.
    auto document = m_document;
    const auto revision = m_project->activeRevisionID();
    vesk::AudioFormat format = document->proposedExportFormat(revision);
    // Two bytes a sample make the first region 4000 frames * 2 channels * 2 bytes = 16,000 bytes,
    // well over the limit set in the child.
    format.bytePerSample = 2;
    const BatchExportRequest request{vesk::Path(m_output.path()), vesk::AudioFileTypeWAV, format, {}, false};
    const std::vector<vesk::Marker> markers = document->allMarkers(revision);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first file's 16,000 bytes do not fit: the process ends inside it, as a kill ends it.
        const rlimit noCore{0, 0};
        // Writing past 8192 bytes raises SIGXFSZ.
        const rlimit size{8192, 8192};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &size);
        // An ignored SIGXFSZ would turn the signal into a failed write, and the child would live
        // on. The _exit further down keeps a child that does survive from running the parent's
        // exit handlers or the remaining tests.
        std::signal(SIGXFSZ, SIG_DFL);
        (void)exportMarkerRegions(*document, revision, markers, request);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves that the child died inside a write; a child that ended in some other way would make
    // the checks below meaningless.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    const auto left = writtenFiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(foundation::isReplacementTemporaryName(*left.begin(), vesk::PendingFile::kExportKind))
        << *left.begin();

    // The comparison at the end is exact, so it also shows that the leftover hidden file is gone.
    auto panel = makePanel();
    select(*panel, vesk::AudioFileTypeWAV);
    panel->includeTrackNumbersCheckbox->setOn(false);
    EXPECT_EQ(exportWith(*panel), 0u);
    EXPECT_EQ(writtenFiles(), (std::set<std::string>{"one.wav", "two.wav"}));
}

TEST_F(BatchExport, ManyMarkersGetThreeDigitPrefixes) {
    std::vector<vesk::Marker> markers;
    // Markers 10 frames apart in 1200 frames give 120 regions of 10 frames each. The captions are
    // equal, so the prefixes alone tell the files apart.
    for (int i = 0; i < 120; ++i)
        markers.push_back({i + 1, i * 10, 0, "m"});
    useMarkers(markers, 1200);
    auto panel = makePanel();
    select(*panel, vesk::AudioFileTypeWAV);
    panel->includeTrackNumbersCheckbox->setOn(true);
    EXPECT_EQ(exportWith(*panel), 0u);
    const auto files = writtenFiles();
    EXPECT_EQ(files.size(), 120u);
    // The set sorts names as text; the padding makes that the numeric order, so its ends are the
    // first and last track.
    EXPECT_EQ(*files.begin(), "001 m.wav");
    EXPECT_EQ(*files.rbegin(), "120 m.wav");
}

// Reads back a float WAVE: its frame count and its first and last samples of channel 0.
struct WaveRead {
    // These defaults come back for a file that cannot be opened or holds no frames.
    sf_count_t frames = 0;
    float first = -1, last = -1;
};
// The samples are interleaved, so channel 0 of the last frame sits one channel count before the
// end: 2000 stereo frames fill 4000 floats, and that sample is at index 3998.
WaveRead readWave(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (!file) return {};
    std::vector<float> frames(size_t(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    if (frames.empty()) return {};
    return {info.frames, frames.front(), frames[frames.size() - size_t(info.channels)]};
}

TEST_F(BatchExport, EachFileHoldsItsMarkersRegion) {
    // A point marker at 1000 before one at 5000, a range overlapping both, and a point marker after
    // the last other one.
    useMarkers({{1, 1000, 0, "a"}, {2, 3000, 4000, "range"}, {3, 5000, 0, "b"}, {4, 7000, 0, "tail"}});
    auto panel = makePanel();
    select(*panel, vesk::AudioFileTypeWAV);
    panel->includeTrackNumbersCheckbox->setOn(false);
    NRFileFormatConfigController& sheet = panel->fileFormatConfigController();
    // The samples are compared exactly below, so the file must hold them without rounding to a
    // smaller depth.
    sheet.bitDepthBox->setCurrentIndex(sheet.indexForBitDepth(32));
    sheet.sampleFormatBox->setCurrentIndex(0);
    EXPECT_EQ(exportWith(*panel), 0u);

    struct Expected {
        const char* file;
        sf_count_t begin, end;
    };
    // "a" stops at the range's start, 3000. "b" lies within the range yet still gets its own file,
    // up to the tail marker at 7000; the tail runs to the document's end at 8000. The staircase
    // gives the expected value for a frame, so the first and last samples pin both ends of each
    // region.
    for (const Expected& e : {Expected{"a.wav", 1000, 3000}, Expected{"range.wav", 3000, 7000},
                              Expected{"b.wav", 5000, 7000}, Expected{"tail.wav", 7000, 8000}}) {
        SCOPED_TRACE(e.file);
        const WaveRead read = readWave(m_output / e.file);
        EXPECT_EQ(read.frames, e.end - e.begin);
        EXPECT_EQ(read.first, testsupport::stair(e.begin, 0));
        EXPECT_EQ(read.last, testsupport::stair(e.end - 1, 0));
    }
}

TEST_F(BatchExport, LinksInTheFolderAreNamesAndNeverLeadOutside) {
    // One link points at nothing and one at a real file, both outside the output folder. Writing
    // through the first would create its target; writing through the second would replace "keep".
    const testsupport::TempDir elsewhere;
    const std::string dangling = elsewhere / "dangling.wav";
    const std::string existing = elsewhere / "existing.wav";
    std::ofstream(existing) << "keep";
    fs::create_symlink(dangling, m_output / "Take.wav");
    fs::create_symlink(existing, m_output / "Take_1.wav");
    useMarkers({{1, 0, 0, "Take"}, {2, 4000, 0, "Other"}});
    auto panel = makePanel();
    select(*panel, vesk::AudioFileTypeWAV);
    panel->includeTrackNumbersCheckbox->setOn(false);
    EXPECT_EQ(exportWith(*panel), 0u);

    // Both link names count as taken, even the dangling one, so the caption "Take" ends up as
    // Take_2.
    EXPECT_EQ(writtenFiles(), (std::set<std::string>{"Take.wav", "Take_1.wav", "Take_2.wav", "Other.wav"}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
    EXPECT_TRUE(fs::is_symlink(m_output / "Take.wav"));
    EXPECT_TRUE(fs::is_symlink(m_output / "Take_1.wav"));
    // Still the four bytes of "keep".
    EXPECT_EQ(fs::file_size(existing), 4u);
    EXPECT_EQ(readWave(m_output / "Take_2.wav").frames, 4000);
}

TEST_F(BatchExport, AFailedFileLeavesTheOthersAndTheFolderIsStillShown) {
    useMarkers({{1, 0, 0, "one"}, {2, 2000, 0, "two"}, {3, 4000, 0, "three"}});
    auto panel = makePanel();
    select(*panel, vesk::AudioFileTypeWAV);
    panel->includeTrackNumbersCheckbox->setOn(false);
    // Armed once the panel has stored its choices. Each finished file is moved once, over its
    // target: the second file's move fails.
    m_whileChoosing = [] { foundation::testing::failNth(foundation::testing::FileOperation::Rename, 2); };
    // The first and third files arrive, so the count is one and not the rest of the batch.
    EXPECT_EQ(exportWith(*panel), 1u);
    // Disarms the injected failure so that it cannot reach later renames.
    foundation::testing::clearFailures();
    EXPECT_EQ(writtenFiles(), (std::set<std::string>{"one.wav", "three.wav"}));
    // A failed file still reports its finish, so begin and finish stay paired.
    EXPECT_EQ(m_listener->count("finishExport"), 3);
    EXPECT_NE(m_listener->lastError().code, 0) << "the document reports the failed file";
    EXPECT_EQ(m_opened, std::vector<std::string>{m_output.path()});
}

// A full disk that refused every file: the failure is the disk's, and there is nothing to show.
TEST_F(BatchExport, ABatchThatWroteNothingLeavesTheFolderUnshown) {
    useMarkers({{1, 0, 0, "one"}});
    auto panel = makePanel();
    select(*panel, vesk::AudioFileTypeWAV);
    m_whileChoosing = [] { foundation::testing::failNth(foundation::testing::FileOperation::Rename, 1); };
    EXPECT_EQ(exportWith(*panel), 1u);
    foundation::testing::clearFailures();
    EXPECT_EQ(writtenFiles(), std::set<std::string>{});
    // The cause must survive from the failed rename up to the listener.
    EXPECT_EQ(m_listener->lastError().cause, pxo::Cause::Storage);
    EXPECT_TRUE(m_opened.empty()) << "the folder was shown after a batch that wrote nothing";
}

TEST_F(BatchExport, AFolderThatCannotBeWrittenKeepsThePanelOpen) {
    auto panel = makePanel();
    const std::string gone = m_output / "gone";
    fs::create_directory(gone);
    // The first folder is deleted after it was chosen; the second exists, but procfs lets no file
    // be created in it.
    for (const std::string& folder : {gone, std::string("/proc/self")}) {
        SCOPED_TRACE(folder);
        m_folder = folder;
        panel->selectOutputFolder();
        if (folder == gone) fs::remove(gone);
        // The timer fires inside runModal's event loop. Capturing by reference works because
        // runModal returns only after the lambda has pressed Cancel.
        QTimer::singleShot(0, [&] {
            panel->onOKButton();
            EXPECT_EQ(panel->messageLine().message(), ZBBatchExportPanelController::kUnwritableFolderMessage);
            EXPECT_TRUE(panel->window()->isVisible());
            // A usable folder takes the message away, and cancelling then ends the modal loop
            // without an export.
            m_folder = m_output.path();
            panel->selectOutputFolder();
            EXPECT_FALSE(panel->messageLine().isShowing()) << "a new folder clears the message";
            panel->onCancelButton();
        });
        EXPECT_EQ(panel->runModal(), ZBBatchExportPanelController::kResponseCancel);
    }
    pumpMainQueue();
    EXPECT_TRUE(writtenFiles().empty());
    EXPECT_EQ(m_listener->count("finishExport"), 0);
}

TEST_F(BatchExport, CancelStoresTheChoicesAndLeavesTheBundle) {
    const auto before = folderDigest(bundlePath());
    // Row 8 does not exist in this panel's shorter list, so the panel must fall back to MP3
    // instead of selecting nothing.
    m_defaults->setIntegerForKey(8, kLastSelectedFileTypeKey);
    auto panel = makePanel();
    EXPECT_EQ(panel->selectedFileType(), vesk::AudioFileTypeMP3)
        << "the Save As panel's bundle row is past this list";
    select(*panel, vesk::AudioFileTypeFLAC);
    panel->includeTrackNumbersCheckbox->setOn(false);
    panel->showOutputFolderInFinderCheckbox->setOn(false);
    QTimer::singleShot(0, [&] { panel->onCancelButton(); });
    EXPECT_EQ(panel->runModal(), ZBBatchExportPanelController::kResponseCancel);
    EXPECT_EQ(folderDigest(bundlePath()), before);
    // Reads the defaults as the next start would, which shows that the choices were stored and not
    // just held in memory. FLAC is row 3.
    const auto next = m_private.nextStart();
    EXPECT_EQ(next->integerForKey(kLastSelectedFileTypeKey), 3);
    EXPECT_FALSE(next->boolForKey("export.last_include_track_numbers"));
    EXPECT_FALSE(next->boolForKey("export.last_show_file_in_finder"));
}

TEST_F(BatchExport, WithoutMarkersNothingIsWrittenOrShown) {
    useMarkers({});
    auto panel = makePanel();
    // With no regions to export, OK still closes the panel with the OK response.
    QTimer::singleShot(0, [&] { panel->onOKButton(); });
    EXPECT_EQ(panel->runModal(), ZBBatchExportPanelController::kResponseOK);
    pumpMainQueue();
    EXPECT_TRUE(writtenFiles().empty());
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(BatchExport, Snapshot) {
    for (const int64_t style : {0, 1}) {
        // The style is switched before the panel is made, so that its views are built in that
        // style.
        NRUIColor::switchUIStyle(style);
        auto unchosen = makePanel();
        unchosen->contentView();
        EXPECT_EQ(unchosen->outputFolderLabel->attributedTitleString()->string(), "")
            << "no folder chosen yet: the row is empty";
        QTimer::singleShot(0, [&] {
            saveWindowSnapshot(*unchosen->window(),
                               style == 1 ? "batch-export-panel-light" : "batch-export-panel-dark");
            unchosen->onCancelButton();
        });
        EXPECT_EQ(unchosen->runModal(), ZBBatchExportPanelController::kResponseCancel);
    }
    // Returns to the dark style, for the last picture and for tests that run later in this
    // process.
    NRUIColor::switchUIStyle(0);
    auto panel = makePanel();
    // A long path, to show how the folder row copes with one. The folder need not exist, since the
    // panel is cancelled.
    m_folder = "/home/ana/Music/Exports/The long album with the longer name/Disc one/Rough mixes";
    panel->selectOutputFolder();
    QTimer::singleShot(0, [&] {
        saveWindowSnapshot(*panel->window(), "batch-export-panel-folder-chosen");
        panel->onCancelButton();
    });
    EXPECT_EQ(panel->runModal(), ZBBatchExportPanelController::kResponseCancel);
}

} // namespace
