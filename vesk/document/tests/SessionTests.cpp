// Editing sessions, history links, undo and redo, and whether audio changed between revisions.
#include "DocumentFixture.h"

#include <functional>
#include <optional>

namespace vesk::test {
namespace {

using ID = WaveDocumentRevisionID;

// What one revision must look like after a step.
struct Node {
    Int64 id;
    // Here and in the next link -1 means there is none. The test derives canUndo and canRedo from
    // the sign, so both must agree with the links.
    Int64 previous;
    // Stays -1 on the stem while a session based on it is open, since only finishing the session
    // sets it.
    Int64 next;
    bool readonly;
    std::string label;
    // Names the change that undo would take back, which is the revision's own label. It is empty
    // where there is no previous revision, even though the revision has a label.
    std::string undoLabel;
    // The label of the revision that the next link leads to, so it changes when a later finish
    // redirects that link.
    std::string redoLabel;
};

// Steps build on each other: all run in order on one document, so ids and links expected later
// depend on every earlier step.
struct Step {
    std::string what;
    // Gives the lambdas of begin, finish and discard one common type, so that they can stand in
    // the same table.
    std::function<Result<ID>(WaveDocument&)> action;
    std::optional<Int64> returns; // the id returned, or nothing when the step must fail
    // Steps that succeed carry 0 here, which is not compared with anything.
    int errorCode;                // checked when the step fails
    bool changedSinceSave;
    // An empty list skips this check, as in steps whose effect shows in the step after them.
    std::vector<Node> nodes; // every revision of the document after the step, ascending
    // Pairs the revision to start from with the ids expected, oldest first. The chain goes back to
    // the first revision and also forward along the next links.
    std::vector<std::pair<Int64, std::vector<Int64>>> chains; // undo chain of a revision
};

// Captures by value because the step runs after scenario() has returned, when the arguments no
// longer exist. The result is a callable; nothing happens to a document until the test invokes it.
auto begin(Int64 stem, std::string label, bool newClip, std::string writer) {
    return [=](WaveDocument& d) { return d.beginEditingSession(stem, label, newClip, writer); };
}
// An empty label keeps the one given at begin, any other replaces it: revision 3 begins as "Fade
// In" and ends as "Fade".
auto finish(Int64 revision, std::string label) {
    return [=](WaveDocument& d) { return d.finishEditingSession(revision, label); };
}
// On success the discard returns the stem, so discarding 4, which was begun on 2, yields 2.
auto discard(Int64 revision) {
    return [=](WaveDocument& d) { return d.discardEditingSession(revision); };
}

// The label revision 0 has before any step runs. It shows up as a label only, as revision 0 has
// nothing to undo.
const std::string kInitial = "Initial Revision You will never see this!";

// Two sessions from one stem, the later finish wins the stem's next link, the other branch is
// abandoned but stays; a discarded session leaves its id unused.
std::vector<Step> scenario() {
    // Follow revision 1: its next link is -1 while 2 and 3 are open, becomes 3 when Fade finishes
    // and 2 when Amplify does. The chain of 3 stays {0, 1, 3}, because its way back does not
    // depend on that link. Reverse takes id 4 and is discarded, so the following session gets 5.
    return {
        {"begin Cut on the first revision",
         begin(0, "Cut", true, "cutter"),
         1,
         0,
         true,
         {{0, -1, -1, true, kInitial, "", ""}, {1, 0, -1, false, "Cut", "Cut", ""}},
         {{0, {0}}}},
        {"begin on an open session fails",
         begin(1, "Nested", true, "x"),
         std::nullopt,
         6,
         true,
         {{0, -1, -1, true, kInitial, "", ""}, {1, 0, -1, false, "Cut", "Cut", ""}},
         {}},
        {"finish Cut keeping its label",
         finish(1, ""),
         1,
         0,
         true,
         {{0, -1, 1, true, kInitial, "", "Cut"}, {1, 0, -1, true, "Cut", "Cut", ""}},
         {{0, {0, 1}}, {1, {0, 1}}}},
        {"begin Amplify on Cut",
         begin(1, "Amplify", true, "amp"),
         2,
         0,
         true,
         {{0, -1, 1, true, kInitial, "", "Cut"},
          {1, 0, -1, true, "Cut", "Cut", ""},
          {2, 1, -1, false, "Amplify", "Amplify", ""}},
         {}},
        {"begin Fade In on the same stem",
         begin(1, "Fade In", false, "fade"),
         3,
         0,
         true,
         {{0, -1, 1, true, kInitial, "", "Cut"},
          {1, 0, -1, true, "Cut", "Cut", ""},
          {2, 1, -1, false, "Amplify", "Amplify", ""},
          {3, 1, -1, false, "Fade In", "Fade In", ""}},
         {}},
        {"finish Fade In renamed",
         finish(3, "Fade"),
         3,
         0,
         true,
         {{0, -1, 1, true, kInitial, "", "Cut"},
          {1, 0, 3, true, "Cut", "Cut", "Fade"},
          {2, 1, -1, false, "Amplify", "Amplify", ""},
          {3, 1, -1, true, "Fade", "Fade", ""}},
         {{0, {0, 1, 3}}, {2, {0, 1, 2}}}},
        {"finish Amplify: the stem now leads to it",
         finish(2, ""),
         2,
         0,
         true,
         {{0, -1, 1, true, kInitial, "", "Cut"},
          {1, 0, 2, true, "Cut", "Cut", "Amplify"},
          {2, 1, -1, true, "Amplify", "Amplify", ""},
          {3, 1, -1, true, "Fade", "Fade", ""}},
         {{0, {0, 1, 2}}, {1, {0, 1, 2}}, {2, {0, 1, 2}}, {3, {0, 1, 3}}}},
        {"finishing twice fails",
         finish(2, "Again"),
         std::nullopt,
         8,
         true,
         {{0, -1, 1, true, kInitial, "", "Cut"},
          {1, 0, 2, true, "Cut", "Cut", "Amplify"},
          {2, 1, -1, true, "Amplify", "Amplify", ""},
          {3, 1, -1, true, "Fade", "Fade", ""}},
         {}},
        {"begin Reverse on Amplify", begin(2, "Reverse", true, "rev"), 4, 0, true, {}, {}},
        {"discard Reverse",
         discard(4),
         2,
         0,
         true,
         {{0, -1, 1, true, kInitial, "", "Cut"},
          {1, 0, 2, true, "Cut", "Cut", "Amplify"},
          {2, 1, -1, true, "Amplify", "Amplify", ""},
          {3, 1, -1, true, "Fade", "Fade", ""}},
         {{0, {0, 1, 2}}}},
        {"discarding a finished revision fails", discard(2), std::nullopt, 7, true, {}, {}},
        {"begin on the abandoned branch takes a fresh id",
         begin(3, "Normalize", false, "norm"),
         5,
         0,
         true,
         {{0, -1, 1, true, kInitial, "", "Cut"},
          {1, 0, 2, true, "Cut", "Cut", "Amplify"},
          {2, 1, -1, true, "Amplify", "Amplify", ""},
          {3, 1, -1, true, "Fade", "Fade", ""},
          {5, 3, -1, false, "Normalize", "Normalize", ""}},
         {{5, {0, 1, 3, 5}}}},
    };
}

using EditingSessions = DocumentTest;

TEST_F(EditingSessions, ScenarioAcrossBranchesKeepsLinksLabelsAndChains) {
    // The document is not reset between steps. A failing step must therefore leave links, labels
    // and the changed flag exactly as the step before left them.
    for (const auto& step : scenario()) {
        SCOPED_TRACE(step.what);
        auto result = step.action(*m_document);
        // The expected id decides between the two outcomes: a step without one has to fail with
        // its code, and a value returned there is an error.
        if (step.returns) {
            ASSERT_TRUE(result) << result.error().description;
            EXPECT_EQ(result.value(), ID(*step.returns));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code, step.errorCode);
        }
        EXPECT_EQ(m_document->changedSinceSave(), step.changedSinceSave);

        if (!step.nodes.empty()) {
            const auto all = m_document->allDocumentRevisions();
            // This has to stop the test, because the loop below uses one index for both lists and
            // would read past the end of the shorter one.
            ASSERT_EQ(all.size(), step.nodes.size());
            for (size_t i = 0; i < all.size(); ++i) {
                const auto& node = step.nodes[i];
                SCOPED_TRACE("revision " + std::to_string(node.id));
                const auto& revision = all[i];
                EXPECT_EQ(revision.UID, ID(node.id));
                EXPECT_EQ(revision.previousRevisionUID, ID(node.previous));
                EXPECT_EQ(revision.nextRevisionUID, ID(node.next));
                EXPECT_EQ(revision.readonly, node.readonly);
                EXPECT_EQ(revision.label, node.label);
                // Holds for open sessions as well: a session can be undone from as soon as it
                // begins, since its previous link is set at once.
                EXPECT_EQ(m_document->canUndo(node.id), node.previous >= 0);
                EXPECT_EQ(m_document->canRedo(node.id), node.next >= 0);
                EXPECT_EQ(m_document->undoLabel(node.id), node.undoLabel);
                EXPECT_EQ(m_document->redoLabel(node.id), node.redoLabel);
                // At either end of the history undo and redo return their argument and log a
                // warning, so they are called here only where a link exists.
                if (node.previous >= 0) {
                    EXPECT_EQ(m_document->undo(node.id), ID(node.previous));
                }
                if (node.next >= 0) {
                    EXPECT_EQ(m_document->redo(node.id), ID(node.next));
                }
            }
        }
        for (const auto& [from, expected] : step.chains) {
            std::vector<Int64> ids;
            // Starting from 2 while it is still open gives {0, 1, 2}, although the next link of 1
            // leads to 3 by then. The way back is followed from the given revision itself and not
            // read off the links of the first one.
            for (const auto& revision : m_document->documentRevisionsInUndoChain(from))
                ids.push_back(revision.UID.value);
            EXPECT_EQ(ids, expected) << "chain of " << from;
        }
    }
}

// The first session stays open for the whole test. That makes its revision an invalid stem, while
// revision 0 is read-only and so can be neither discarded nor finished.
TEST_F(EditingSessions, RefusalsCarryTheirMessagesAndArePosted) {
    // The writer given here returns in the message of the refused begin below, which tells the
    // caller who holds the session open.
    auto open = m_document->beginEditingSession(0, "Cut", true, "ZBCutCommand");
    auto nested = m_document->beginEditingSession(open.value(), "Paste", true, "other");
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().code, 6);
    EXPECT_EQ(nested.error().description,
              "A revision must be read only to base an editing session on it! This "
              "revision has been marked readwrite by:ZBCutCommand");
    EXPECT_NE(nested.error().context.find("WaveDocument+Revision"), std::string::npos);

