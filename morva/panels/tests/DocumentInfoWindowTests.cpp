/*
 * Tests the document info window on a real document: the formats and paths it shows, when its
 * reveal arrows work, and how the metadata form applies, cancels and follows undo. shown() opens a
 * window on the current project with services that note revealed paths and count beeps;
 * useDocument() has to come before it when a test needs another document. The row helpers join
 * three text fields into one string, so a whole format is compared at once. Some tests grab
 * pictures and measure colours, because a widget's state does not tell what is drawn. Changes to
 * the project reach an open window through queued work, hence the pumping before the fields are
 * read.
 */
#include "PanelTestSupport.h"
#include "RecordingInfoDelegate.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButtonEx.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/ZBDocumentInfoWindowController.h"
#include "platform/dispatch/Dispatch.h"
#include "testsupport/Staircase.h"
#include "testsupport/TaggedSoundFile.h"
#include "vesk/foundation/Utils.h"

#include <QComboBox>
#include <QTest>

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace panels::test;
namespace fs = std::filesystem;

namespace {

// How far each pixel of an icon button lies from the panel's colour beside it, in red, green and
// blue together.
void forEachInkDistance(const QImage& windowImage, const QWidget& button,
                        const std::function<void(int)>& visit) {
    // mapTo gives the button's place in window coordinates, which match the picture's pixels as
    // long as the device pixel ratio is 1.
    const QRect frame(button.mapTo(button.window(), QPoint(0, 0)), button.size());
    // The reference colour comes from two pixels left of the button at mid-height, so that spot
    // has to stay bare panel.
    const QColor panel = windowImage.pixelColor(frame.left() - 2, frame.center().y());
    // QRect's right() and bottom() are the last pixels inside, hence the inclusive comparisons.
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const QColor ink = windowImage.pixelColor(x, y);
            // The sum runs from 0 for the panel's own colour to 765 for black against white.
            visit(std::abs(ink.red() - panel.red()) + std::abs(ink.green() - panel.green()) +
                  std::abs(ink.blue() - panel.blue()));
        }
}

class DocumentInfoWindow : public PanelDocumentTest {
protected:
    // The delegate is set before showWindow so that it hears "show". A second call in a test makes
    // a new controller but keeps the same delegate, reveal list and beep count, so these add up.
    std::shared_ptr<ZBDocumentInfoWindowController> shown() {
        DocumentInfoServices services;
        // The services capture the fixture and write to its members, so a window must not outlive
        // the test that opened it.
        services.revealInFileViewer = [this](const vesk::Path& path) { m_revealed.push_back(path.string()); };
        services.beep = [this] { ++m_beeps; };
        auto window = std::make_shared<ZBDocumentInfoWindowController>(m_project, services);
        window->setDelegate(m_delegate);
        window->showWindow();
        return window;
    }

    // Moves the test to a new document of one second in the formats, in a bundle of its own.
    void useDocument(const vesk::AudioFormat& work, const vesk::AudioFormat& playback,
                     std::string bundle = {}) {
        // The old project is shut down and the main queue drained while its document still exists;
        // only then is the document replaced.
        m_project->deinit();
        pumpMainQueue();
        m_document = std::make_shared<vesk::WaveDocument>();
        // Without a given path the bundle goes into the test's own folder, under a name the window
        // shows as a path and can reveal.
        if (bundle.empty()) bundle = m_tempDir / "Other.rix2";
        auto created = m_document->initNewAtPathWithFormat(vesk::Path(bundle), work, playback);
        // A failed ASSERT leaves this helper but not the test that called it; callers that must
        // stop wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(created) << created.error().description;
        // As many frames as the rate has hertz make one second, such as 48000 frames at 48000 Hz.
        bind(revisionWithAudio(created.value(), vesk::Int64(work.sampleRate)));
    }

