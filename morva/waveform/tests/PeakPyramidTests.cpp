// Peak pyramids of long documents: width classes, keys, the first level, the generation and its
// notifications, the peak cache across undo, redo, Save As and the controller's end.
#include "morva/waveform/tests/WaveControllerFixture.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/TempDir.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

namespace wavetest {
namespace {

using vesk::Int64;
using vesk::Range;

const Int64 kTenSeconds = 441000;

class PeakPyramid : public WaveControllerTest {
protected:
    // Shows ten seconds, then crops a second off (a revision with other audio) and waits for both
    // pyramids; answers the ten-second revision.
    RevisionID showTenSecondsThenCropped() {
        const auto first = revisionWithAudio(m_initial, kTenSeconds);
        bindController(first);
        finishGenerations();
        m_project->selectRange(Range(0, kTenSeconds - 44100));
        m_project->crop();
        pumpUntilIdle();
        finishGenerations();
        return first;
    }
};

std::vector<std::string> filesIn(const vesk::Path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.string(), error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PeakPyramidRules, WidthClassesAndFirstLevels) {
    for (const auto& [width, widthClass] : std::vector<std::pair<double, Int64>>{
             {0, 1536}, {1535, 1536}, {1536, 1536}, {3071, 1536}, {3072, 3072}, {4700, 4608}, {-5, 1536}})
        EXPECT_EQ(ZBWaveViewController::mapWidthForViewWidth(width), widthClass) << width;
    const double nothingVisible = std::numeric_limits<double>::infinity();
    for (const auto& [zoom, level] : std::vector<std::pair<double, size_t>>{
             {10.5, 2}, {10.6, 3}, {2.0, 0}, {0.5, 0}, {nothingVisible, 0}, {std::nan(""), 0}, {200, 5}})
        EXPECT_EQ(ZBWaveViewController::firstLevelIndexForZoom(zoom), level) << zoom;
}

// A pyramid holds no level finer than a view can draw: its peak file grows with the document's
// length, up to the whole table for long ones.
TEST(PeakPyramidRules, LevelsStopAtTheFinestAViewDraws) {
    const struct {
        Int64 length;
        double rate;
        Int64 width;
        std::vector<Int64> counts;
    } cases[] = {
        {kTenSeconds, 44100, 1536, {1536, 4608, 6144}},
        {kTenSeconds, 44100, 3072, {3072, 9216, 12288}},
        {44100 * 5 + 1, 44100, 1536, {1536, 3073}},
        {44100 * 60, 44100, 1536, {1536, 4608, 13824, 18432, 36864}},
        {44100 * 3600, 44100, 1536, {1536, 4608, 13824, 18432, 73728, 196608}},
        {kTenSeconds, std::nan(""), 1536, {1536, 4608, 13824, 18432, 73728, 196608}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZBWaveViewController::levelCountsForDocument(c.length, c.rate, c.width), c.counts)
            << c.length << " frames at " << c.rate << " Hz, width " << c.width;
}

TEST_F(PeakPyramid, KeyIsTheRevisionAndTheWidthClass) {
    bindController(revisionWithAudio(m_initial, 1000), 2000);
    EXPECT_EQ(m_controller->cacheKeyForRevisionID(RevisionID(7)), "7_1536");
    m_view->setFrame(QRectF(0, 0, 3500, 300));
    EXPECT_EQ(m_controller->cacheKeyForRevisionID(RevisionID(12)), "12_3072");
}

TEST_F(PeakPyramid, OnlyDocumentsLongerThanFiveSecondsGetOne) {
    const auto fiveSeconds = revisionWithAudio(m_initial, 44100 * 5);
    bindController(fiveSeconds);
    EXPECT_FALSE(m_controller->isGeneratingAny());
    EXPECT_EQ(m_starts, 0);
    EXPECT_TRUE(m_view->mipmaps()->empty());

    const auto longer = revisionWithAudio(fiveSeconds, 1);
    m_project->setActiveRevisionID(longer);
    morva::test::pumpMainQueue();
    finishGenerations();
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(m_view->mipmaps()->size(), 2u);
}

TEST_F(PeakPyramid, GenerationShowsStoresAndAnnouncesThePyramid) {
    const auto audio = revisionWithAudio(m_initial, kTenSeconds);
    bindController(audio);
    const std::string key = std::to_string(audio.value) + "_1536";
    EXPECT_TRUE(m_controller->isGenerating(key));
    EXPECT_EQ(m_starts, 1);

    // The job waits for the main queue: a second reload meanwhile changes nothing.
    const auto shown = m_view->mipmaps();
    m_controller->reloadWaveViewWithCurrentRevision();
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(m_view->mipmaps(), shown);

    finishGenerations();
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(m_ends, 1);
    const auto expected = expectedPyramid(audio, 1536);
    EXPECT_EQ(*m_view->mipmaps(), expected);
    m_view->markDirty();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_view->hasPendingRefresh(); }));
    uitest::saveSnapshot(uitest::display(*m_view), QStringLiteral("WaveController.tenSecondsWhole"));
    ASSERT_EQ(filesIn(peaksFolder()), std::vector<std::string>{key});
    // Ten seconds of stereo samples take 3.5 MB; their peaks a small part of that.
    EXPECT_LT(std::filesystem::file_size(peaksFolder().pathByAppendingPathComponent(key).string()),
              kTenSeconds * 2 * 4 / 10);

