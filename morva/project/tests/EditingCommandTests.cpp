// Cut, copy, the three pastes, delete and crop through the project, with the process-wide
// clipboard. The document holds the staircase, so every sample says where it came from.
#include "ProjectFixture.h"

#include "morva/project/TemporaryBundle.h"
#include "morva/project/ZBPasteBoardManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "testsupport/Staircase.h"
#include "vesk/foundation/Config.h"
#include "vesk/storage/AudioClip.h"
#include "vesk/support/SelectionManager.h"

#include <atomic>
#include <future>

namespace morva::test {
namespace {

using testsupport::stair;
using vesk::Range;
using vesk::Selection;
using Selections = std::vector<Selection>;

// A reference into the store, so it follows each later write; a test that needs the record as it
// was at one moment takes a copy by value.
const vesk::WaveDocumentCopyInfo& clipboard() {
    return *ZBPasteBoardManager::defaultManager().copyInfo();
}

// The bound document starts with two revisions, the second being m_audio with 1000 frames on two
// channels. Comparing with m_audio, the count of 2 and the length of 1000 is how the tests tell
// that a command changed nothing.
class EditingCommands : public BoundProjectTest {
protected:
    // Builds the listener's text for a change of active revision, new one first: going from 2 to 3
    // reads switch(3,2).
    std::string switched(RevisionID to, RevisionID from) const {
        return "switch(" + std::to_string(to.value) + "," + std::to_string(from.value) + ")";
    }
    // Leaves the range selected as well, so a test that wants another selection at the paste has
    // to set it after this call.
    void copyRange(Range range) {
        m_project->selectRange(std::move(range));
        m_project->copy();
    }
    // Stays 0 unless a test adds an observer that counts up.
    int m_notifications = 0;
};

// Cut works on the selection that comes first in the document, not the first one passed in: 50
// frames go, at 100, and the 100 frames at 500 stay. Undo then lists both in ascending order.
TEST_F(EditingCommands, CutTakesTheFirstSelectionAndUndoBringsBothBack) {
    const Selections both{{Range(500, 100)}, {Range(100, 50)}};
    m_project->setSelections(both);
    m_project->cut();
    pumpMainQueue();
    const RevisionID cut = m_project->activeRevisionID();
    ASSERT_NE(cut, m_audio);
    EXPECT_EQ(m_document->lengthInFrames(cut), 950);
    EXPECT_EQ(m_document->undoLabel(cut), "Cut");
    // Frames 100 to 149 are gone, so frame 100 now holds what stood at 150.
    EXPECT_EQ(samples(cut)[1][100], stair(150, 1));
    EXPECT_TRUE(m_project->allSelections().empty());
    // The clipboard names the base revision, which stays as it was.
    EXPECT_EQ(clipboard().m_sourceDocument, m_document);
    EXPECT_EQ(clipboard().m_sourceRevisionID, m_audio);
    EXPECT_EQ(clipboard().m_sourceRange, Range(100, 50));
    EXPECT_EQ(m_listener->count(switched(cut, m_audio)), 1);

    m_project->undo();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(100, 50)}, {Range(500, 100)}}));
    m_project->redo();
    EXPECT_EQ(m_project->activeRevisionID(), cut);
    EXPECT_TRUE(m_project->allSelections().empty());
}