    auto discarded = m_document->discardEditingSession(0);
    ASSERT_FALSE(discarded);
    EXPECT_EQ(discarded.error().code, 7);
    EXPECT_EQ(discarded.error().description, "A read only revision can not be discarded!");

    auto finished = m_document->finishEditingSession(0, "");
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().code, 8);
    EXPECT_EQ(finished.error().description, "The editing session needs to be read-write to finish it!");

    pump();
    // The third part of a begin event says whether the session got its own clip revision. The
    // refused begin posts only its error and no begin event.
    EXPECT_EQ(m_handler->events(),
              (std::vector<std::string>{"begin(1,0,new)", "error(6)", "error(7)", "error(8)"}));
    EXPECT_EQ(m_document->allDocumentRevisions().size(), 2u) << "no revision made by the refused begin";
    // A refused begin uses up no id, so this session gets 2. A discarded session differs, as its
    // id is not given out again.
    auto next = m_document->beginEditingSession(0, "Cut", true, "t");
    EXPECT_EQ(next.value(), ID(2)) << "the next id did not move";
}

// A session starts with the markers, playback format and metadata of its stem as values of its
// own. Sharing them would let an open session alter a finished revision and break undo.
TEST_F(EditingSessions, SessionCopiesTheStemStateIndependently) {
    // No new clip revision is asked for, since only markers, format and tags change. The session
    // is then finished because a stem has to be read-only.
    auto marked = m_document->beginEditingSession(0, "Marker", false, "t");
    ASSERT_TRUE(m_document->addMarkerForRange(marked.value(), 10, 0, "a"));
    ASSERT_TRUE(m_document->setPlaybackFormat(marked.value(), {44100, 2, 3}));
    WaveDocumentMetadata tags;
    tags.title = "Song";
    tags.partOfCompilation = true;
    ASSERT_TRUE(m_document->updateMetadata(marked.value(), tags));
    ASSERT_TRUE(m_document->finishEditingSession(marked.value(), ""));

    auto session = m_document->beginEditingSession(marked.value(), "Next", false, "t");
    const auto& copy = m_document->documentStateByID(session.value());
    // Compares the state as a whole, before either revision is edited further.
    EXPECT_EQ(copy, m_document->documentStateByID(marked.value()));
    // The description and the flag are read from the revision and not from its state; a new
    // session starts with them empty and unset.
    EXPECT_EQ(m_document->documentRevisionByID(session.value()).description, "");
    EXPECT_FALSE(m_document->documentRevisionByID(session.value()).flagged);

    // Changes the session in two places and then looks at the stem, which must still hold its one
    // marker and the title "Song".
    ASSERT_TRUE(m_document->addMarkerForRange(session.value(), 20, 0, "b"));
    tags.title = "Other";
    ASSERT_TRUE(m_document->updateMetadata(session.value(), tags));
    EXPECT_EQ(m_document->markers(marked.value()).size(), 1u);
    EXPECT_EQ(m_document->metadata(marked.value()).title, "Song");
}