    // What the file holds, read by a cache of its own.
    testsupport::TempDir other;
    vesk::PeaksCache reader;
    ASSERT_TRUE(reader.initWithPath(vesk::Path(other.path())));
    std::filesystem::copy_file(peaksFolder().pathByAppendingPathComponent(key).string(), other / key);
    vesk::PeaksCache::Peaks stored;
    ASSERT_TRUE(reader.retrieveFromDisk(key, stored));
    EXPECT_EQ(stored, expected);
}

// A file opens on the empty revision, then its read-in audio becomes active. Until the pyramid
// arrives the view shows the old peaks, but a press must map onto the revision now active: it used
// to map every point onto frame 0 of the empty one, so a drag then selected no frames at all.
TEST_F(PeakPyramid, WhileThePyramidIsMadeAPressMapsOntoTheActiveRevision) {
    bindController(m_initial);
    finishGenerations();
    const auto audio = revisionWithAudio(m_initial, kTenSeconds);
    m_project->setActiveRevisionID(audio);
    // Called as the switch's delivery does; the generation cannot hand over before the main queue runs.
    m_controller->reloadWaveViewWithCurrentRevision();
    ASSERT_TRUE(m_controller->isGenerating(std::to_string(audio.value) + "_1536"));
    EXPECT_EQ(m_view->documentLength(), kTenSeconds);
    const QRectF wave = m_view->waveFormRect();
    EXPECT_NEAR(double(m_view->pointToSampleOffset(wave.center())), kTenSeconds / 2.0, kTenSeconds / 100.0);
    finishGenerations();
}

// A delete inside a region marker shrinks it; until the new revision's pyramid arrived the view
// kept the old revision's markers, and a marker drag then wrote them back over the new ones.
TEST_F(PeakPyramid, WhileThePyramidIsMadeAMarkerDragWorksOnTheActiveRevisionsMarkers) {
    const auto audio = revisionWithAudio(m_initial, kTenSeconds);
    bindController(audio);
    finishGenerations();
    const Int64 second = kTenSeconds / 10;
    m_project->selectRange(Range(3 * second, 5 * second));
    m_project->dropMarker();
    finishGenerations();
    m_project->selectRange(Range(4 * second, 4 * second));
    m_project->deleteSelected();
    const auto shrunk = m_document->allMarkers(m_project->activeRevisionID());
    ASSERT_EQ(shrunk.size(), 1u);
    ASSERT_EQ(shrunk[0].length, second);
    // Called as the switch's delivery does; the generation cannot hand over before the main queue runs.
    m_controller->reloadWaveViewWithCurrentRevision();
    ASSERT_TRUE(m_controller->isGeneratingAny());
    EXPECT_EQ(m_view->markers(), shrunk);
    m_controller->waveViewDidAlterMarkers(*m_view);
    finishGenerations();
    EXPECT_EQ(m_document->allMarkers(m_project->activeRevisionID()), shrunk);
}