TEST_F(EditingCommands, CopyFillsTheClipboardOnlyFromAFinishedRevision) {
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        ZBPasteBoardManagerDidChangeCopyInfoNotification, &ZBPasteBoardManager::defaultManager(),
        [&](const foundation::Notification&) { ++m_notifications; });
    m_project->copy(); // no selection
    EXPECT_FALSE(clipboard().m_sourceDocument);
    copyRange(Range(10, 20));
    EXPECT_EQ(clipboard().m_sourceRange, Range(10, 20));
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(10, 20)}}));
    // Copying makes no revision: the two are those the document started with.
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);

    // A revision open for writing (as while recording): the document refuses, nothing changes.
    auto open = m_document->beginEditingSession(m_audio, "Recording", true, "MorvaProject::record()");
    ASSERT_TRUE(open);
    m_project->setActiveRevisionID(open.value());
    copyRange(Range(0, 5));
    // Pumped first so that an error delivered through the main queue is counted below, and a late
    // change to the record would show.
    pumpMainQueue();
    EXPECT_EQ(clipboard().m_sourceRange, Range(10, 20));
    EXPECT_EQ(m_listener->count("error(56)"), 1);
    // One post for three copy calls: the call without a selection and the refused one never
    // reached the manager's setter.
    EXPECT_EQ(m_notifications, 1);

    // Every set posts, also the same content again.
    ZBPasteBoardManager::defaultManager().setCopyInfo(clipboard());
    // The setter takes its argument by value, so the record is copied before the store it came
    // from is overwritten.
    ZBPasteBoardManager::defaultManager().setCopyInfo(clipboard());
    EXPECT_EQ(m_notifications, 3);
    (void)m_document->discardEditingSession(open.value());
}

TEST_F(EditingCommands, PasteInsertsAtTheCursorAndSelectsWhatItPasted) {
    copyRange(Range(0, 100));
    ASSERT_TRUE(m_document->setCursorPositionInFrames(m_audio, 500));
    // Selected after the copy and away from the cursor: the paste must go in at 500 and leave
    // these ten frames alone, and undo must bring this range back, not the copied one.
    m_project->selectRange(Range(20, 10));
    m_project->paste();
    pumpUntilIdle();
    const RevisionID pasted = m_project->activeRevisionID();
    ASSERT_NE(pasted, m_audio);
    EXPECT_EQ(m_document->undoLabel(pasted), "Paste");
    EXPECT_EQ(m_document->lengthInFrames(pasted), 1100);
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(500, 100)}}));
    const auto audio = samples(pasted);
    // The checks sit on both sides of each seam: 499 is the last old frame, 500 to 599 hold source
    // frames 0 to 99, and old frame 500 has moved up to 600.
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(audio[c][499], stair(499, c));
        EXPECT_EQ(audio[c][500], stair(0, c));
        EXPECT_EQ(audio[c][599], stair(99, c));
        EXPECT_EQ(audio[c][600], stair(500, c));
    }
    EXPECT_EQ(m_listener->count("beginPaste"), 1);
    EXPECT_EQ(m_listener->count("finishPaste"), 1);
    EXPECT_EQ(m_listener->count(switched(pasted, m_audio)), 1);
    // Undo after an insert brings back the selections current at the paste.
    m_project->undo();
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(20, 10)}}));
}

TEST_F(EditingCommands, PasteWithTheCursorBeyondTheEndAppends) {
    // The cursor is put at 1400 on a longer revision; going back to the 1000 frames of m_audio
    // then leaves it past the end, and the paste goes in at 1000 without a gap of silence.
    const RevisionID longer = revisionWithAudio(m_audio, 500);
    m_project->setActiveRevisionID(longer);
    copyRange(Range(0, 10));
    m_project->moveCursorToPosition(1400);
    m_project->setActiveRevisionID(m_audio);
    m_project->paste();
    pumpUntilIdle();
    const RevisionID pasted = m_project->activeRevisionID();
    EXPECT_EQ(m_document->lengthInFrames(pasted), 1010);
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(1000, 10)}}));
    EXPECT_EQ(samples(pasted)[0][1000], stair(0, 0));
}

TEST_F(EditingCommands, PasteOverwriteKeepsTheLengthAndUndoBringsBackTheBasesOwnSelections) {
    m_project->selectRange(Range(7, 3));
    // Stored for m_audio here, before copyRange selects 900 to 999. Undo must return the stored 7
    // to 9, unlike after an inserting paste, which returns the selection current at the paste.
    writableSelectionManager(*m_project)->saveCurrentSelectionsForRevisionID(m_audio);
    copyRange(Range(900, 100));
    m_project->pasteOverwrite();
    pumpUntilIdle();
    const RevisionID overwritten = m_project->activeRevisionID();
    EXPECT_EQ(m_document->undoLabel(overwritten), "Paste Overwrite");
    EXPECT_EQ(m_document->lengthInFrames(overwritten), 1000);
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(0, 100)}}));
    EXPECT_EQ(samples(overwritten)[1][0], stair(900, 1));
    // The paste covers frames 0 to 99 from the cursor at 0, so frame 100 is the first one left as
    // it was.
    EXPECT_EQ(samples(overwritten)[1][100], stair(100, 1));
    m_project->undo();
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(7, 3)}}));
}

