/*
 * Builds the document the tests run against and turns what it does into strings that can be
 * compared. SetUp gives the document a transport that plays nothing but logs calls and tracks a
 * state, and a handler that writes one string per event, such as "begin(2,1,new)". Handler events
 * are kept under a mutex, while the transport's log has no lock. Blocks waiting on the main queue
 * run only when it is pumped, so the queue has to be drained before the event log is cleared or
 * judged complete.
 */
#include "DocumentFixture.h"

#include "platform/dispatch/Dispatch.h"

#include <utility>

namespace vesk::test {

// Leaves the same Idle state as stop(), so only the entry in m_calls tells a test which of the two
// was called.
status FakeTransport::pause() {
    m_calls.push_back("pause");
    m_state = TransportState::Idle;
    return true;
}

status FakeTransport::stop() {
    m_calls.push_back("stop");
    m_state = TransportState::Idle;
    return true;
}

status FakeTransport::playFromSampleOffset(WaveDocumentRevisionID revision, Int64 offset) {
    m_calls.push_back("play(" + std::to_string(revision.value) + "," + std::to_string(offset) + ")");
    m_state = TransportState::Playing;
    return true;
}

status FakeTransport::repositionRun(WaveDocumentRevisionID revision, Int64 frame) {
    m_calls.push_back("reposition(" + std::to_string(revision.value) + "," + std::to_string(frame) + ")");
    // The call is logged before the refusal, so a test sees the attempt even when it fails.
    if (m_failReposition) return PXO_ERROR(12, "no player");
    return true;
}

std::vector<std::string> RecordingHandler::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

void RecordingHandler::clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

std::vector<std::string> RecordingHandler::take() {
    std::lock_guard lock(m_mutex);
    // Copying and emptying happen under one lock, so an event recorded from another thread lands
    // in this batch or the next and is not lost in between.
    return std::exchange(m_events, {});
}

pxo::Error RecordingHandler::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void RecordingHandler::record(std::string event) {
    std::lock_guard lock(m_mutex);
    // Once one event arrives off the main thread this stays false; clear() and take() do not reset
    // it.
    m_allOnMain = m_allOnMain && dispatch::isMainThread();
    m_events.push_back(std::move(event));
}

void RecordingHandler::documentDidBeginEditingSession(std::weak_ptr<WaveDocument>,
                                                      WaveDocumentRevisionID newID,
                                                      WaveDocumentRevisionID stemID, bool newClip) {
    record("begin(" + std::to_string(newID.value) + "," + std::to_string(stemID.value) + "," +
           (newClip ? "new" : "shared") + ")");
}

void RecordingHandler::documentDidDiscardEditingSession(std::weak_ptr<WaveDocument>,
                                                        WaveDocumentRevisionID discarded,
                                                        WaveDocumentRevisionID previous) {
    record("discard(" + std::to_string(discarded.value) + "," + std::to_string(previous.value) + ")");
}

void RecordingHandler::documentDidFinishEditingSession(std::weak_ptr<WaveDocument>,
                                                       pxo::optional<WaveDocumentRevisionID> revision) {
    record("finish(" + (revision ? std::to_string(revision.value().value) : std::string("empty")) + ")");
}

void RecordingHandler::documentDidChangeCursorPosition(std::weak_ptr<WaveDocument>, Int64 position) {
    record("cursor(" + std::to_string(position) + ")");
}

void RecordingHandler::documentDidBeginPaste(std::weak_ptr<WaveDocument>) {
    record("beginPaste");
}

void RecordingHandler::documentDidUpdatePasteProgress(std::weak_ptr<WaveDocument>, Float32 progress) {
    // The text is cut, not rounded: 0.768 prints as "0.768000" and is recorded as 0.76.
    record("pasteProgress(" + std::to_string(progress).substr(0, 4) + ")");
}

void RecordingHandler::documentDidUpdateEffectProgress(std::weak_ptr<WaveDocument>, Float32 progress) {
    record("effectProgress(" + std::to_string(progress).substr(0, 4) + ")");
}

void RecordingHandler::documentDidBeginImport(std::weak_ptr<WaveDocument>, Path path) {
    record("beginImport(" + path.m_value + ")");
}

void RecordingHandler::documentDidFinishExport(std::weak_ptr<WaveDocument>, status result) {
    record(std::string("finishExport(") + (result ? "ok" : "failed") + ")");
}

void RecordingHandler::documentDidPostError(std::weak_ptr<WaveDocument>, pxo::Error error) {
    record("error(" + std::to_string(error.code) + ")");
    // record() has released the mutex by now. Taking this lock before calling it would deadlock,
    // because std::mutex is not recursive.
    std::lock_guard lock(m_mutex);
    m_lastError = std::move(error);
}

void DocumentTest::SetUp() {
    ASSERT_FALSE(m_tempDir.path().empty());
    m_directory = m_tempDir.path();

    m_clip = std::make_shared<AudioClip>();
    ASSERT_TRUE(m_clip->createAtPath(Path(m_directory).pathByAppendingPathComponent("clip"),
                                     formats::k44Khz32BitStereo));

    WaveDocumentRevision first;
    // Revision 0 is read-only and maps to clip revision 0; tests pass 0 as the stem for their own
    // revisions.
    first.UID = 0;
    first.label = "Initial Revision You will never see this!";
    first.readonly = true;
    first.state.audioClipRevisionID = 0;
    first.state.playbackFormat = formats::k44Khz32BitStereo;

    m_document = std::make_shared<WaveDocument>();
    m_document->adoptClipAndHistory(m_clip, {first}, 0);
    auto transport = std::make_unique<FakeTransport>();
    // Has to be read before the move empties the unique_ptr. The pointer owns nothing and must not
    // be used once the transport's new owner is gone.
    m_transport = transport.get();
    m_document->setTransport(std::move(transport));
    m_handler = std::make_shared<RecordingHandler>();
    m_document->setEventHandler(m_handler);
}

void DocumentTest::TearDown() {
    // Waiting blocks run while the document and clip are still held here.
    pump();
    m_document.reset();
    m_clip.reset();
}

void DocumentTest::appendAudio(WaveDocumentRevisionID revision, Int64 frames) {
    const auto clipRevision = m_document->audioClipRevisionIDByDocumentRevisionID(revision);
    const auto format = m_clip->audioFormat(clipRevision);
    // The current length is both the write position and the staircase's starting frame, so a
    // second append continues the steps instead of starting over.
    const Int64 offset = m_clip->lengthInFrames(clipRevision);
    auto written = m_clip->writeSamples(
        clipRevision, offset, staircaseChunk(static_cast<size_t>(format.channelCount), frames, offset));
    ASSERT_TRUE(written);
    ASSERT_EQ(written.value(), frames);
}

WaveDocumentRevisionID DocumentTest::finishedRevisionWithAudio(WaveDocumentRevisionID stem, Int64 frames,
                                                               Float32 rate) {
    auto session = m_document->beginEditingSession(stem, "Write", true, "test");
    EXPECT_TRUE(session);
    const auto id = session.value();
    // A rate of 0 keeps the format inherited from the stem. A new rate is set before any audio is
    // appended.
    if (rate > 0) {
        const auto clipRevision = m_document->audioClipRevisionIDByDocumentRevisionID(id);
        auto format = m_clip->audioFormat(clipRevision);
        format.sampleRate = rate;
        m_clip->setAudioFormat(clipRevision, format);
    }
    appendAudio(id, frames);
    EXPECT_TRUE(m_document->finishEditingSession(id, ""));
    m_transport->m_calls.clear();
    // Draining before clearing keeps events still queued by this setup out of the caller's log.
    pump();
    m_handler->clear();
    return id;
}

void pumpMainQueue() {
    // Repeats until a pass runs nothing, so a block that keeps queueing itself would never let
    // this return.
    while (dispatch::drainMainQueue() > 0) {
    }
}

} // namespace vesk::test