    // Gives text such as "48000 Hz / Stereo / 24", with the fields' wording untouched.
    std::string row(NRUITextField* rate, NRUITextField* channels, NRUITextField* depth) const {
        return (rate->text() + " / " + channels->text() + " / " + depth->text()).toStdString();
    }
    std::string sourceRow(ZBDocumentInfoWindowController& w) const {
        return row(w.originalSampleRate, w.originalChannelLayout, w.originalBitDepth);
    }
    std::string currentRow(ZBDocumentInfoWindowController& w) const {
        return row(w.currentSampleRate, w.currentChannelLayout, w.currentBitDepth);
    }
    std::string playbackRow(ZBDocumentInfoWindowController& w) const {
        return row(w.playbackSampleRate, w.playbackChannelLayout, w.playbackBitDepth);
    }
    std::string exportRow(ZBDocumentInfoWindowController& w) const {
        return row(w.exportSampleRate, w.exportChannelLayout, w.exportBitDepth);
    }

    std::shared_ptr<RecordingInfoDelegate> m_delegate = std::make_shared<RecordingInfoDelegate>();
    // Paths handed to the reveal service, in order, in place of opening a file manager.
    std::vector<std::string> m_revealed;
    int m_beeps = 0;
};

TEST_F(DocumentInfoWindow, AWaveWindowShowsTheFilesFourFormats) {
    // The formats read rate, channels, bytes per sample: the 4 shows up below as 32 bits and the 3
    // as 24.
    useDocument({48000, 2, 4}, {48000, 2, 3});
    const std::string wave = m_tempDir / "Take.wav";
    testsupport::writeTaggedSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000,
                                      testsupport::staircaseChunk(2, 480));
    // Set after useDocument, which shuts down the project that was there before.
    m_project->representedPath = vesk::Path(wave);
    auto window = shown();
    EXPECT_EQ(window->sourceFileField->text().toStdString(), wave);
    EXPECT_EQ(window->workspaceFileField->text().toStdString(), m_document->path().string());
    EXPECT_TRUE(window->revealSourceFileButton->isEnabled());
    // The depth comes from the file's PCM_24 header, not from the 32-bit working format in the row
    // below.
    EXPECT_EQ(sourceRow(*window), "48000 Hz / Stereo / 24");
    EXPECT_EQ(currentRow(*window), "48000 Hz / Stereo / 32");
    EXPECT_EQ(playbackRow(*window), "48000 Hz / Stereo / 24");
    EXPECT_EQ(exportRow(*window), "48000 Hz / Stereo / 24");
    saveWindowSnapshot(*window->window(), "document-info-wave");

    window->revealSourceFile();
    window->revealWorkspaceFile();
    EXPECT_EQ(m_revealed, (std::vector<std::string>{wave, m_document->path().string()}));

    // The file stays what it was when the document changes.
    m_project->convertToMono();
    // The open window follows the conversion by itself: Mono appears in the current row without a
    // call to refill it.
    pumpUntilIdle();
    EXPECT_EQ(sourceRow(*window), "48000 Hz / Stereo / 24");
    EXPECT_EQ(currentRow(*window), "48000 Hz / Mono / 32");

    // A file that went away: the working format stands in, and it cannot be revealed.
    fs::remove(wave);
    // The window is told to read its document again after the file is removed. Its source row then
    // equals the current one, Mono included, since the conversion above has already changed the
    // working format.
    window->configureWithNewDocument();
    EXPECT_EQ(sourceRow(*window), "48000 Hz / Mono / 32");
    EXPECT_FALSE(window->revealSourceFileButton->isEnabled());
    // Called directly, past the disabled button: the method makes its own check and beeps instead
    // of revealing.
    window->revealSourceFile();
    EXPECT_EQ(m_beeps, 1);
}