TEST_F(EditingCommands, PasteMixAddsWithoutClippingAndConvertsAMonoClipboard) {
    // A mono document on the clipboard, as another window's copy.
    auto mono = std::make_shared<vesk::WaveDocument>();
    auto created = mono->initNewAtPathWithFormat(vesk::Path(m_tempDir / "Mono.rix2"), {44100.0f, 1, 4},
                                                 {44100.0f, 1, 2});
    ASSERT_TRUE(created);
    auto session = mono->beginEditingSession(created.value(), "Audio", true, "test");
    ASSERT_TRUE(session);
    ASSERT_TRUE(mono->writeSamples(session.value(), 0, vesk::SampleChunk{std::vector<float>(50, 0.75f)}));
    ASSERT_TRUE(mono->finishEditingSession(session.value(), ""));
    // The session has to be finished before this line, since a revision still open for writing is
    // refused as a source and value() would have nothing to return.
    ZBPasteBoardManager::defaultManager().setCopyInfo(mono->copy(session.value(), Range(0, 50)).value());

    m_project->moveCursorToPosition(10);
    m_project->pasteMix();
    pumpUntilIdle();
    const RevisionID mixed = m_project->activeRevisionID();
    EXPECT_EQ(m_document->undoLabel(mixed), "Paste Mix 50/50");
    EXPECT_EQ(m_document->lengthInFrames(mixed), 1000);
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(10, 50)}}));
    const auto audio = samples(mixed);
    // Fifty frames mixed in at 10 end at 59, so 9 and 60 are the nearest frames that must be
    // unchanged. At frame 10 the sum is expected at the full level of both sides, whatever the
    // 50/50 in the label.
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(audio[c][9], stair(9, c));
        EXPECT_EQ(audio[c][10], stair(10, c) + 0.75f); // the mono channel lies on both
        EXPECT_EQ(audio[c][60], stair(60, c));
    }
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("error(64)"), 0);
}

TEST_F(EditingCommands, PasteWithAnEmptyClipboardQueuesNothing) {
    m_project->paste();
    m_project->pasteOverwrite();
    m_project->pasteMix();
    // Asked before the queue is pumped, so a command that was queued and ended quickly would still
    // be seen.
    EXPECT_FALSE(m_project->isRunningLongCommand());
    pumpMainQueue();
    EXPECT_TRUE(m_listener->events().empty());
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);
}

TEST_F(EditingCommands, QueuedPastesChainAndRefuseOtherEditsMeanwhile) {
    copyRange(Range(0, 10));
    m_project->paste();
    m_project->paste();
    m_project->pasteMix();
    // Gives the cut something to take, so that only the queued pastes can stop it.
    m_project->selectRange(Range(0, 5));
    m_project->cut();
    pumpUntilIdle();
    EXPECT_EQ(m_listener->count("error(2)"), 1);
    const auto chain = m_document->documentRevisionsInUndoChain(m_project->activeRevisionID());
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(chain[1].UID, m_audio);
    EXPECT_EQ(chain.back().UID, m_project->activeRevisionID());
    EXPECT_EQ((Strings{chain[2].label, chain[3].label, chain[4].label}),
              (Strings{"Paste", "Paste", "Paste Mix 50/50"}));
    // The two inserting pastes add ten frames each and the mix adds none: 1000 + 10 + 10.
    EXPECT_EQ(m_document->lengthInFrames(m_project->activeRevisionID()), 1020);
    // The cut changed nothing: the clipboard still holds the copy.
    EXPECT_EQ(clipboard().m_sourceRange, Range(0, 10));
}

