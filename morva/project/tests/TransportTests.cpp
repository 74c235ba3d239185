// The transport commands: play, play selection, pause, stop and loop on a scripted transport;
// record on the document's device transport over a stepped virtual card.
#include "ProjectFixture.h"
#include "ScriptedTransport.h"
#include "VirtualCard.h"

#include <algorithm>
#include <future>
#include <optional>

namespace morva::test {
namespace {

using vesk::Range;
using vesk::TransportState;
using Doc = vesk::WaveDocument;

// The document owns the scripted transport and the tests keep a plain pointer to it: they read the
// commands that reached it in m_calls and set its state or a failure by hand.
class TransportCommands : public BoundProjectTest {
protected:
    void SetUp() override {
        auto transport = std::make_unique<ScriptedTransport>();
        m_transport = transport.get();
        BoundProjectTest::SetUp();
        m_document->setTransport(std::move(transport));
    }
    ScriptedTransport* m_transport = nullptr;
};

TEST_F(TransportCommands, PlayStartsAtTheCursorFromZeroAtTheEndAndPausesWhileRunning) {
    m_project->moveCursorToPosition(300);
    m_project->play();
    m_project->play(); // playing: pauses
    // The pause has ended the run, so the next play is a new start. At the end, frame 1000,
    // nothing is left to play, and it starts from 0 instead.
    m_project->moveCursorToDocumentEnd();
    m_project->play();
    EXPECT_EQ(m_transport->m_calls, (Strings{"play(300)", "pause", "play(0)"}));

    m_transport->m_calls.clear();
    // The last play left the transport playing. Without this the next call would pause, and the
    // test would not try a start from an empty revision.
    m_transport->m_state = TransportState::Idle;
    m_project->setActiveRevisionID(m_initial); // empty: nothing to play
    m_project->play();
    EXPECT_TRUE(m_transport->m_calls.empty());
}

// A range is a start and a length, so Range(100, 200) ends at frame 300. The second selection is
// ignored; an empty one at 500 gives the whole 1000 frames, not the rest from the cursor at 300;
// with no selection the transport gets no call.
TEST_F(TransportCommands, PlaySelectionPlaysTheFirstSelectionOrTheWholeDocument) {
    struct Case {
        const char* name;
        std::vector<vesk::Selection> selections;
        Int64 cursor;
        TransportState state;
        Strings calls;
    };
    const std::vector<Case> cases{
        {"first selection",
         {{Range(100, 200)}, {Range(600, 10)}},
         0,
         TransportState::Idle,
         {"playRange(100,200)"}},
        {"empty selection: whole document",
         {{Range(500, 0)}},
         300,
         TransportState::Idle,
         {"playRange(0,1000)"}},
        {"playing: stops first",
         {{Range(100, 50)}},
         120,
         TransportState::Playing,
         {"stop", "playRange(100,50)"}},
        {"no selection", {}, 0, TransportState::Idle, {}},
    };
    for (const auto& c : cases) {
        // Cleared before the selections and the cursor are set, so a transport call made by either
        // would fail the row too. The state is set anew because a row can leave the transport
        // playing.
        m_transport->m_calls.clear();
        m_transport->m_state = c.state;
        m_project->setSelections(c.selections);
        m_project->moveCursorToPosition(c.cursor);
        m_project->playSelection();
        EXPECT_EQ(m_transport->m_calls, c.calls) << c.name;
    }
}

// Devices the user did not choose in this window (the server's new default, the launch's choice)
// leave a run going on where it is; the window's own choice moves it, from the same position.
TEST_F(TransportCommands, DevicesChosenElsewhereLeaveARunningPlaybackWhereTheWindowsOwnChoiceMovesIt) {
    m_project->moveCursorToPosition(300);
    m_project->play();
    m_transport->m_calls.clear();
    m_project->audioDevicesDidChangeElsewhere(true, true);
    EXPECT_TRUE(m_transport->m_calls.empty());
    EXPECT_EQ(m_project->transportState(), TransportState::Playing);
    // One changed device is enough to restart the run. It began at 300 and nothing advances it
    // here, so stop and play(300) show that the place is kept.
    m_project->audioDevicesDidChange(false, true);
    EXPECT_EQ(m_transport->m_calls, (Strings{"stop", "play(300)"}));
}

TEST_F(TransportCommands, ToggleLoopTwiceRestoresTheFlagWithTwoLoopEvents) {
    m_project->toggleLoop();
    EXPECT_TRUE(m_document->looping());
    m_project->toggleLoop();
    EXPECT_FALSE(m_document->looping());
    // The events arrive through the main queue, so they are counted only after it is pumped. Both
    // toggles are told, though together they change nothing.
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("loopStatus"), 2);
}

TEST_F(TransportCommands, APauseOrStopThatFailsWithoutPostingIsShownOnce) {
    m_transport->m_state = TransportState::Playing;
    m_transport->m_haltFailure = PXO_ERROR(33, "The player did not stop");
    m_project->pause();
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("error(33)"), 1);
    // The listener is not cleared in between, so 2 means one more error for this stop. The failed
    // pause does not keep the stop from reaching the transport.
    m_project->stop();
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("error(33)"), 2);
    EXPECT_EQ(m_transport->m_calls, (Strings{"pause", "stop"}));
}

