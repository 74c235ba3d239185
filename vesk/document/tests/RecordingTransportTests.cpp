// The document's recording runs on the device transport, from a virtual microphone stepped by the
// test.
#include "vesk/document/tests/DocumentFixture.h"

#include "platform/audio/VirtualBackend.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "vesk/document/DeviceTransport.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// A ramp that repeats after 1000 frames, negated on channel 1: frame 1250 gives 0.25 on channel 0
// and -0.25 on channel 1. Neighbouring frames differ, so a take shifted by a few frames fails the
// comparison.
float micValue(uint64_t frame, uint32_t channel) {
    return static_cast<float>(frame % 1000) / 1000.0f * (channel == 0 ? 1.0f : -1.0f);
}

// Adds the recording callbacks to the inherited event list. Begin and end are recorded as text
// with the revision's number, while positions only overwrite m_lastPosition, so the number of
// position reports has no effect on exact comparisons of the list.
class RecordingEvents final : public RecordingHandler {
public:
    void documentDidBeginRecording(std::weak_ptr<WaveDocument>,
                                   pxo::optional<WaveDocumentRevisionID> revision) override {
        record("beginRecording(" + std::to_string(revision.value().value) + ")");
    }
    void documentDidEndRecording(std::weak_ptr<WaveDocument>,
                                 pxo::optional<WaveDocumentRevisionID> revision) override {
        record("endRecording(" + std::to_string(revision.value().value) + ")");
    }
    void documentDidChangeRecordingPosition(std::weak_ptr<WaveDocument>, Int64 position) override {
        m_lastPosition = position;
    }
    // -1 until the first report arrives. Tests wait for it to pass a known frame while they pump
    // the main queue.
    std::atomic<Int64> m_lastPosition{-1};
};

// Runs the document against a virtual microphone whose time moves only through step(). Its signal
// depends on nothing but the frame position, so a test can state the exact samples a take must
// hold. Callbacks reach m_events by way of the main queue, which is why tests pump before they
// look at events.
class RecordingTransportTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        m_backend = std::make_shared<audio::VirtualBackend>();
        auto mic = audio::VirtualBackend::simpleDevice("mic", 2, 0, 44100);
        mic.inputSignal = [](float* const* data, uint32_t channels, uint32_t frames, uint64_t position) {
            for (uint32_t c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < frames; ++i)
                    data[c][i] = micValue(position + i, c);
        };
        // The microphone has two inputs and no outputs, the speakers the reverse, so recording can
        // only use the first.
        m_backend->setDevices({mic, audio::VirtualBackend::simpleDevice("speakers", 0, 2, 44100)});
        // The backend is set for the whole process, not for this document, and TearDown has to
        // take it out again.
        audio::setBackend(m_backend);
        m_document->setTransport(nullptr); // the device transport
        m_events = std::make_shared<RecordingEvents>();
        m_document->setEventHandler(m_events);
        // A writable revision of 1000 frames: an open editing session.
        auto session = m_document->beginEditingSession(0, "Recording", true, "test");
        ASSERT_TRUE(session);
        m_revision = session.value();
        appendAudio(m_revision, 1000);
        // Events of the setup are delivered first and then cleared. Without the pump they would
        // arrive during the test and show up in its event list.
        pump();
        m_events->clear();
    }
    void TearDown() override {
        // Injected file failures are removed before the stop, which may still have audio to write,
        // and so that they don't reach the next test. The backend goes last, after the run and the
        // document that use it.
        foundation::testing::clearFailures();
        (void)m_document->stop();
        DocumentTest::TearDown();
        audio::setBackend(nullptr);
    }
    // Reads one channel through the clip revision that stands behind m_revision. Callers that loop
    // over the result check its size first, so that a short read can't pass as a match.
    std::vector<float> channel(int c, Int64 offset, Int64 length) {
        std::vector<float> out;
        m_clip->readSamplesFromChannel(m_document->audioClipRevisionIDByDocumentRevisionID(m_revision), c,
                                       offset, length, out);
        return out;
    }
    // The stepped clock of the microphone, as the first recorded frame sees it.
    uint64_t m_clock = 0;
    // Moves the microphone and m_clock together. Stepping m_backend directly would leave m_clock
    // behind, and expectations built from it, such as micValue(pressed + i, 0), would name the
    // wrong frames.
    void step(uint64_t frames) {
        m_backend->step(frames);
        m_clock += frames;
    }

    std::shared_ptr<audio::VirtualBackend> m_backend;
    std::shared_ptr<RecordingEvents> m_events;
    WaveDocumentRevisionID m_revision{0};
};

} // namespace