TEST_F(EditingCommands, DeleteRemovesOrSilencesEverySelection) {
    // A selection on all channels is cut out and shortens the document; one on channel 1 alone is
    // only silenced. The 50 frames removed at 100 move the silence from 300 to 250, so it covers
    // 250 to 259 while channel 0 keeps its audio there.
    m_project->setSelections({{Range(100, 50)}, {Range(300, 10, {1})}});
    m_project->deleteSelected();
    pumpMainQueue();
    const RevisionID deleted = m_project->activeRevisionID();
    EXPECT_EQ(m_document->undoLabel(deleted), "Delete Range");
    EXPECT_EQ(m_document->lengthInFrames(deleted), 950);
    EXPECT_TRUE(m_project->allSelections().empty());
    const auto audio = samples(deleted);
    EXPECT_EQ(audio[0][100], stair(150, 0));
    // The channel-1 range was silenced where it stood before the removal.
    EXPECT_EQ(audio[1][250], 0.0f);
    EXPECT_EQ(audio[1][259], 0.0f);
    EXPECT_EQ(audio[1][260], stair(310, 1));
    EXPECT_EQ(audio[0][250], stair(300, 0));
    m_project->undo();
    EXPECT_EQ(m_project->allSelections().size(), 2u);
}

TEST_F(EditingCommands, CropKeepsTheSelectionAndSelectsTheWholeResult) {
    m_project->selectRange(Range(100, 200, {0, 1})); // both channels named: all of them
    m_project->crop();
    pumpMainQueue();
    const RevisionID cropped = m_project->activeRevisionID();
    EXPECT_EQ(m_document->undoLabel(cropped), "Crop Selection");
    EXPECT_EQ(m_document->lengthInFrames(cropped), 200);
    EXPECT_EQ(samples(cropped)[1][0], stair(100, 1));
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(0, 200)}}));
}

TEST_F(EditingCommands, CropOnSomeChannelsIsRefusedBeforeAnythingChanges) {
    m_project->selectRange(Range(100, 200, {1}));
    m_project->crop();
    pumpMainQueue();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(100, 200, {1})}}));
    // The whole list in order: the error comes last and no switch is among the events.
    EXPECT_EQ(m_listener->events(), (Strings{"selections", "selections", "error(3)"}));
    EXPECT_EQ(m_listener->lastError().description,
              "Crop needs a selection on all channels, not [100, 300) on channels {1}!");
}

TEST_F(EditingCommands, AZeroLengthSelectionIsNoneForCutCopyDeleteAndCrop) {
    // Fills the clipboard first, so that a copy of no frames overwriting the record would show
    // below.
    copyRange(Range(0, 10));
    m_project->setSelections({{Range(400, 0)}});
    pumpMainQueue();
    m_listener->clear();
    m_project->cut();
    m_project->copy();
    m_project->deleteSelected();
    m_project->crop();
    pumpMainQueue();
    EXPECT_TRUE(m_listener->events().empty());
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);
    EXPECT_EQ(m_document->lengthInFrames(m_project->activeRevisionID()), 1000);
    EXPECT_EQ(clipboard().m_sourceRange, Range(0, 10));
    EXPECT_EQ(m_project->allSelections(), (Selections{{Range(400, 0)}}));

    // Beside a selection that holds audio it is left out.
    m_project->setSelections({{Range(400, 0)}, {Range(100, 50)}});
    m_project->deleteSelected();
    pumpMainQueue();
    EXPECT_EQ(m_document->lengthInFrames(m_project->activeRevisionID()), 950);
}