// Record on the device transport, stepped by the test.
class RecordCommand : public BoundProjectTest {
protected:
    // Installs the card before the document goes back to its device transport, so that the devices
    // are there to be found. The microphone gives a steady 0.25 on each channel; a status other
    // than kNoErr makes its start fail.
    void startCard(audio::Status microphoneStart = audio::kNoErr) {
        m_card.emplace(
            [](float* const* channels, uint32_t count, uint32_t frames, uint64_t) {
                for (uint32_t c = 0; c < count; ++c)
                    std::fill(channels[c], channels[c] + frames, 0.25f);
            },
            microphoneStart);
        m_document->setTransport(nullptr);
        m_revisionsBefore = m_document->allDocumentRevisions().size();
    }
    // The order matters: the document stops and the fixture goes before the card, whose destructor
    // waits for device releases and then takes the backend away. After a test that reset the card
    // itself, the last step does nothing.
    void TearDown() override {
        (void)m_document->stop();
        BoundProjectTest::TearDown();
        m_card.reset();
    }
    std::optional<VirtualCard> m_card;
    size_t m_revisionsBefore = 0;
};

// Refused at once, or failed on the worker as a sound server's answer comes later: either way
// nothing was recorded, so the document keeps its revisions and its active one.
TEST_F(RecordCommand, ARefusedStartDiscardsTheRevisionAndALaterStopFinishesNothing) {
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "failed on the worker" : "refused at once");
        startCard(audio::kStreamFailed);
        // With the delay the refusal comes only after record() has returned.
        if (elsewhere) m_card->backend->setAnswerDelay(std::chrono::milliseconds(1));
        m_project->moveCursorToDocumentEnd();
        m_project->record();
        // Waits for an error of any code, then pumps once more, so that a second report of the
        // same failure would show in the count below.
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] {
            const Strings events = m_listener->events();
            return std::any_of(events.begin(), events.end(),
                               [](const auto& e) { return e.starts_with("error("); });
        }));
        pumpMainQueue();
        EXPECT_EQ(m_document->allDocumentRevisions().size(), m_revisionsBefore);
        EXPECT_EQ(m_project->activeRevisionID(), m_audio);
        EXPECT_FALSE(m_document->canRedo(m_audio)) << "the failed take is left to redo";
        ASSERT_EQ(m_listener->count("error(" + std::to_string(m_listener->lastError().code) + ")"), 1);
        EXPECT_EQ(m_listener->count("beginRecording"), 0);

        m_listener->clear();
        EXPECT_NO_THROW(m_project->stop());
        pumpMainQueue();
        EXPECT_EQ(m_document->allDocumentRevisions().size(), m_revisionsBefore);
        EXPECT_EQ(m_project->activeRevisionID(), m_audio);
        EXPECT_EQ(m_listener->count("selections"), 0);
        m_card.reset();
    }
}

