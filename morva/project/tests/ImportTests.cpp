// Importing a sound file at the cursor through the project.
#include "ProjectFixture.h"

#include "platform/foundation/File.h"
#include "testsupport/Staircase.h"

#include <fstream>
#include <optional>

namespace morva::test {
namespace {

using vesk::Range;

// Writes small sound files into the temporary directory, has the bound project import them at the
// cursor or read one in as the document's first content, and checks the revision, undo chain and
// listener events that result. The work is finished only after pumpUntilIdle, so the tests issue a
// command, pump, and then read the active revision. m_audio is the revision that was active before
// an import, so finding it still active afterwards means that the import left nothing behind.
class ImportCommand : public BoundProjectTest {
protected:
    // Both channels hold the same constant, so one sample is enough to tell imported frames from
    // the staircase. 0.25 and 0.5 are exact in binary, which lets the tests compare floats for
    // equality.
    vesk::Path writeWave(const std::string& name, Int64 frames, float value) {
        const vesk::Path path(m_tempDir / name);
        writeFloatWave(path, vesk::SampleChunk(2, std::vector<float>(static_cast<size_t>(frames), value)));
        return path;
    }
    Int64 errorCount() const {
        Int64 errors = 0;
        // rfind with position 0 can match only at the start of the event, so this is a prefix test
        // for an error of whatever code.
        for (const auto& event : m_listener->events())
            errors += event.rfind("error(", 0) == 0;
        return errors;
    }
};

TEST_F(ImportCommand, WritesFromTheCursorOnAndUndoReturns) {
    const auto path = writeWave("quarter.wav", 300, 0.25f);
    m_project->moveCursorToPosition(400);
    // The selection lies away from the cursor to show that the import starts at 400 and not at the
    // selection's frame 1.
    m_project->selectRange(Range(1, 2));
    vesk::WaveDocumentMetadata before;
    before.title = "Kept";
    // Set through the document on the existing revision, so it adds no step to the history and a
    // single undo of the import leads back to it.
    ASSERT_TRUE(m_document->updateMetadata(m_audio, before));
    m_project->importFile(path, true);
    pumpUntilIdle();
    const RevisionID imported = m_project->activeRevisionID();
    ASSERT_NE(imported, m_audio);
    EXPECT_EQ(m_document->undoLabel(imported), "Import: 'quarter.wav'");
    // Over what lies there: the length stays.
    EXPECT_EQ(m_document->lengthInFrames(imported), 1000);
    const auto audio = samples(imported);
    // 300 frames from 400 cover [400, 700): 399 and 700 are the nearest old frames, 400 and 699
    // the first and last imported ones.
    EXPECT_EQ(audio[1][399], testsupport::stair(399, 1));
    EXPECT_EQ(audio[1][400], 0.25f);
    EXPECT_EQ(audio[1][699], 0.25f);
    EXPECT_EQ(audio[1][700], testsupport::stair(700, 1));
    // A file without tags still imports; the revision's metadata becomes the file's (empty).
    EXPECT_EQ(m_project->metadata(), vesk::WaveDocumentMetadata{});
    EXPECT_EQ(m_project->allSelections(), (std::vector<vesk::Selection>{{Range(1, 2)}}));
    m_project->undo();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_project->metadata().title, "Kept");
}

TEST_F(ImportCommand, AnUnreadableFileShowsItsErrorOnceAndLeavesNoRevision) {
    const vesk::Path path(m_tempDir / "noise.wav");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the import opens the file.
    std::ofstream(path.string()) << "not a sound file at all";
    m_project->importFile(path, true);
    pumpUntilIdle();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);
    EXPECT_EQ(errorCount(), 1);
    EXPECT_EQ(m_listener->lastError().description, "Couldn't create file reader for '" + path.string() + "'");
}

// The document raises the failed write only in its finish event, so the project shows it.
TEST_F(ImportCommand, AFailedWriteIsShownOnceAndLeavesNoRevision) {
    // The sound file is written before the failure is armed, so the failing write can only be one
    // made for the import.
    const auto path = writeWave("full.wav", 100, 0.5f);
    foundation::testing::failNth(foundation::testing::FileOperation::Write, 1, false);
    m_project->importFile(path, false);
    pumpUntilIdle();
    foundation::testing::clearFailures();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);
    EXPECT_EQ(errorCount(), 1);
    // The finish event comes for a failed import too, so a listener waiting for it is not left
    // hanging.
    EXPECT_EQ(m_listener->count("finishImport"), 1);
}