// Closing the document takes the clipboard's audio into a bundle of its own, copied on the removals'
// thread (held here until the close has returned) while the record keeps the document; a record
// set meanwhile stays as it was set.
TEST_F(EditingCommands, ClosingTheCopiedDocumentCopiesItsAudioOffTheCallersThread) {
    // The clipboard's own bundles are of the application's kind.
    vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("rix2"), vesk::Path("mrv")});
    for (const bool copiedOverMeanwhile : {false, true}) {
        SCOPED_TRACE(copiedOverMeanwhile ? "copied over meanwhile" : "kept");
        // The pass before ended with deinit, so the project is bound anew.
        if (copiedOverMeanwhile) bind(m_audio);
        copyRange(Range(100, 300));
        std::promise<void> proceed;
        // Occupies the removals' thread, where jobs run one after another, so the copy asked for
        // by the closing waits until proceed is set. The future is shared because std::function
        // needs a copyable callable and std::future can only be moved.
        beforeLaterBundleRemovals([held = proceed.get_future().share()] { held.wait(); });

        m_project->deinit();
        EXPECT_EQ(clipboard().m_sourceDocument, m_document)
            << "the record keeps the document while it copies";
        // The record no longer names the closing document, so ownAudioCopied must drop the
        // finished copy rather than put it in.
        if (copiedOverMeanwhile) ZBPasteBoardManager::defaultManager().setCopyInfo({});
        proceed.set_value();
        // The copy posts its record before this job, which runs after it, posts its own.
        std::atomic<bool> copied{false};
        beforeLaterBundleRemovals([&] { dispatch::mainQueue()->async([&] { copied = true; }); });
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return copied.load(); }));

        if (copiedOverMeanwhile) {
            EXPECT_FALSE(clipboard().m_sourceDocument);
            continue;
        }
        const auto own = clipboard();
        ASSERT_TRUE(own.m_sourceDocument);
        EXPECT_NE(own.m_sourceDocument, m_document);
        // The new bundle holds the copied frames alone, so old frame 100 is its frame 0 and old
        // frame 399 its frame 299.
        EXPECT_EQ(own.m_sourceRange, Range(0, 300));
        vesk::SampleChunk chunk;
        ASSERT_EQ(own.m_sourceDocument->readSamples(own.m_sourceRevisionID, Range(0, 300), chunk), 300);
        for (Int64 channel = 0; channel < 2; ++channel)
            for (Int64 i : {Int64(0), Int64(299)})
                EXPECT_EQ(chunk[size_t(channel)][size_t(i)], stair(100 + i, channel)) << i;
    }
}

TEST_F(EditingCommands, PasteOfAnEmptyCopyMakesNoUndoStep) {
    vesk::WaveDocumentCopyInfo empty;
    // Unlike a clipboard that was never filled, this record names a document but has no frames;
    // isEmpty is true for either, and the pastes have to stop on it.
    empty.init(m_document, m_audio, Range(400, 0));
    ZBPasteBoardManager::defaultManager().setCopyInfo(empty);
    EXPECT_TRUE(ZBPasteBoardManager::defaultManager().isEmpty());
    m_project->paste();
    m_project->pasteOverwrite();
    m_project->pasteMix();
    EXPECT_FALSE(m_project->isRunningLongCommand());
    pumpMainQueue();
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
}

TEST_F(EditingCommands, WithoutASelectionNothingHappens) {
    m_project->cut();
    m_project->deleteSelected();
    m_project->crop();
    pumpMainQueue();
    // Not even an error: a command with nothing to work on returns in silence.
    EXPECT_TRUE(m_listener->events().empty());
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);
}

// A press without a drag on a view that has not caught up with the revision leaves a selection of
// no frames: cut and delete must not make a revision that changes nothing (the window would show
// an edit), nor crop keep nothing of the document.
TEST_F(EditingCommands, ASelectionOfNoFramesIsNoSelection) {
    m_project->setSelections({{Range(0, 0)}});
    m_project->cut();
    m_project->deleteSelected();
    m_project->crop();
    pumpMainQueue();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u);
    EXPECT_EQ(m_document->lengthInFrames(m_audio), 1000);

    // Beside a selection that holds frames, only that one is removed.
    m_project->setSelections({{Range(700, 0)}, {Range(100, 50)}});
    m_project->deleteSelected();
    pumpMainQueue();
    EXPECT_EQ(m_document->lengthInFrames(m_project->activeRevisionID()), 950);
}

} // namespace
} // namespace morva::test
