// Delivery of document events: on the main thread, in order, weakly held, never under a lock.
#include "DocumentFixture.h"

#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <future>
#include <thread>

namespace vesk::test {
namespace {

using Events = DocumentTest;
using Strings = std::vector<std::string>;

// Four events with different argument types share one order. The test itself runs on the main
// thread, so nothing can be delivered until pump runs the queue.
TEST_F(Events, AsynchronousEventsWaitForTheMainQueueAndKeepTheirOrderAndArguments) {
    m_document->dispatchEvent(WaveDocument::EventTypeVoid::DidBeginPaste);
    m_document->dispatchEvent(WaveDocument::EventTypeFloat32::DidUpdatePasteProgress, 0.5f);
    m_document->dispatchEvent(WaveDocument::EventTypePath::DidBeginImport, Path("/tmp/in.wav"));
    m_document->dispatchEvent(WaveDocument::EventTypeStatus::DidFinishExport, status(true));
    EXPECT_TRUE(m_handler->events().empty()) << "nothing runs before the main queue does";
    pump();
    EXPECT_EQ(m_handler->events(),
              (Strings{"beginPaste", "pasteProgress(0.50)", "beginImport(/tmp/in.wav)", "finishExport(ok)"}));
    EXPECT_TRUE(m_handler->allOnMainThread());
}

TEST_F(Events, PostErrorHandsBackTheSameErrorAndDeliversACopy) {
    auto error = m_document->postError(pxo::Error(77, "context", "description"));
    EXPECT_EQ(error.code, 77);
    EXPECT_EQ(error.description, "description");
    EXPECT_EQ(error.context, "context");
    pump();
    EXPECT_EQ(m_handler->events(), Strings{"error(77)"});
    EXPECT_EQ(m_handler->lastError().description, "description");
    // The delivered copy must carry the call stack of the returned error, so a handler sees where
    // the error was made and not where it was delivered.
    EXPECT_EQ(m_handler->lastError().callstack, error.callstack);

    // Calling through a const reference checks that const methods of the document can post errors
    // too.
    const WaveDocument& constant = *m_document;
    EXPECT_EQ(constant.postError(pxo::Error(78, "c", "d")).code, 78);
}

TEST_F(Events, WithoutAHandlerOperationsWorkAndErrorsAreStillReturned) {
    // An empty pointer removes the handler. The fixture's old one stays alive, so its empty record
    // at the end shows that it was really detached.
    m_document->setEventHandler({});
    auto session = m_document->beginEditingSession(0, "Cut", true, "t");
    ASSERT_TRUE(session);
    ASSERT_TRUE(m_document->finishEditingSession(session.value(), ""));
    // Revision 0 has no open session here, so the edit is refused. The error must reach the caller
    // as a return value even though nobody listens for events.
    auto refused = m_document->addMarkerForRange(0, 0, 0, "m");
    EXPECT_EQ(refused.error().code, 56);
    EXPECT_EQ(m_document->postError(pxo::Error(5, "c", "text")).description, "text");
    pump();
    EXPECT_TRUE(m_handler->events().empty());
}

// On the main thread a session event runs directly inside beginEditingSession, while the progress
// event raised earlier still waits in the queue. Code that handles events must not expect the
// order of raising across the two kinds.
TEST_F(Events, SessionEventOnTheMainThreadOvertakesQueuedAsynchronousEvents) {
    m_document->dispatchEvent(WaveDocument::EventTypeFloat32::DidUpdateEffectProgress, 0.25f);
    auto session = m_document->beginEditingSession(0, "Cut", true, "t");
    EXPECT_EQ(m_handler->events(), Strings{"begin(1,0,new)"}) << "delivered before begin returned";
    pump();
    EXPECT_EQ(m_handler->events(), (Strings{"begin(1,0,new)", "effectProgress(0.25)"}));
}

// From a worker, the begin event goes through the main queue behind the worker's earlier events,
// and the call returns only after the handler has run. That is why the worker's snapshot already
// holds all three entries, in order.
TEST_F(Events, SessionEventsFromAWorkerComeAfterItsEarlierEventsAndBlockIt) {
    std::atomic<bool> done{false};
    std::vector<std::string> seenByWorker;
    std::thread worker([&] {
        m_document->dispatchEvent(WaveDocument::EventTypeVoid::DidBeginPaste);
        m_document->dispatchEvent(WaveDocument::EventTypeFloat32::DidUpdatePasteProgress, 0.5f);
        auto session = m_document->beginEditingSession(0, "Paste", true, "worker");
        seenByWorker = m_handler->events(); // the handler has run by now
        (void)m_document->finishEditingSession(session.value(), "");
        done = true;
    });
    // The main thread has to pump before it joins: the worker waits for the main queue, so joining
    // first would block both for ever. seenByWorker is read only after the join, so it needs no
    // lock.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(seenByWorker, (Strings{"beginPaste", "pasteProgress(0.50)", "begin(1,0,new)"}));
    EXPECT_EQ(m_handler->events(),
              (Strings{"beginPaste", "pasteProgress(0.50)", "begin(1,0,new)", "finish(1)"}));
    EXPECT_TRUE(m_handler->allOnMainThread());
}

// A handler that reads the document from inside a session event: it would deadlock if the
// raising thread held a document lock.
class ReadingHandler : public RecordingHandler {
public:
    void documentDidBeginEditingSession(std::weak_ptr<WaveDocument> document, WaveDocumentRevisionID newID,
                                        WaveDocumentRevisionID, bool) override {
        auto strong = document.lock();
        record("begin " + strong->documentRevisionByID(newID).label + " undo:" + strong->undoLabel(newID) +
               " markers:" + std::to_string(strong->allMarkers(newID).size()));
    }
    void documentDidFinishEditingSession(std::weak_ptr<WaveDocument> document,
                                         pxo::optional<WaveDocumentRevisionID> revision) override {
        auto strong = document.lock();
        // By the time this event arrives the revision is already sealed and the document counts as
        // changed, which the expected "readonly:1 changed:1" pins down.
        record(std::string("finish readonly:") +
               (strong->documentRevisionByID(revision.value()).readonly ? "1" : "0") +
               " changed:" + std::to_string(strong->changedSinceSave()));
    }
    void documentDidDiscardEditingSession(std::weak_ptr<WaveDocument> document, WaveDocumentRevisionID,
                                          WaveDocumentRevisionID /*previous*/) override {
        auto strong = document.lock();
        // The count shows whether the discarded revision has already left the document when the
        // event is delivered.
        record("discard revisions:" + std::to_string(strong->allDocumentRevisions().size()));
    }
};

TEST_F(Events, HandlersMayCallBackIntoTheDocumentFromMainAndWorkerSessions) {
    auto handler = std::make_shared<ReadingHandler>();
    m_document->setEventHandler(handler);
    auto session = m_document->beginEditingSession(0, "Main", false, "t");
    ASSERT_TRUE(m_document->finishEditingSession(session.value(), ""));

    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The stems are fixed numbers: the main thread's session made revision 1, this one makes
        // 2, and the dropped one starts from 2. After the discard, revisions 0, 1 and 2 remain,
        // hence "discard revisions:3".
        auto kept = m_document->beginEditingSession(1, "Worker", false, "w");
        (void)m_document->finishEditingSession(kept.value(), "");
        auto dropped = m_document->beginEditingSession(2, "Dropped", true, "w");
        (void)m_document->discardEditingSession(dropped.value());
        done = true;
    });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(handler->events(), (Strings{"begin Main undo:Main markers:0", "finish readonly:1 changed:1",
                                          "begin Worker undo:Worker markers:0", "finish readonly:1 changed:1",
                                          "begin Dropped undo:Dropped markers:0", "discard revisions:3"}));
}