TEST_F(DocumentInfoWindow, PathsShowTheirUnderscoresAndDescendersAndTheRevealButtonsShow) {
    // The name is full of underscores and of letters that reach below the line (g, y, p, j, q),
    // the parts a field that is too low would cut off.
    const std::string wave = m_tempDir / "gypsy_jig_quality_take.wav";
    testsupport::writeTaggedSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000,
                                      testsupport::staircaseChunk(2, 480));
    m_project->representedPath = vesk::Path(wave);
    for (const int64_t style : {0, 1}) {
        SCOPED_TRACE(style == 1 ? "light" : "dark");
        // The style is shared by the whole process and is switched before the window is built, so
        // the window is created in it.
        NRUIColor::switchUIStyle(style);
        auto window = shown();
        saveWindowSnapshot(*window->window(), style == 1 ? "document-info-light" : "document-info-dark");
        const QImage image = window->window()->grab().toImage();
        // Each reveal button's icon stands out from the panel beside it.
        for (NRUIIconButtonEx* button : {window->revealWorkspaceFileButton, window->revealSourceFileButton}) {
            int standingOut = 0;
            // A pixel counts when it differs from the panel by more than 150 of the possible 765,
            // which leaves out faint edges. At one pixel a point a 14 by 14 icon has 196 pixels,
            // so more than 60 asks for roughly a third.
            forEachInkDistance(image, *button, [&](int distance) { standingOut += distance > 150 ? 1 : 0; });
            EXPECT_GT(standingOut, 60) << "the 14-point icon is mostly ink";
        }
        // The path's underscores show: the field with them differs from the field with spaces.
        const QImage withUnderscores = window->sourceFileField->grab().toImage();
        // The text is swapped in the same field, so width, font and style are equal in both
        // pictures.
        window->sourceFileField->setText(window->sourceFileField->text().replace('_', ' '));
        EXPECT_NE(window->sourceFileField->grab().toImage(), withUnderscores);
        window->close();
    }
    // Back to the dark style, since the setting would carry over into later tests.
    NRUIColor::switchUIStyle(0);
}

// No represented path is set here, so both path fields fall back to the bundle and the source row
// repeats the working format.
TEST_F(DocumentInfoWindow, AnUntitledWindowShowsItsBundleAsTheSource) {
    auto window = shown();
    EXPECT_EQ(window->sourceFileField->text().toStdString(), bundlePath());
    EXPECT_EQ(window->workspaceFileField->text().toStdString(), bundlePath());
    EXPECT_TRUE(window->revealWorkspaceFileButton->isEnabled());
    EXPECT_EQ(sourceRow(*window), currentRow(*window));
    EXPECT_EQ(currentRow(*window), "44100 Hz / Stereo / 32");
    EXPECT_EQ(exportRow(*window), "44100 Hz / Stereo / 16");
    saveWindowSnapshot(*window->window(), "document-info-untitled");

    // Save As to another bundle: the path follows while the window is open.
    const std::string moved = m_tempDir / "Moved.rix2";
    ASSERT_TRUE(m_document->saveToPath(vesk::Path(moved), m_audio));
    // The listener's "rebase" tells that the document has moved. The extra pump after it lets
    // whatever that notice queued for the window run before the fields are read.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("rebase") == 1; }));
    pumpMainQueue();
    EXPECT_EQ(window->workspaceFileField->text().toStdString(), moved);
    EXPECT_EQ(window->sourceFileField->text().toStdString(), moved);
}

TEST_F(DocumentInfoWindow, ArrowsThatCannotRevealLookDisabledInEitherStyle) {
    // An untitled document's scratch bundle is never revealed; the wave it came from is.
    const vesk::Path scratch = vesk::utils::fs::tempFilePathWithFileExtension("rix2");
    // An empty path has to stop the test: useDocument would take it as "no path given" and use a
    // bundle in the test folder, which can be revealed.
    ASSERT_FALSE(scratch.string().empty()) << "no private scratch folder";
    ASSERT_NO_FATAL_FAILURE(useDocument({44100, 2, 4}, {44100, 2, 2}, scratch.string()));
    const std::string wave = m_tempDir / "Take.wav";
    testsupport::writeTaggedSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                                      testsupport::staircaseChunk(2, 441));
    m_project->representedPath = vesk::Path(wave);
    // Takes the strongest pixel of a button as its measure; an icon in the panel's own colour
    // would give 0.
    const auto farthestInk = [](const QImage& image, const QWidget& button) {
        int farthest = 0;
        forEachInkDistance(image, button, [&](int distance) { farthest = std::max(farthest, distance); });
        return farthest;
    };
    for (const int64_t style : {0, 1}) {
        SCOPED_TRACE(style == 1 ? "light" : "dark");
        NRUIColor::switchUIStyle(style);
        auto window = shown();
        // Both states are required first, because the colour comparison means nothing unless one
        // arrow is off and the other on.
        ASSERT_FALSE(window->revealWorkspaceFileButton->isEnabled());
        ASSERT_TRUE(window->revealSourceFileButton->isEnabled());
        saveWindowSnapshot(*window->window(), style == 1 ? "document-info-unrevealable-light"
                                                         : "document-info-unrevealable-dark");
        // The disabled arrow is faint: its ink lies less than half as far from the panel as the
        // enabled one's (the toolkit's greyed half-opacity icon alone kept the light style's
        // grey arrow at seven tenths).
        const QImage image = window->window()->grab().toImage();
        // With an enabled arrow 400 away from the panel, the disabled one has to stay below 200.
        EXPECT_LT(2 * farthestInk(image, *window->revealWorkspaceFileButton),
                  farthestInk(image, *window->revealSourceFileButton));
        window->close();
    }
    NRUIColor::switchUIStyle(0);
}