TEST_F(RecordingTransportTest, RecordsFromTheOffsetAndPauseLeavesTheCursorAtTheEndOfTheTake) {
    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 400));
    EXPECT_EQ(m_document->transportState(), TransportState::Recording);
    step(2000);
    // The wait shows that reports arrive while the take is running, before any pause could flush
    // them.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_events->m_lastPosition.load() > 400; }));
    EXPECT_GT(m_document->recordingPeakForchannel(0), 0.0f);
    // An odd remainder after the first 2000 frames: the pause has to keep these too, so the take
    // ends at exactly 400 + 2333 = 2733, past the 1000 frames the revision had.
    step(333);
    ASSERT_TRUE(m_document->pause());
    pump();
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), 400 + 2333);
    EXPECT_EQ(m_document->lengthInFrames(m_revision), 400 + 2333);
    EXPECT_EQ(m_document->recordingPeakForchannel(0), 0.0f);
    const auto recorded = channel(1, 400, 2333);
    ASSERT_EQ(recorded.size(), 2333u);
    // No step came before the press, so frame i of the take is the microphone's frame i.
    for (size_t i = 0; i < recorded.size(); ++i)
        ASSERT_EQ(recorded[i], micValue(i, 1)) << i;
    EXPECT_EQ(channel(0, 399, 1)[0], stair(399, 0)); // before the offset: untouched
    const std::string begin = "beginRecording(" + std::to_string(m_revision.value) + ")";
    const std::string end = "endRecording(" + std::to_string(m_revision.value) + ")";
    const auto events = m_events->events();
    EXPECT_NE(std::find(events.begin(), events.end(), begin), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), end), events.end());
}

// The input stands by ahead of the press, capturing nothing however long it waits: a take holds
// what reached it from the press on, and after the take it stands by again for the next one until
// it is no longer wanted.
TEST_F(RecordingTransportTest, AnInputStandingByGivesTheTakeFromThePressOn) {
    // One short wait and one of over two seconds, 91200 frames. The clock runs on between passes:
    // the first take ends at 5000, so the second press comes at 96200 and its first sample must be
    // 0.2 on channel 0.
    for (const uint64_t before : {uint64_t(3000), uint64_t(2 * 44100 + 3000)}) {
        SCOPED_TRACE(before);
        m_document->keepInputReady(m_revision, true);
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_document->isInputReady(); }));
        step(before);
        const uint64_t pressed = m_clock;
        ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 400));
        EXPECT_EQ(m_document->transportState(), TransportState::Recording);
        EXPECT_FALSE(m_document->isInputReady());
        step(2000);
        ASSERT_TRUE(m_document->pause());
        pump();
        // The second pass records over the same 400..2399, so the length is 2400 both times.
        EXPECT_EQ(m_document->lengthInFrames(m_revision), 2400);
        const auto recorded = channel(0, 400, 2000);
        ASSERT_EQ(recorded.size(), 2000u);
        for (size_t i = 0; i < recorded.size(); ++i)
            ASSERT_EQ(recorded[i], micValue(pressed + i, 0)) << i;
        // The input comes back without another request. The next pass relies on this, since its
        // press must find the input standing by.
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_document->isInputReady(); }));
    }
    m_document->keepInputReady(m_revision, false);
    EXPECT_FALSE(m_document->isInputReady());
}

// A press of Stop handled late, with the take still running over the revision's audio: after it
// the audio from the press on is the revision's own again and the cursor is at the press.
TEST_F(RecordingTransportTest, AStopHandledLateLeavesTheAudioAfterThePressAsItWas) {
    // Periods of 100 frames put the press on a period boundary: 500 frames are five whole periods.
    m_backend->setPeriodFrames(100);
    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 200));
    step(500);
    const uint64_t started = m_clock - 500;
    // The press is timed here, between the two steps, so 500 frames belong to the take and the
    // document position of the press is 200 + 500 = 700. The 3000 frames that follow arrive after
    // it.
    const auto pressed = std::chrono::steady_clock::now();
    step(3000);
    // The take has run past the press by the time the stop is handled.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_events->m_lastPosition.load() > 700 + 2048; }));
    // Passing the time of the press makes the document go back to it, although the take has
    // already been reported beyond 2748 and past the old end at 1000. The length therefore has to
    // return to 1000 and not just the cursor to 700.
    ASSERT_TRUE(m_document->pause(pressed));
    pump();
    EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), 700);
    ASSERT_EQ(m_document->lengthInFrames(m_revision), 1000);
    const auto recorded = channel(0, 0, 1000);
    for (size_t i = 200; i < 700; ++i)
        ASSERT_EQ(recorded[i], micValue(started + i - 200, 0)) << i;
    for (size_t i = 700; i < 1000; ++i)
        ASSERT_EQ(recorded[i], stair(Int64(i), 0)) << i;
}