// Sessions run one after another on a serial queue while the main thread pumps. Of the 50, those
// divisible by 3 (0 to 48, so 17) are discarded and the other 33 finished.
TEST_F(Events, ManyWorkerSessionsNeverDeadlockAPumpingMainThread) {
    std::atomic<int> finished{0};
    constexpr int kSessions = 50;
    auto queue = dispatch::makeSerialQueue("document.worker");
    for (int i = 0; i < kSessions; ++i)
        queue->async([&, i] {
            auto session = m_document->beginEditingSession(0, "Edit", i % 2 == 0, "worker");
            if (i % 3 == 0)
                (void)m_document->discardEditingSession(session.value());
            else
                (void)m_document->finishEditingSession(session.value(), "");
            ++finished;
        });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return finished.load() == kSessions; }));
    // Each session raises one begin and one finish or discard, 100 events in all. No further pump
    // is needed, as the worker does not move on until each has been delivered.
    EXPECT_EQ(m_handler->events().size(), 2u * kSessions);
}

TEST_F(Events, AReleasedHandlerReceivesNothingThatWasQueued) {
    // Counts into a tally that outlives the handler.
    struct CountingHandler : IWaveDocumentEventHandler {
        std::shared_ptr<int> calls = std::make_shared<int>(0);
        void documentDidBeginPaste(std::weak_ptr<WaveDocument>) override { ++*calls; }
    };
    auto handler = std::make_shared<CountingHandler>();
    const std::shared_ptr<int> calls = handler->calls;
    m_document->setEventHandler(handler);
    m_document->dispatchEvent(WaveDocument::EventTypeVoid::DidBeginPaste);
    // Dropping the local pointer must destroy the handler at once. This shows that neither the
    // document nor the queued event owns it.
    std::weak_ptr<CountingHandler> watch = handler;
    handler.reset();
    EXPECT_TRUE(watch.expired());
    pump();
    EXPECT_EQ(*calls, 0);
}