TEST_F(DocumentInfoWindow, AScratchBundleIsShownByTheDocumentsNameAndNeverRevealed) {
    // An untitled document, and a file imported into one, live in the private scratch folder: the
    // user knows them as "Untitled" or by the file's name, never by that folder's path.
    const vesk::Path scratch = vesk::utils::fs::tempFilePathWithFileExtension("rix2");
    ASSERT_FALSE(scratch.string().empty()) << "no private scratch folder";
    ASSERT_NO_FATAL_FAILURE(useDocument({44100, 2, 4}, {44100, 2, 2}, scratch.string()));
    auto window = shown();
    // Nothing is represented yet, so neither field has a file name to show.
    EXPECT_EQ(window->workspaceFileField->text(), "Untitled");
    EXPECT_EQ(window->sourceFileField->text(), "Untitled");
    EXPECT_FALSE(window->revealWorkspaceFileButton->isEnabled());
    EXPECT_FALSE(window->revealSourceFileButton->isEnabled());
    // Both methods are called past their disabled buttons; each refuses with one beep and reveals
    // nothing.
    window->revealWorkspaceFile();
    window->revealSourceFile();
    EXPECT_EQ(m_beeps, 2);
    EXPECT_TRUE(m_revealed.empty());
    saveWindowSnapshot(*window->window(), "document-info-scratch-untitled");
    // The picture: a short name at the field's left, where a scratch path ran across it.
    const QImage field = window->workspaceFileField->grab().toImage();
    // Sampled 12 pixels from the right edge, where a short name does not reach, so it is the
    // field's plain background.
    const QColor background = field.pixelColor(field.width() - 12, field.height() / 2);
    int lastInk = 0;
    // Columns run left to right, so lastInk ends as the rightmost one with text. The margins and
    // the middle half of the height keep the field's border from counting as ink.
    for (int x = 3; x < field.width() - 3; ++x)
        for (int y = field.height() / 4; y < field.height() * 3 / 4; ++y)
            if (std::abs(field.pixelColor(x, y).lightness() - background.lightness()) > 60) lastInk = x;
    // In a field 300 pixels wide the last ink has to fall between 11 and 99.
    EXPECT_GT(lastInk, 10) << "the name is drawn";
    EXPECT_LT(lastInk, field.width() / 3) << "a long text shows where the name belongs";

    const std::string wave = m_tempDir / "Take.wav";
    testsupport::writeTaggedSoundFile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100,
                                      testsupport::staircaseChunk(2, 441));
    m_project->representedPath = vesk::Path(wave);
    window->configureWithNewDocument();
    // The workspace field takes just the file's name, while the source field shows the full path.
    EXPECT_EQ(window->workspaceFileField->text(), "Take.wav");
    EXPECT_EQ(window->sourceFileField->text().toStdString(), wave);
    EXPECT_FALSE(window->revealWorkspaceFileButton->isEnabled());
    EXPECT_TRUE(window->revealSourceFileButton->isEnabled());
    window->revealSourceFile();
    // The two refused calls above left the list empty, so it holds exactly this one path.
    EXPECT_EQ(m_revealed, std::vector<std::string>{wave});
    window->close();
}