TEST_F(PeakPyramid, TwoGenerationsAnnounceOneStartAndOneEnd) {
    const auto audio = revisionWithAudio(m_initial, kTenSeconds);
    bindController(audio);
    m_view->setFrame(QRectF(0, 0, 3072, 300));
    m_controller->reloadWaveViewWithCurrentRevision();
    EXPECT_TRUE(m_controller->isGenerating(std::to_string(audio.value) + "_1536"));
    EXPECT_TRUE(m_controller->isGenerating(std::to_string(audio.value) + "_3072"));
    finishGenerations();
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(m_ends, 1);
    EXPECT_EQ(filesIn(peaksFolder()).size(), 2u);
}

// A generation that outlived its window let go of the controller, the last holder, on its worker.
TEST_F(PeakPyramid, AGenerationThatOutlivesItsWindowLetsTheControllerGoOnTheMainQueue) {
    struct Notified : dispatch::MainExecutor {
        std::atomic<bool> woken{false};
        void wake() override { woken = true; }
    };
    const auto audio = revisionWithAudio(m_initial, kTenSeconds);
    bindController(audio);
    ASSERT_TRUE(m_controller->isGeneratingAny());
    const std::weak_ptr<ZBWaveViewController> controller = m_controller;
    m_controller.reset(); // the window closes: only the job holds the controller
    const auto expected = expectedPyramid(audio, 1536);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] {
        const auto shown = m_view->mipmaps();
        return shown && *shown == expected;
    }));

    // From its last hand-over on, the job either lets go on its worker or posts to the main queue.
    const auto executor = std::make_shared<Notified>();
    dispatch::setMainExecutor(executor);
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    while (!executor->woken && !controller.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dispatch::setMainExecutor(nullptr);
    EXPECT_FALSE(controller.expired()) << "let go on the generation's worker";
    EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return controller.expired(); }));
}

// The generation's first level used to bring its revision's markers back with it, so the next
// marker drag wrote them over the new revision's; then it came without the document's format, and
// the view drew one lane with no ruler or scale.
TEST_F(PeakPyramid, AMarkerAddedDuringAGenerationStays) {
    const auto audio = revisionWithAudio(m_initial, kTenSeconds);
    bindController(audio);
    ASSERT_TRUE(m_controller->isGeneratingAny());
    m_project->moveCursorToPosition(1000);
    m_project->dropMarker();
    const auto marked = m_project->activeRevisionID();
    ASSERT_NE(marked, audio);
    finishGenerations();

    ASSERT_EQ(m_view->markers().size(), 1u);
    EXPECT_EQ(m_view->markers()[0].location, 1000);
    EXPECT_EQ(*m_view->mipmaps(), expectedPyramid(audio, 1536)) << "the finished pyramid is shown";
    EXPECT_EQ(m_view->channelCount(), m_project->workingFormat().channelCount);
    EXPECT_EQ(m_view->cursorPosition(), 1000);
    m_controller->waveViewDidAlterMarkers(*m_view);
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_document->allMarkers(m_project->activeRevisionID()).size(), 1u);
}

// The first level used to bring the selections and cursor of the moment its generation began: a
// range selected meanwhile vanished from the view while the project still held it.
TEST_F(PeakPyramid, ARangeSelectedDuringAGenerationStaysShown) {
    bindController(revisionWithAudio(m_initial, kTenSeconds));
    ASSERT_TRUE(m_controller->isGeneratingAny());
    m_project->selectRange(Range(1000, 2000));
    m_project->moveCursorToPosition(1500);
    finishGenerations();
    ASSERT_EQ(m_view->selections().size(), 1u);
    EXPECT_EQ(m_view->selections()[0].range.m_begin, 1000);
    EXPECT_EQ(m_view->selections()[0].range.m_length, 2000);
    EXPECT_EQ(m_view->cursorPosition(), 1500);
}