TEST_F(Events, AReleasedDocumentDeliversNothingThatWasQueued) {
    m_document->dispatchEvent(WaveDocument::EventTypeFloat32::DidUpdatePasteProgress, 0.5f);
    m_document->dispatchEvent(WaveDocument::EventTypeError::DidPostError, pxo::Error(3, "c", "d"));
    // The handler is still alive, so an empty record means that the queued events gave up because
    // their document was gone.
    m_document.reset();
    pump();
    EXPECT_TRUE(m_handler->events().empty());
}

// The receiver is fixed when an event is raised, not when it is delivered: the first event goes to
// the old handler although the new one is installed before the pump.
TEST_F(Events, QueuedEventsGoToTheHandlerInstalledWhenTheyWereRaised) {
    auto second = std::make_shared<RecordingHandler>();
    m_document->dispatchEvent(WaveDocument::EventTypeVoid::DidBeginPaste);
    m_document->setEventHandler(second);
    m_document->dispatchEvent(WaveDocument::EventTypeFloat32::DidUpdatePasteProgress, 1.0f);
    pump();
    EXPECT_EQ(m_handler->events(), Strings{"beginPaste"});
    EXPECT_EQ(second->events(), Strings{"pasteProgress(1.00)"});
}

TEST_F(Events, InconsistentSessionEventsAreLoggedAndDropped) {
    ::testing::internal::CaptureStderr();
    using S = WaveDocument::EventTypeDocRevIDDocRevIDBool;
    // Begin and discard name two different revisions, so equal IDs make no sense; both are logged
    // and dropped. Finish concerns one revision, so its equal pair 6, 6 is delivered. On the main
    // thread all this happens directly, without a pump.
    m_document->dispatchEvent(S::DidBeginEditingSession, 4, 4, true);
    m_document->dispatchEvent(S::DidDiscardEditingSession, 5, 5, true);
    m_document->dispatchEvent(S::DidFinishEditingSession, 6, 6, true);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\tnewRevID == stemRevID!!!!\n"), std::string::npos);
    EXPECT_NE(log.find("\tdiscardedRevID == previousRevID!!!!\n"), std::string::npos);
    EXPECT_EQ(m_handler->events(), Strings{"finish(6)"}) << "the finish event always carries its revision";
}

// Handlers are given a weak pointer to the document, and a document on the stack has no shared
// owner to make one from. It therefore raises neither queued nor session events, but postError
// still returns its error.
TEST(EventsWithoutOwner, ADocumentNotHeldBySharedPointerRaisesNothing) {
    auto handler = std::make_shared<RecordingHandler>();
    WaveDocument document;
    document.setEventHandler(handler);
    document.dispatchEvent(WaveDocument::EventTypeVoid::DidBeginPaste);
    document.dispatchEvent(WaveDocument::EventTypeDocRevIDDocRevIDBool::DidFinishEditingSession, 1, 0, false);
    EXPECT_EQ(document.postError(pxo::Error(9, "c", "d")).code, 9);
    // Drains until a pass runs nothing, so an event that was queued after all would reach the
    // handler before the check.
    while (dispatch::drainMainQueue() > 0) {
    }
    EXPECT_TRUE(handler->events().empty());
}

} // namespace
} // namespace vesk::test