TEST_F(EditingSessions, UndoAndRedoAtTheEndsLogAndReturnTheirArgument) {
    ::testing::internal::CaptureStderr();
    // Revision 0 of a new document has no link either way. The returned id equals the argument, so
    // a caller who needs to know whether undo moved has to ask canUndo.
    EXPECT_EQ(m_document->undo(0), ID(0));
    EXPECT_EQ(m_document->redo(0), ID(0));
    // Ends the capture begun above and returns what was written to stderr, so both calls have to
    // come before it.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WARN] "), std::string::npos);
    EXPECT_NE(log.find("{\n\tcan't undo!\n}\n"), std::string::npos);
    EXPECT_NE(log.find("{\n\tcan't redo!\n}\n"), std::string::npos);
}

// --- Audio changes: exact, through the clip's own comparison of block lists.

TEST_F(EditingSessions, AudioChangeIsExactAndIgnoresMarkersAndMetadata) {
    // Becomes revision 1, the common stem of the three sessions below. Each of them changes one
    // kind of thing and is finished before the comparisons.
    const auto base = finishedRevisionWithAudio(0, 1000);

    auto markersOnly = m_document->beginEditingSession(base, "Marker", false, "t");
    ASSERT_TRUE(m_document->addMarkerForRange(markersOnly.value(), 5, 0, "m"));
    ASSERT_TRUE(m_document->finishEditingSession(markersOnly.value(), ""));

    // Asks for its own clip revision but writes nothing. The two clip revisions differ in id, so
    // comparing ids alone would wrongly report a change.
    auto untouched = m_document->beginEditingSession(base, "Nothing", true, "t");
    ASSERT_TRUE(m_document->finishEditingSession(untouched.value(), ""));

    auto overwritten = m_document->beginEditingSession(base, "Overwrite", true, "t");
    // The sample is written straight to the clip, using the clip revision behind the session, so
    // the document has to find the change by comparing and not by having seen the write.
    const auto clipRevision = m_document->audioClipRevisionIDByDocumentRevisionID(overwritten.value());
    // One sample replaced in place: same length, same format.
    ASSERT_TRUE(m_clip->writeSamples(clipRevision, 500, SampleChunk{{0.25f}, {0.25f}}));
    ASSERT_TRUE(m_document->finishEditingSession(overwritten.value(), ""));

    pump();
    // Marker edits share the clip revision of the stem, which the event shows as "shared"; the
    // other two sessions have "new" ones.
    EXPECT_EQ(m_handler->events(),
              (std::vector<std::string>{"begin(2,1,shared)", "finish(2)", "begin(3,1,new)", "finish(3)",
                                        "begin(4,1,new)", "finish(4)"}));
    EXPECT_FALSE(m_document->didAudioDataChangeBetweenRevisions(base, markersOnly.value()));
    EXPECT_FALSE(m_document->didAudioDataChangeBetweenRevisions(base, untouched.value()));
    EXPECT_TRUE(m_document->didAudioDataChangeBetweenRevisions(base, overwritten.value()));
    // Revision 0 holds none of the base's audio, so going from it to the base counts as a change,
    // while a revision compared with itself never does.
    EXPECT_TRUE(m_document->didAudioDataChangeBetweenRevisions(0, base));
    EXPECT_FALSE(m_document->didAudioDataChangeBetweenRevisions(base, base));
    EXPECT_TRUE(m_document->didAudioDataChangeBetweenRevisions(base, 99)) << "unknown ids count as changed";
}