TEST_F(DocumentInfoWindow, SixChannelsShowTheirCount) {
    // Stereo and Mono are shown as words; six channels come out as the bare number.
    useDocument({44100, 6, 4}, {44100, 6, 2});
    auto window = shown();
    EXPECT_EQ(currentRow(*window), "44100 Hz / 6 / 32");
}

TEST_F(DocumentInfoWindow, ApplyIsOneUndoableStepAndRevisionSwitchesRefillTheForm) {
    auto window = shown();
    MetadataForm& form = window->metadataForm();
    form.titleField->setText("Dawn");
    // The genre is typed into the editable box instead of being picked from its list.
    form.genreBox->setEditText("Chiptune");
    form.compilationChecker->setOn(true);
    window->apply();
    pumpUntilIdle();
    // Apply closes the window by itself, after the delegate has heard "apply".
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "apply", "close"}));
    const auto applied = m_project->activeRevisionID();
    EXPECT_NE(applied, m_audio);
    // The label belongs to the new revision, and a single undo below returns to m_audio: three
    // changed fields made one step.
    EXPECT_EQ(m_document->undoLabel(applied), "Update Metadata");
    EXPECT_EQ(m_project->metadata().title, "Dawn");
    EXPECT_EQ(m_project->metadata().genre, "Chiptune");
    EXPECT_TRUE(m_project->metadata().partOfCompilation);

    // Open again: Undo brings the old tags back into the form over what was typed.
    window = shown();
    // The new window has taken the first one's place in the variable, and `form` refers into the
    // first, so the form is fetched again from here on.
    EXPECT_EQ(window->metadataForm().titleField->text(), "Dawn");
    window->metadataForm().titleField->selectAll();
    // Typed key by key, so the field holds a user's unfinished edit; the revision switch has to
    // replace even that.
    QTest::keyClicks(window->metadataForm().titleField, "Unapplied");
    m_project->undo();
    pumpUntilIdle();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    // The first revision has no title and no compilation mark, so undo empties the form instead of
    // leaving "Dawn" there.
    EXPECT_EQ(window->metadataForm().titleField->text(), "");
    EXPECT_FALSE(window->metadataForm().compilationChecker->isOn());
    m_project->redo();
    pumpUntilIdle();
    EXPECT_EQ(window->metadataForm().titleField->text(), "Dawn");
    EXPECT_EQ(window->metadataForm().genreBox->currentText(), "Chiptune");
}

TEST_F(DocumentInfoWindow, WhileRecordingApplyBeepsAndTheButtonsAreOff) {
    auto window = shown();
    m_project->record();
    // Recording begins some time after record() returns. The test waits for the listener's notice,
    // then pumps once more so that the window can react too.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("beginRecording") == 1; }));
    pumpMainQueue();
    window->metadataForm().titleField->setText("Not now");
    EXPECT_FALSE(window->applyButton->isEnabled());
    EXPECT_FALSE(window->cancelButton->isEnabled());
    // Called past the disabled button: a refused Apply beeps, keeps the window open and keeps what
    // was typed.
    window->apply();
    EXPECT_EQ(m_beeps, 1);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->metadataForm().titleField->text(), "Not now");

    // The second record() call ends the recording.
    m_project->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishRecording") == 1; }));
    pumpUntilIdle();
    EXPECT_TRUE(window->applyButton->isEnabled());
    EXPECT_TRUE(window->cancelButton->isEnabled());
    // The refused Apply did not reach the delegate, and the window has not closed.
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show"}));
}

TEST_F(DocumentInfoWindow, CancelLeavesTheBundle) {
    const auto before = folderDigest(bundlePath());
    auto window = shown();
    window->metadataForm().titleField->setText("Discarded");
    window->cancelOperation();
    pumpUntilIdle();
    // Cancel reports first and closes afterwards, the same order as Apply.
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "cancel", "close"}));
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(folderDigest(bundlePath()), before);
}

} // namespace