// The source is switched before the first step, so a position above 400 can only be reported after
// the switch.
TEST_F(RecordingTransportTest, SwitchingThePlaybackSourceWhileRecordingKeepsThePositionReports) {
    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 400));
    m_document->setPlaybackSourceRevision(m_revision); // the controller makes the take active
    step(2000);
    EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_events->m_lastPosition.load() > 400; }));
    ASSERT_TRUE(m_document->pause());
}

TEST_F(RecordingTransportTest, OffsetsOutsideTheRevisionRecordFromItsEdges) {
    // -50 is moved to 0 and 5000 to the end at 1000. The first take overwrites 0..511 and leaves
    // the length at 1000; the second appends and gives 1000 + 512 = 1512.
    for (const auto& [offset, from] : {std::pair<Int64, Int64>{-50, 0}, {5000, 1000}}) {
        const Int64 before = m_document->lengthInFrames(m_revision);
        ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, offset));
        step(512);
        ASSERT_TRUE(m_document->stop());
        pump();
        EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), 0); // stop moves the cursor home
        EXPECT_EQ(m_document->lengthInFrames(m_revision), std::max<Int64>(before, from + 512));
        // m_clock - 512 is the microphone frame at which this take began: 0 in the first pass and
        // 512 in the second.
        EXPECT_EQ(channel(0, from, 1)[0], micValue(m_clock - 512, 0));
    }
}

TEST_F(RecordingTransportTest, BusyAndReadOnlyRecordingsAreRefusedAndPosted) {
    EXPECT_FALSE(m_document->recordAtSampleOffset(0, 5000)); // the read-only first revision
    pump();
    EXPECT_EQ(m_events->lastError().code, 56);
    EXPECT_EQ(m_events->lastError().description, "Can not write to a read only revision!");

    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 0));
    // The second press meets a running take. Each refusal posts its own error, 57 for recording
    // and 1 for playing, and the state stays Recording, so the first take isn't disturbed.
    // TearDown stops it.
    EXPECT_FALSE(m_document->recordAtSampleOffset(m_revision, 0));
    pump();
    EXPECT_EQ(m_events->lastError().code, 57);
    EXPECT_EQ(m_events->lastError().description,
              "Recording Error: can not record because already playing or recording!");
    EXPECT_FALSE(m_document->playFromSampleOffset(m_revision, 0));
    pump();
    EXPECT_EQ(m_events->lastError().code, 1);
    EXPECT_EQ(m_document->transportState(), TransportState::Recording);
}

TEST_F(RecordingTransportTest, AnInputChangeEndsTheRecordingWithTheCursorAtZero) {
    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 1000));
    // Recording from the end appends, so the 1024 frames make the length 2024. The change of input
    // sends the cursor to 0 but keeps what was recorded.
    step(1024);
    m_document->inputDeviceDidChange(m_revision);
    pump();
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), 0);
    EXPECT_EQ(m_document->lengthInFrames(m_revision), 2024);
}

TEST_F(RecordingTransportTest, AStartThatFailsPostsTheDevicesErrorAndNoDevicePostsTheClearError) {
    auto failing = audio::VirtualBackend::simpleDevice("mic", 2, 0, 44100);
    failing.startStatus = audio::kStreamFailed;
    m_backend->setDevices({failing});
    // The device exists but won't start. The press returns false and the state still reads
    // Recording, so the stop below is needed before another attempt; a second press would be
    // refused as busy.
    EXPECT_FALSE(m_document->recordAtSampleOffset(m_revision, 0));
    pump();
    EXPECT_EQ(m_events->lastError().code, audio::kStreamFailed);
    EXPECT_FALSE(m_events->lastError().description.empty());
    EXPECT_EQ(m_document->transportState(), TransportState::Recording); // until pause or stop
    ASSERT_TRUE(m_document->stop());

    // With no device at all the refusal leaves the state Idle at once and no stop is needed.
    m_backend->setDevices({});
    EXPECT_FALSE(m_document->recordAtSampleOffset(m_revision, 0));
    pump();
    EXPECT_EQ(m_events->lastError().description, "No audio input device is available.");
    EXPECT_EQ(m_events->lastError().cause, pxo::Cause::OtherProcess); // told in words
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
}