TEST_F(RecordCommand, RecordingWhilePlayingIsRefusedWithoutARevision) {
    startCard();
    m_project->play();
    ASSERT_EQ(m_document->transportState(), TransportState::Playing);
    m_project->record();
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("error(57)"), 1);
    EXPECT_EQ(m_document->allDocumentRevisions().size(), m_revisionsBefore);
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(m_document->transportState(), TransportState::Playing);
}

TEST_F(RecordCommand, RecordingWhileALongCommandIsPendingIsRefusedWithError2) {
    startCard();
    std::promise<void> release;
    // Shared so that the lambda holding it can be copied. The command stays pending until
    // set_value, so record() meets it without relying on timing.
    auto released = release.get_future().share();
    m_project->enqueueLongCommand([released](RevisionID) -> std::function<void()> {
        released.wait();
        return {};
    });
    m_project->record();
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("error(2)"), 1);
    EXPECT_EQ(m_listener->count("beginRecording"), 0);
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    EXPECT_EQ(m_document->allDocumentRevisions().size(), m_revisionsBefore);
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    // Let go only after the checks, then waited for, so that the command has ended before the
    // fixture is torn down.
    release.set_value();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_project->isRunningLongCommand(); }));
}

TEST_F(RecordCommand, PauseAndStopBothSelectTheTakeAndStopTakesTheCursorHome) {
    startCard();
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stop" : "pause");
        m_project->moveCursorToPosition(300);
        m_project->record();
        // The new revision is active as soon as record() returns; its id is kept to look at it
        // once the take has ended.
        const RevisionID recording = m_project->activeRevisionID();
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("beginRecording") == 1; }));
        // The card moves only when stepped, so the take is exactly 512 frames: from 300 to 812,
        // where a pause leaves the cursor, while a stop takes it to 0.
        m_card->backend->step(512);
        if (byStop)
            m_project->stop();
        else
            m_project->pause();
        pumpMainQueue();
        EXPECT_EQ(m_listener->count("finishRecording"), 1);
        EXPECT_TRUE(m_document->documentRevisionByID(recording).readonly);
        EXPECT_EQ(m_project->allSelections(), (std::vector<vesk::Selection>{{Range(300, 512)}}));
        EXPECT_EQ(m_project->cursorPosition(), byStop ? 0 : 812);
        m_listener->clear();
    }
}

TEST_F(RecordCommand, ASecondEndEventForAFinishedRecordingShowsTheDocumentsErrorsOnly) {
    startCard();
    m_project->moveCursorToDocumentEnd();
    m_project->record();
    const RevisionID recording = m_project->activeRevisionID();
    ASSERT_NE(recording, m_audio);
    m_card->backend->step(2048);
    m_project->record(); // recording: pauses, and the end event finishes the revision
    pumpMainQueue();
    EXPECT_EQ(m_listener->count("finishRecording"), 1);
    EXPECT_TRUE(m_document->documentRevisionByID(recording).readonly);
    EXPECT_EQ(m_project->allSelections(), (std::vector<vesk::Selection>{{Range(1000, 2048)}}));

    m_listener->clear();
    // Sent by hand for a revision that is already finished. The whole event list is compared: two
    // errors in this order, no second finishRecording or selection, and the revision stays.
    m_document->dispatchEvent(Doc::EventTypeOptDocRevID::DidEndRecording,
                              pxo::optional<RevisionID>(recording));
    pumpMainQueue();
    EXPECT_EQ(m_listener->events(), (Strings{"error(8)", "error(7)"}));
    EXPECT_TRUE(m_document->hasDocumentRevision(recording));
}

} // namespace
} // namespace morva::test