TEST_F(ImportCommand, QueuedBehindAPasteItStartsFromThePastedRevision) {
    const auto path = writeWave("half.wav", 10, 0.5f);
    m_project->selectRange(Range(0, 100));
    m_project->copy();
    m_project->moveCursorToDocumentEnd();
    m_project->paste();
    // Issued without pumping after the paste, so the import has to take its base when its turn
    // comes and not when it is called.
    m_project->importFile(path, false);
    pumpUntilIdle();
    const RevisionID active = m_project->activeRevisionID();
    const auto chain = m_document->documentRevisionsInUndoChain(active);
    // An assertion, because the next checks index the chain: two revisions from the setup, then
    // the paste, then the import.
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[2].label, "Paste");
    EXPECT_EQ(chain[3].label, "Import: 'half.wav'");
    // The cursor stood at the old end, inside the pasted audio.
    EXPECT_EQ(m_document->lengthInFrames(active), 1100);
    // The ten frames go over the start of the pasted audio at 1000 to 1009, which is why the
    // length stays at 1000 + 100.
    EXPECT_EQ(samples(active)[0][1000], 0.5f);
}

// The sound file a new window stands for: what it holds is where the history starts.
class RepresentedFileReadIn : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // Bound to the empty first revision, and the events of binding are cleared, so later
        // counts cover the reading in alone.
        bind(m_initial);
        m_listener->clear();
    }
    std::optional<RevisionID> readIn(const vesk::Path& path) {
        std::optional<RevisionID> heard;
        // The callback writes to a local by reference, so the pump has to run before this function
        // returns. An empty result means the callback was not called.
        m_project->readInRepresentedFile(path, [&](RevisionID revision) { heard = revision; });
        pumpUntilIdle();
        return heard;
    }
};

TEST_F(RepresentedFileReadIn, BecomesTheSavedFirstRevisionThatUndoStopsAt) {
    const vesk::Path path(m_tempDir / "tone.wav");
    writeFloatWave(path, vesk::SampleChunk(2, std::vector<float>(300, 0.25f)), "Title");
    const auto heard = readIn(path);
    const RevisionID first = m_project->activeRevisionID();
    ASSERT_EQ(heard, first);
    EXPECT_EQ(m_document->lengthInFrames(first), 300);
    EXPECT_EQ(m_project->metadata().title, "Title");
    // The read-in revision takes the place of the empty one instead of following it, so there is
    // nothing for undo to go back to.
    EXPECT_FALSE(m_document->hasDocumentRevision(m_initial));
    EXPECT_FALSE(m_document->canUndo(first));
    EXPECT_FALSE(m_document->changedSinceSave());
    EXPECT_EQ(m_listener->count("finishSave"), 1);
    m_project->undo();
    EXPECT_EQ(m_project->activeRevisionID(), first);

    m_project->selectRange(Range(0, 300));
    m_project->deleteSelected();
    pumpUntilIdle();
    ASSERT_EQ(m_document->lengthInFrames(m_project->activeRevisionID()), 0);
    // The first undo takes back the delete; the second finds no earlier revision and has to leave
    // the active one alone.
    m_project->undo();
    m_project->undo();
    EXPECT_EQ(m_project->activeRevisionID(), first);

    // The bundle reopens at the file's state, with nothing before it.
    auto reopened = std::make_shared<vesk::WaveDocument>();
    auto opened =
        reopened->initWithDataAtPath(m_document->path(), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened) << opened.error().description;
    EXPECT_EQ(opened.value(), first);
    // The delete above was undone and came after the save, and it leaves no trace in the reopened
    // history.
    EXPECT_EQ(reopened->allDocumentRevisions().size(), 1u);
    EXPECT_FALSE(reopened->canUndo(first));
}

TEST_F(RepresentedFileReadIn, AFileThatDoesNotComeInLeavesTheEmptyRevisionAndIsTold) {
    const vesk::Path path(m_tempDir / "noise.wav");
    std::ofstream(path.string()) << "not a sound file at all";
    EXPECT_EQ(readIn(path), std::nullopt);
    EXPECT_EQ(m_project->activeRevisionID(), m_initial);
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 1u);
    EXPECT_EQ(m_listener->count("finishSave"), 0);
    EXPECT_EQ(m_listener->lastError().description, "Couldn't create file reader for '" + path.string() + "'");
}

} // namespace
} // namespace morva::test