// The finish event's flag is only visible to the transport: a changed finish rebuilds it.
TEST_F(EditingSessions, FinishingUnchangedAudioLeavesPlaybackAlone) {
    const auto base = finishedRevisionWithAudio(0, 1000);
    // Set directly and not through a play call, so the list of transport calls starts empty and
    // anything in it comes from the session.
    m_transport->m_state = TransportState::Playing;
    auto session = m_document->beginEditingSession(base, "Marker", false, "t");
    ASSERT_TRUE(m_document->finishEditingSession(session.value(), ""));
    // Adding a marker must not interrupt what is being heard: the audio is the same, so the
    // existing player remains valid.
    EXPECT_TRUE(m_transport->m_calls.empty());
}

// One position and one edit on a base of 1000 frames. The name also becomes part of the test name,
// so it may hold only letters, digits and underscores.
struct ResumeCase {
    const char* name;
    Int64 cursor;
    // Frames added at the end, so the new length is 1000 plus this: 1010 in the first case and
    // 1001 in the second.
    Int64 appended;
    std::vector<std::string> expectedCalls;
};

class FinishWhilePlaying : public DocumentTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(FinishWhilePlaying, ResumesAtTheSameTimeOnlyInsideTheNewAudio) {
    const auto& param = GetParam();
    const auto base = finishedRevisionWithAudio(0, 1000);
    // The cursor has to be placed first, as the calls are cleared afterwards and only those of the
    // finish are to be compared.
    ASSERT_TRUE(m_document->setCursorPositionInFrames(base, param.cursor));
    m_transport->m_calls.clear();
    m_transport->m_state = TransportState::Playing;
    // The session gets its own clip revision because samples are appended to it; the base must
    // keep its 1000 frames.
    auto session = m_document->beginEditingSession(base, "Edit", true, "t");
    appendAudio(session.value(), param.appended);
    ASSERT_TRUE(m_document->finishEditingSession(session.value(), ""));
    // The order matters: playback pauses before its objects are dropped, and play comes last, on
    // the new revision 2 and at the unchanged frame.
    EXPECT_EQ(m_transport->m_calls, param.expectedCalls);
}