TEST_F(RecordingTransportTest, AFullDiskEndsTheRunPostsTheErrorAndKeepsWhatWasWritten) {
    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 1000));
    step(1024);
    // The failure is armed only when the first 1024 frames are part of the revision. Armed
    // earlier, it could strike their writes, and the samples compared at the end would be missing.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_document->lengthInFrames(m_revision) == 2024; }));
    foundation::testing::failNth(foundation::testing::FileOperation::Write, 1);
    step(2048);
    // Nothing here calls pause or stop: the run has to end by itself when the write fails.
    ASSERT_TRUE(
        dispatch::pumpMainQueueUntil([&] { return m_document->transportState() == TransportState::Idle; }));
    pump();
    EXPECT_NE(m_events->lastError().code, 0);
    const auto kept = channel(0, 1000, 1024);
    ASSERT_EQ(kept.size(), 1024u);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], micValue(i, 0)) << i;
}

// A server that is slow to answer: the press returns at once; a pause while the input starts ends
// the take once it has begun, and a failure to start ends the accepted run with its error.
TEST_F(RecordingTransportTest, ASlowServerDelaysTheBeginOfATakeButNeverThePress) {
    m_backend->setAnswerDelay(std::chrono::milliseconds(200));
    const std::string begin = "beginRecording(" + std::to_string(m_revision.value) + ")";
    const std::string end = "endRecording(" + std::to_string(m_revision.value) + ")";
    // Pumps until the named event is in the list. The list is fetched anew on each check because
    // events are added while the queue is pumped.
    auto heard = [&](const std::string& event) {
        return dispatch::pumpMainQueueUntil([&] {
            const auto events = m_events->events();
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    };

    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 1000));
    EXPECT_EQ(m_document->transportState(), TransportState::Recording);
    EXPECT_FALSE(m_document->recordAtSampleOffset(m_revision, 0)); // already recording
    // No step may come before the begin is heard, since the input isn't running until then and the
    // position awaited next counts on the full 1024 frames.
    ASSERT_TRUE(heard(begin));
    step(1024);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_events->m_lastPosition.load() == 2024; }));
    ASSERT_TRUE(m_document->pause());
    EXPECT_EQ(m_document->lengthInFrames(m_revision), 2024);
    ASSERT_TRUE(heard(end));

    m_events->clear();
    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 0));
    // The stop is accepted but can't end a take that hasn't begun. The state stays Recording until
    // both begin and end have been delivered.
    ASSERT_TRUE(m_document->stop()); // while the input starts
    EXPECT_EQ(m_document->transportState(), TransportState::Recording);
    ASSERT_TRUE(heard(end));
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), 0);
    auto events = m_events->events();
    // Begin must come before end. A missing begin fails this as well, because find would return
    // the list's end, which isn't less than a found position.
    EXPECT_LT(std::find(events.begin(), events.end(), begin), std::find(events.begin(), events.end(), end));

    m_events->clear();
    m_backend->setDevices({});
    // With an answer delay the press succeeds even without a device, as the outcome isn't known
    // yet. The error comes later, with an endRecording that has no beginRecording before it.
    // Without the delay the same press returns false at once.
    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 0));
    ASSERT_TRUE(heard(end));
    EXPECT_EQ(m_events->lastError().description, "No audio input device is available.");
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    events = m_events->events();
    EXPECT_EQ(std::find(events.begin(), events.end(), begin), events.end());
}

// A worker ends the run before it restructures the audio: its stop while the input starts returns
// only once the take has begun and ended on the main queue, with the cursor back at the start.
TEST_F(RecordingTransportTest, AWorkersStopWhileTheInputStartsReturnsWithTheTakeOver) {
    m_backend->setAnswerDelay(std::chrono::milliseconds(200));
    ASSERT_TRUE(m_document->recordAtSampleOffset(m_revision, 0));
    std::atomic<bool> stopped = false;
    TransportState stateOnReturn = TransportState::Recording;
    // The stop runs on a worker because it waits for work on the main queue. The main thread has
    // to go on pumping meanwhile; if it blocked on the worker, neither could finish.
    dispatch::globalQueue()->async([&] {
        (void)m_document->stop();
        stateOnReturn = m_document->transportState();
        // Set last, after stateOnReturn. The atomic store makes the plain variable readable on the
        // main thread once it sees `stopped`, and the locals captured by reference are no longer
        // touched by then.
        stopped = true;
    });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return stopped.load(); }));
    EXPECT_EQ(stateOnReturn, TransportState::Idle);
    pump();
    const std::string id = std::to_string(m_revision.value);
    // The whole list is compared: one begin, one end and then the cursor's return to 0, with
    // nothing else between them.
    EXPECT_EQ(m_events->events(), (std::vector<std::string>{"beginRecording(" + id + ")",
                                                            "endRecording(" + id + ")", "cursor(0)"}));
}
