/*
 * Raises events directly on the document and checks that the project passes them to its registered
 * listeners on the main thread. An event takes two steps through the main queue: a handler in the
 * project runs first and then queues the delivery to the listeners. The tests therefore pump the
 * queue before they look at what was heard, and one of them stops between the steps to see who
 * keeps the project alive.
 */
#include "ProjectFixture.h"

#include "platform/dispatch/Dispatch.h"

#include <functional>

namespace morva::test {
namespace {

using Doc = vesk::WaveDocument;

class EventRelay : public ProjectTest {
protected:
    // Binds a revision first and clears the listener afterwards, so that events from the binding
    // cannot slip into the exact lists the tests compare.
    void SetUp() override {
        ProjectTest::SetUp();
        bind(m_initial);
        m_listener->clear();
    }
};

// Pairs a way of raising one event with the text the listener should record for it. Some texts
// carry the event's value, with progress written to two decimals, so 0.25 is heard as
// exportProgress(0.25); others, such as cursor, give the name alone.
struct RelayCase {
    std::function<void(const Doc&)> raise;
    std::string heard;
};

TEST_F(EventRelay, EveryEventReachesTheListenersOneForOne) {
    const std::vector<RelayCase> cases = {
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeInt64::DidChangeCursorPosition, 5); }, "cursor"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeVoid::DidBeginPlayback); }, "beginPlayback"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeInt64::DidChangePlaybackPosition, 5); },
         "playbackPosition"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeVoid::DidEndPlayback); }, "finishPlayback"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeOptDocRevID::DidBeginRecording, RevisionID(1)); },
         "beginRecording"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeInt64::DidChangeRecordingPosition, 5); },
         "recordingPosition"},
        // Not the recording revision, and no revision at all: nothing finished, still relayed.
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeOptDocRevID::DidEndRecording, RevisionID(77)); },
         "finishRecording"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeOptDocRevID::DidEndRecording, {}); },
         "finishRecording"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeString::DidBeginApplyingEffect, "Fade In"); },
         "beginEffect(Fade In)"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeFloat32::DidUpdateEffectProgress, 0.0f); },
         "effectProgress(0.00)"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeOptDocRevID::DidFinishApplyingEffect, {}); },
         "finishEffect"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeVoid::DidBeginPaste); }, "beginPaste"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeFloat32::DidUpdatePasteProgress, 1.0f); },
         "pasteProgress(1.00)"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeOptDocRevID::DidFinishPaste, RevisionID(3)); },
         "finishPaste"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypePath::DidBeginImport, vesk::Path("/a.wav")); },
         "beginImport(/a.wav)"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeFloat32::DidUpdateImportProgress, 0.5f); },
         "importProgress(0.50)"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeOptDocRevID::DidFinishImport, {}); },
         "finishImport"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypePath::DidBeginExport, vesk::Path("/b.mp3")); },
         "beginExport(/b.mp3)"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeFloat32::DidUpdateExportProgress, 0.25f); },
         "exportProgress(0.25)"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeStatus::DidFinishExport, vesk::status(true)); },
         "finishExport"},
        {[](const Doc& d) {
             d.dispatchEvent(Doc::EventTypePath::DidBeginSaveOperation, vesk::Path("/c.rix2"));
         },
         "beginSave(/c.rix2)"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeFloat32::DidUpdateSaveProgress, 1.0f); },
         "saveProgress(1.00)"},
        {[](const Doc& d) {
             d.dispatchEvent(Doc::EventTypeStatus::DidFinishSaveOperation, vesk::status(true));
         },
         "finishSave"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeVoid::DidChangeLoopStatus); }, "loopStatus"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeVoid::DidRebase); }, "rebase"},
        {[](const Doc& d) { d.dispatchEvent(Doc::EventTypeError::DidPostError, pxo::Error()); }, "error(0)"},
    };
    // A second listener must get the same full list, so a delivery to one does not use the event
    // up for the other.
    auto second = newListener();
    Strings expected;
    for (const auto& relayCase : cases) {
        // All events are raised before the queue is pumped once. Comparing the whole lists then
        // checks the order as well, and that nothing is lost, doubled or merged while waiting.
        relayCase.raise(*m_document);
        expected.push_back(relayCase.heard);
    }
    pumpMainQueue();
    EXPECT_EQ(m_listener->events(), expected);
    EXPECT_EQ(second->events(), expected);
    EXPECT_TRUE(m_listener->allOnMainThread());
}

TEST_F(EventRelay, AnErrorArrivesWithItsWholeCallStack) {
    pxo::Error error(9, "context", "description");
    // Removes whatever the constructor may have put there, so that the stack holds exactly the 128
    // numbered frames added below.
    error.callstack.clear();
    for (int frame = 0; frame < 128; ++frame)
        error.callstack.push_back("frame " + std::to_string(frame));
    m_document->dispatchEvent(Doc::EventTypeError::DidPostError, error);
    pumpMainQueue();
    const auto heard = m_listener->lastError();
    EXPECT_EQ(heard.code, 9);
    EXPECT_EQ(heard.description, "description");
    // Compares every frame in order, so a stack that was shortened or rearranged on its way would
    // fail.
    EXPECT_EQ(heard.callstack, error.callstack);
}

TEST_F(EventRelay, AnEventWithoutListenersDoesNothing) {
    // The event is raised after the only listener has been removed; the delivery must cope with an
    // empty list and must not reach the former listener.
    m_project->unregisterListener(m_listener);
    m_document->dispatchEvent(Doc::EventTypeVoid::DidBeginPlayback);
    pumpMainQueue();
    EXPECT_TRUE(m_listener->events().empty());
}

TEST_F(EventRelay, AQueuedDeliveryKeepsTheProjectAliveAndStillArrives) {
    m_document->dispatchEvent(Doc::EventTypeVoid::DidEndPlayback);
    // Goes just one step, where pumpMainQueue would also carry out the delivery and leave nothing
    // pending for this test.
    dispatch::drainMainQueue(); // the handler has run, its delivery is queued
    std::weak_ptr<MorvaProject> weak = m_project;
    m_project->deinit();
    m_project.reset();
    // The test has given up its own pointer, so the project lives on only through the queued
    // delivery, even though deinit has already run.
    EXPECT_FALSE(weak.expired());
    pumpMainQueue();
    EXPECT_EQ(m_listener->events(), (Strings{"finishPlayback"}));
    // Once delivered, the event lets go of the project, so the queue delays its end but does not
    // leak it.
    EXPECT_TRUE(weak.expired());
}

} // namespace
} // namespace morva::test