// Cursor 1000 is just past the old audio, yet inside the 1001 frames of the new one, so it marks
// the smallest append after which playback still resumes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinishWhilePlaying,
    ::testing::Values(
        ResumeCase{
            "InsideTheNewAudio", 300, 10, {"pause", "destroyPlayback", "destroyRecording", "play(2,300)"}},
        // The cursor sits at the old end, which is the new revision's last frame.
        ResumeCase{"AtTheOldEnd", 1000, 1, {"pause", "destroyPlayback", "destroyRecording", "play(2,1000)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingSessions, FinishingChangedAudioWhilePlayingAtTheEndDoesNotResume) {
    const auto base = finishedRevisionWithAudio(0, 1000);
    auto session = m_document->beginEditingSession(base, "Crop", true, "t");
    const auto clipRevision = m_document->audioClipRevisionIDByDocumentRevisionID(session.value());
    // Removes frames 400 to 999 directly in the clip, which returns how many went. The session
    // keeps 400 frames.
    ASSERT_EQ(m_clip->deleteSamples(clipRevision, 400, 600), 600);
    // Set on the base, where 900 is still a valid frame. It falls outside the audio only once the
    // shorter revision takes over.
    ASSERT_TRUE(m_document->setCursorPositionInFrames(base, 900));
    m_transport->m_calls.clear();
    m_transport->m_state = TransportState::Playing;
    ASSERT_TRUE(m_document->finishEditingSession(session.value(), ""));
    // The cursor read on the 400-frame revision is 400: at its end, so playback stays paused.
    EXPECT_EQ(m_transport->m_calls,
              (std::vector<std::string>{"pause", "destroyPlayback", "destroyRecording"}));
}

// The player and recorder are dropped here as well, since they belong to the audio before the
// change, but nothing was playing, so there is neither a pause nor a play.
TEST_F(EditingSessions, FinishingChangedAudioWhileIdleRebuildsTheTransportObjects) {
    auto session = m_document->beginEditingSession(0, "Write", true, "t");
    appendAudio(session.value(), 10);
    ASSERT_TRUE(m_document->finishEditingSession(session.value(), ""));
    EXPECT_EQ(m_transport->m_calls, (std::vector<std::string>{"destroyPlayback", "destroyRecording"}));
}

// A session begun without a new clip revision uses that of its stem. Discarding it must not delete
// that audio, whereas a session's own clip revision has to go with it.
TEST_F(EditingSessions, DiscardRemovesOnlyTheSessionsOwnClipRevision) {
    const auto base = finishedRevisionWithAudio(0, 100);
    const auto baseAudio = m_document->audioClipRevisionIDByDocumentRevisionID(base);

    auto shared = m_document->beginEditingSession(base, "Marker", false, "t");
    ASSERT_TRUE(m_document->discardEditingSession(shared.value()));
    EXPECT_EQ(m_clip->lengthInFrames(baseAudio), 100) << "the stem's audio stays";
    std::vector<float> samples;
    // Reads the second channel, where the fixture's sample is the frame number plus one million.
    // Frame 99 gives 1000099, which a float still holds exactly.
    EXPECT_EQ(m_clip->readSamplesFromChannel(baseAudio, 1, 0, 100, samples), 100);
    EXPECT_EQ(samples[99], 99.0f + 1e6f);

    auto own = m_document->beginEditingSession(base, "Write", true, "t");
    const auto ownAudio = m_document->audioClipRevisionIDByDocumentRevisionID(own.value());
    // Makes sure that the second half really tests a separate clip revision; with a shared one the
    // count below could not drop.
    ASSERT_NE(ownAudio, baseAudio);
    const auto clipRevisionsBefore = m_clip->revisionIDs().size();
    ASSERT_TRUE(m_document->discardEditingSession(own.value()));
    EXPECT_EQ(m_clip->revisionIDs().size(), clipRevisionsBefore - 1);
    // Looking up the removed clip revision throws, which shows that it is gone and not just
    // unlisted.
    EXPECT_THROW((void)m_clip->audioFormat(ownAudio), std::out_of_range);
    EXPECT_EQ(m_clip->lengthInFrames(baseAudio), 100);
}

// --- A history started anew at one revision, as a file read into a new document is.

TEST_F(EditingSessions, StartingTheHistoryAtARevisionDropsTheOthersAndTheAudioOnlyTheyName) {
    const auto audio = finishedRevisionWithAudio(0, 100);
    // Begun without a new clip revision, so it shares the audio of the revision before it. That
    // one is dropped below while the audio it wrote has to survive.
    auto tagged = m_document->beginEditingSession(audio, "Tags", false, "t");
    ASSERT_TRUE(m_document->finishEditingSession(tagged.value(), ""));
    const auto other = finishedRevisionWithAudio(0, 50); // a branch from the empty revision
    const auto taggedAudio = m_document->audioClipRevisionIDByDocumentRevisionID(tagged.value());
    // Points playback at a revision that is about to go, so the call below has to move it to the
    // one that is kept.
    m_document->setPlaybackSourceRevision(0);

    ASSERT_TRUE(m_document->startHistoryAt(tagged.value()));
    const auto revisions = m_document->allDocumentRevisions();
    ASSERT_EQ(revisions.size(), 1u);
    EXPECT_EQ(revisions.front().UID, tagged.value());
    EXPECT_FALSE(m_document->canUndo(tagged.value()));
    EXPECT_FALSE(m_document->canRedo(tagged.value()));
    // With its previous link cut, undo returns its argument, and the undo label is empty although
    // the revision still has a label.
    EXPECT_EQ(m_document->undo(tagged.value()), tagged.value());
    EXPECT_EQ(m_document->undoLabel(tagged.value()), "");
    EXPECT_FALSE(m_document->hasDocumentRevision(other));
    EXPECT_EQ(m_document->playbackSourceRevision(), tagged.value());
    // The audio the kept revision shares with the one it was made from stays; the rest goes.
    EXPECT_EQ(m_clip->revisionIDs(), std::vector<AudioClipRevisionID>{taggedAudio});
    EXPECT_EQ(m_document->lengthInFrames(tagged.value()), 100);
    EXPECT_TRUE(m_document->changedSinceSave()) << "the saved history still holds what went";

    // Later edits undo back to it and no further.
    const auto edited = finishedRevisionWithAudio(tagged.value(), 10);
    // The new edit takes the kept revision as its stem, so the chain holds just those two and ends
    // where the history was restarted.
    EXPECT_EQ(m_document->undo(edited), tagged.value());
    EXPECT_EQ(m_document->documentRevisionsInUndoChain(edited).size(), 2u);
}

TEST_F(EditingSessions, TheHistoryDoesNotStartAnewWhileASessionIsOpen) {
    const auto audio = finishedRevisionWithAudio(0, 100);
    // Left open on purpose. Its revision would be dropped by the restart, so the restart has to be
    // refused.
    ASSERT_TRUE(m_document->beginEditingSession(audio, "Record", true, "t"));
    const auto before = m_document->allDocumentRevisions();
    pump();
    // Pumping first and clearing afterwards removes the events of the setup, so the refusal is the
    // only one compared at the end.
    m_handler->clear();

    auto refused = m_document->startHistoryAt(audio);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 9);
    // Comparing the complete list shows that the refusal came before any revision was dropped or
    // link cut.
    EXPECT_EQ(m_document->allDocumentRevisions(), before);
    EXPECT_TRUE(m_document->canUndo(audio));
    pump();
    EXPECT_EQ(m_handler->events(), std::vector<std::string>{"error(9)"});
}

} // namespace
} // namespace vesk::test
