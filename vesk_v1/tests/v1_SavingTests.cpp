/*
 * Checks saving a document to a new bundle in the background, and creating and saving one
 * directly. The background save reports through callbacks on the main queue, which saveCopy
 * gathers in a SaveReport; a test starts the save, pumps the queue until the report is finished,
 * then looks at the document and the disk. A save that cannot start returns false at once and
 * calls nothing back, while one that fails later reports it through the last callback. Failures
 * are injected into the file layer and cleared after each test.
 */
#include "platform/foundation/File.h"
#include "vesk_v1/tests/v1_DocumentFixture.h"

#include <mutex>

namespace v1_test {
namespace {

using namespace v1_vesk;

// What saveToPath_async reported, collected on the main queue.
struct SaveReport {
    std::vector<std::string> begins;
    std::vector<double> progress;
    bool finished = false;
    bool ok = false;
    std::string path;
};

// The callbacks hold the report by reference, so it must outlive the queued save.
bool saveCopy(WaveDocument& document, const std::string& path, SaveReport& report) {
    return document.saveToPath_async(
        path, [&](std::string at) { report.begins.push_back(at); },
        [&](double p) { report.progress.push_back(p); },
        [&](bool ok, std::string at) {
            report.ok = ok;
            report.path = at;
            // Set last, so a test that waits for it finds the result and the path already filled
            // in.
            report.finished = true;
        });
}

class Saving : public BundleTest {
protected:
    // Injected failures outlive the test that set them, so they are cleared even when a test stops
    // early.
    void TearDown() override { foundation::testing::clearFailures(); }
};

TEST_F(Saving, SaveAsCopiesTheBundleAndGoesOnThere) {
    auto document = loadedDocument(bundlePath(), 50);
    document->deleteSamplesInRange(0, 10);
    const std::string copy = m_dir / "Copy.rix";
    SaveReport report;
    ASSERT_TRUE(saveCopy(*document, copy, report));
    ASSERT_TRUE(waitFor(report.finished));
    EXPECT_EQ(report.begins, std::vector<std::string>{copy});
    EXPECT_EQ(report.progress, (std::vector<double>{0.2, 0.4, 0.6, 0.8, 1.0}));
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.path, copy);
    EXPECT_EQ(document->path(), copy);
    EXPECT_FALSE(document->changedSinceSave());

    auto reopened = WaveDocument::create();
    ASSERT_TRUE(reopened->loadFromPath(copy, BundleAccess::ReadOnly));
    EXPECT_EQ(reopened->lengthInFrames(), 40);
    // Frames 0 to 9 were deleted, so the copy's first sample is the old frame 10.
    EXPECT_EQ(channelSamples(*reopened, 1).front(), staircase(10, 1));
}

TEST_F(Saving, AFailedSaveInTheCopyIsReportedAndTheDocumentStaysInItsBundle) {
    auto document = loadedDocument(bundlePath(), 50);
    // This edit is unsaved, so the test can tell that a failed save leaves the document marked as
    // changed.
    document->deleteSamplesInRange(0, 10);
    // The copy is made by plain file calls; the history file goes through the file layer.
    foundation::testing::failNth(foundation::testing::FileOperation::Rename, 1);
    SaveReport report;
    ASSERT_TRUE(saveCopy(*document, m_dir / "Copy.rix", report));
    ASSERT_TRUE(waitFor(report.finished));
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(document->path(), bundlePath());
    EXPECT_TRUE(document->changedSinceSave());
}

TEST_F(Saving, ItsOwnBundleOrAPlaceInsideItIsRefused) {
    auto document = loadedDocument(bundlePath(), 50);
    const auto before = snapshotTree(bundlePath());
    // The save is still queued for both targets, and the refusal arrives through the callback. A
    // copy inside its own source would become part of what is being copied.
    for (const std::string& target : {bundlePath(), bundlePath() + "/clip/Inner.rix"}) {
        SaveReport report;
        ASSERT_TRUE(saveCopy(*document, target, report));
        ASSERT_TRUE(waitFor(report.finished));
        EXPECT_FALSE(report.ok) << target;
        EXPECT_EQ(document->path(), bundlePath());
    }
    EXPECT_EQ(snapshotTree(bundlePath()), before);
}

TEST_F(Saving, NothingIsQueuedWhilePlaying) {
    auto document = loadedDocument(bundlePath(), 50);
    auto calls = std::make_shared<PretendTransport::Calls>();
    calls->state = WaveDocumentTransport::State::Playing;
    document->setTransport(std::make_unique<PretendTransport>(calls));
    SaveReport report;
    EXPECT_FALSE(saveCopy(*document, m_dir / "Copy.rix", report));
    // The condition never holds, so this waits the full 50 ms and gives a wrongly queued callback
    // time to show itself.
    dispatch::pumpMainQueueUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(report.begins.empty());
    EXPECT_FALSE(report.finished);
}

TEST_F(Saving, QueuedSaveKeepsTheDocumentAlive) {
    SaveReport report;
    {
        // The only reference held here ends with this block, perhaps before the save has run, so
        // the queued work must hold its own.
        auto document = loadedDocument(bundlePath(), 50);
        ASSERT_TRUE(saveCopy(*document, m_dir / "Copy.rix", report));
    }
    ASSERT_TRUE(waitFor(report.finished));
    EXPECT_TRUE(report.ok);
}

TEST_F(Saving, CreationNeedsABundleNameAndStartsSaved) {
    auto document = WaveDocument::create();
    EXPECT_FALSE(document->createAtPathWithFormat(m_dir / "New.wav", {44100, 2, 4}, {44100, 2, 4}));
    EXPECT_EQ(document->audioClip(), nullptr);
    // This call and the next each change one value of the accepted formats: a width of 2 bytes,
    // then 3 channels. A refusal leaves the document without a clip.
    EXPECT_FALSE(document->createAtPathWithFormat(m_dir / "Odd.rix", {44100, 2, 2}, {44100, 2, 4}));
    EXPECT_FALSE(document->createAtPathWithFormat(m_dir / "Odd.rix", {44100, 3, 4}, {44100, 2, 4}));
    EXPECT_EQ(document->audioClip(), nullptr);

    ASSERT_TRUE(document->createAtPathWithFormat(m_dir / "New.rix", {44100, 2, 4}, {44100, 2, 4}));
    EXPECT_FALSE(document->changedSinceSave());
    document->addMarkerForRange(0, 0, true);
    EXPECT_TRUE(document->changedSinceSave());
    ASSERT_TRUE(document->save());
    EXPECT_FALSE(document->changedSinceSave());
}

} // namespace
} // namespace v1_test