// A same-audio switch used to link to the history's predecessor, whose audio can differ after an
// undo: redo then showed the older audio once the width class had changed.
TEST_F(PeakPyramid, UndoAndRedoAcrossAWidthChangeShowTheRightAudio) {
    const auto first = showTenSecondsThenCropped();
    const auto cropped = m_project->activeRevisionID();
    m_project->deselectAll();
    m_project->dropMarker();
    pumpUntilIdle();
    finishGenerations();

    m_view->setFrame(QRectF(0, 0, 3072, 300));
    m_project->undo();
    pumpUntilIdle();
    ASSERT_EQ(m_project->activeRevisionID(), cropped);
    m_project->undo();
    pumpUntilIdle();
    finishGenerations();
    ASSERT_EQ(m_project->activeRevisionID(), first);
    m_project->redo();
    pumpUntilIdle();
    finishGenerations();
    ASSERT_EQ(m_project->activeRevisionID(), cropped);
    EXPECT_EQ(*m_view->mipmaps(), expectedPyramid(cropped, 3072));
}

TEST_F(PeakPyramid, UndoToACachedRevisionGeneratesNothing) {
    const auto first = showTenSecondsThenCropped();
    EXPECT_EQ(m_starts, 2);
    m_project->undo();
    pumpUntilIdle();
    EXPECT_FALSE(m_controller->isGeneratingAny());
    EXPECT_EQ(m_starts, 2);
    EXPECT_EQ(*m_view->mipmaps(), expectedPyramid(first, 1536));
}

// Each cached reload reads into the storage of a pyramid the view let go of (or one made ahead by
// the generation), never into fresh memory: undo and redo alternate between two sets of buffers.
TEST_F(PeakPyramid, CachedReloadsTakeTurnsWithTwoSetsOfBuffers) {
    const auto first = showTenSecondsThenCropped();
    const auto cropped = m_project->activeRevisionID();
    const auto storageShown = [&] { return (*m_view->mipmaps()).at(0).at(0).data(); };
    const auto undoThenRedo = [&] {
        m_project->undo();
        pumpUntilIdle();
        EXPECT_EQ(*m_view->mipmaps(), expectedPyramid(first, 1536));
        const vesk::Peak* undone = storageShown();
        m_project->redo();
        pumpUntilIdle();
        EXPECT_EQ(*m_view->mipmaps(), expectedPyramid(cropped, 1536));
        return std::pair(undone, storageShown());
    };
    const auto once = undoThenRedo();
    EXPECT_NE(once.first, once.second);
    EXPECT_EQ(undoThenRedo(), once);
    EXPECT_FALSE(m_controller->isGeneratingAny());
}

TEST_F(PeakPyramid, SaveAsStartsAnEmptyFolderAndUnsavedPeaksGoWithTheController) {
    const auto audio = revisionWithAudio(m_initial, kTenSeconds);
    bindController(audio);
    finishGenerations();
    const auto oldFolder = peaksFolder();
    ASSERT_EQ(filesIn(oldFolder).size(), 1u);

    ASSERT_TRUE(m_document->saveToPath(vesk::Path(m_tempDir / "Copy.rix2"), audio));
    morva::test::pumpMainQueue();
    EXPECT_TRUE(filesIn(peaksFolder()).empty()) << peaksFolder().string();
    m_controller->reloadWaveViewWithCurrentRevision();
    EXPECT_TRUE(m_controller->isGeneratingAny());
    finishGenerations();
    EXPECT_EQ(filesIn(peaksFolder()).size(), 1u);

    // The generation job lets go of the controller on its own thread just after its last hand-over.
    const auto newFolder = peaksFolder();
    const std::weak_ptr<ZBWaveViewController> controller = m_controller;
    m_controller.reset();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return controller.expired(); }));
    EXPECT_TRUE(filesIn(newFolder).empty()) << "written since the last save";
    EXPECT_EQ(filesIn(oldFolder).size(), 1u) << "saved with the rebase";
}

} // namespace
} // namespace wavetest
