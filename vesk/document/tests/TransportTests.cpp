// The document's playback through its device transport, on a virtual sound card that runs at
// real time.
#include "AudioDocumentFixture.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/foundation/Config.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vesk::test {
namespace {

// Event callbacks become names in one ordered list, next to whatever the base handler records,
// while positions go into a list of their own. Position reports therefore never disturb tests that
// compare whole event sequences. Nothing in this class empties the position list, so a test that
// plays several runs sees the positions of all of them.
class TransportHandler : public RecordingHandler {
public:
    void documentDidBeginPlayback(std::weak_ptr<WaveDocument>) override { record("beginPlayback"); }
    void documentDidEndPlayback(std::weak_ptr<WaveDocument>) override { record("endPlayback"); }
    void documentDidChangeLoopStatus(std::weak_ptr<WaveDocument>) override { record("loopStatus"); }
    void documentDidChangePlaybackPosition(std::weak_ptr<WaveDocument>, Int64 position) override {
        std::lock_guard lock(m_positionLock);
        m_positions.push_back(position);
    }
    // Returns a copy made under the lock, so a test can walk it while further reports are
    // appended.
    std::vector<Int64> positions() {
        std::lock_guard lock(m_positionLock);
        return m_positions;
    }

private:
    std::mutex m_positionLock;
    std::vector<Int64> m_positions;
};

constexpr Int64 kFrames = 22050; // half a second at 44.1 kHz

class TransportTest : public AudioDocumentTest {
protected:
    // The order matters: the backend and its devices must be in place before the UID lookup can
    // yield an ID, and that ID must be in the configuration before a test plays. Free running
    // comes last, when document, handler and device are ready.
    void SetUp() override {
        AudioDocumentTest::SetUp();
        m_backend = std::make_shared<audio::VirtualBackend>();
        // No inputs and two outputs at 48 kHz, while the clip is at 44.1 kHz. The clip's 22050
        // frames last as long as 24000 device frames, yet the tests expect positions counted in
        // the revision's own frames, up to 22050.
        auto speakers = audio::VirtualBackend::simpleDevice("speakers", 0, 2, 48000);
        m_backend->setDevices({speakers});
        audio::setBackend(m_backend);
        devices::setDeviceFactory(std::make_shared<devices::HardwareDeviceFactory>());
        cfg::g_syscfg.outputAudioDeviceID = devices::outputDeviceInfoForDeviceUID("speakers").deviceID;
        m_revision = finishedRevision(sine(2, kFrames, 1000, 44100));
        m_document->setTransport(nullptr); // the device transport
        m_transport = nullptr;
        m_events = std::make_shared<TransportHandler>();
        m_document->setEventHandler(m_events);
        m_backend->startFreeRunning();
    }
    // The run is stopped while the device still runs, and the pump delivers what that queued
    // before the factory and backend are taken away. Backend, factory and configured device ID are
    // global, so they are put back for the next test.
    void TearDown() override {
        (void)m_document->stop();
        m_backend->stopFreeRunning();
        pump();
        devices::setDeviceFactory(nullptr);
        audio::setBackend(nullptr);
        cfg::g_syscfg.outputAudioDeviceID = 0;
        AudioDocumentTest::TearDown();
    }
    // Counts the events recorded since the last takeEvents(), so one that is already there
    // satisfies the wait. Call takeEvents() first when a later occurrence is meant. False means
    // the wait ran out.
    bool pumpUntilEvent(const std::string& event, size_t count = 1) {
        return dispatch::pumpMainQueueUntil([&] {
            const auto events = m_events->events();
            return static_cast<size_t>(std::count(events.begin(), events.end(), event)) >= count;
        });
    }
    // Pumps first so that callbacks already queued on the main queue are part of the result, then
    // empties the list. Each call thus returns only what came since the one before.
    std::vector<std::string> takeEvents() {
        pump();
        auto events = m_events->events();
        m_events->clear();
        return events;
    }

    std::shared_ptr<audio::VirtualBackend> m_backend;
    std::shared_ptr<TransportHandler> m_events;
    WaveDocumentRevisionID m_revision{0};
};

} // namespace

TEST_F(TransportTest, PlaysToTheEndThenEndsWithTheCursorThere) {
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    EXPECT_EQ(m_document->transportState(), TransportState::Playing);
    ASSERT_TRUE(pumpUntilEvent("endPlayback"));
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    const auto events = takeEvents();
    EXPECT_EQ(events.front(), "beginPlayback");
    const auto positions = m_events->positions();
    ASSERT_FALSE(positions.empty());
    // Equal neighbours pass as sorted, so a position may be reported twice but may never go back
    // within a run that does not loop.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GE(positions.front(), 0);
    EXPECT_EQ(positions.back(), kFrames); // clamped to the revision
    EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), kFrames);
}

TEST_F(TransportTest, LoopingPlaysTheRangeAgainUntilStopped) {
    m_document->setLooping(true);
    m_document->setLooping(true); // raised again, unchanged
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"loopStatus", "loopStatus"}));
    // A range is a begin and a length: this one covers frames 1000 to 2999, hence the bound of
    // 3000 below.
    ASSERT_TRUE(m_document->playRange(m_revision, Range(1000, 2000), 0));
    // Round twice: the player goes back to the range's begin by itself, the run never ends.
    auto rounds = [&] {
        // Counts the places where a position is lower than the one before it. Positions 1000,
        // 2500, 1200, 2800, 1100 hold two falls, which means two returns to the begin.
        const auto positions = m_events->positions();
        int falls = 0;
        for (size_t i = 1; i < positions.size(); ++i)
            falls += positions[i] < positions[i - 1];
        return falls;
    };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return rounds() >= 2; }));
    EXPECT_EQ(m_document->transportState(), TransportState::Playing);
    for (Int64 position : m_events->positions())
        EXPECT_TRUE(position >= 1000 && position < 3000) << position;
    auto events = takeEvents();
    EXPECT_EQ(std::find(events.begin(), events.end(), "endPlayback"), events.end());
    ASSERT_TRUE(m_document->stop());
    events = takeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "endPlayback"), events.end());
    // Stopping also rewinds: the cursor's return to 0 is reported after the end of playback, as
    // the last event.
    EXPECT_EQ(events.back(), "cursor(0)");
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
}

TEST_F(TransportTest, RangesAreClampedToTheRevision) {
    // Past the end: the whole revision from frame 0.
    ASSERT_TRUE(m_document->playRange(m_revision, Range(500, kFrames * 2), 0));
    // While playing, a new range only moves the position to its begin.
    ASSERT_TRUE(m_document->playRange(m_revision, Range(3000, 10), 0));
    EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), 3000);
    ASSERT_TRUE(m_document->pause());
    // An offset at the end plays an empty range at frame 0, which ends at once.
    takeEvents();
    // The events were dropped just before this call, so the wait below finds the end of this run
    // and not one left over from the pause.
    ASSERT_TRUE(m_document->playFromSampleOffset(m_revision, kFrames));
    ASSERT_TRUE(pumpUntilEvent("endPlayback"));
    EXPECT_LE(m_document->cursorPositionInFrames(m_revision), kFrames);
}

// Neither call fails without a run. Pausing has nothing to report, while stopping still announces
// the cursor at 0, so a listener must expect that event without an end of playback before it.
TEST_F(TransportTest, PauseAndStopWhileIdle) {
    takeEvents();
    ASSERT_TRUE(m_document->pause());
    EXPECT_TRUE(takeEvents().empty());
    ASSERT_TRUE(m_document->stop());
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"cursor(0)"}));
}

TEST_F(TransportTest, AMissingOutputFallsBackToTheDefaultAndSaysSo) {
    cfg::g_syscfg.outputAudioDeviceID = 4242;
    ::testing::internal::CaptureStderr();
    // The result is only stored here and asserted after the capture has ended. A failing assertion
    // leaves the test at once and would otherwise leave stderr captured.
    const bool played = static_cast<bool>(m_document->playFromSampleOffset(m_revision, 0));
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(played);
    EXPECT_EQ(m_document->transportState(), TransportState::Playing);
    EXPECT_NE(log.find("couldn't create playback device. trying default device as fallback ..."),
              std::string::npos);
    EXPECT_NE(log.find("ok, using default device as output!"), std::string::npos) << log;
}

TEST_F(TransportTest, ALostOutputEndsTheRunWithAClearError) {
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    // Waiting until the cursor has passed 2000 puts the loss in the middle of the run and gives
    // the bounds at the end of the test their meaning.
    ASSERT_TRUE(
        dispatch::pumpMainQueueUntil([&] { return m_document->cursorPositionInFrames(m_revision) > 2000; }));
    m_backend->loseRunningStreams("speakers", audio::kNoDevice);
    ASSERT_TRUE(pumpUntilEvent("endPlayback"));
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    // The error is waited for separately, so the test does not depend on its arriving before the
    // end event.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_events->lastError().description.empty(); }));
    EXPECT_EQ(m_events->lastError().description,
              "Playback stopped: the audio output was lost. The audio device is not present.");
    // The cursor stays where the sound broke off: it is neither rewound to 0, as a stop would do,
    // nor moved to the end, as a finished run would.
    const Int64 cursor = m_document->cursorPositionInFrames(m_revision);
    EXPECT_GT(cursor, 2000);
    EXPECT_LT(cursor, kFrames);
}

TEST_F(TransportTest, NoOutputOrAFailedStartPostsTheDevicesError) {
    struct Case {
        const char* name;
        bool anyOutput;
        audio::Status startStatus;
        std::string error;
    };
    for (const Case& c :
         {Case{"no output at all", false, audio::kNoErr, "No audio output device is available."},
          Case{"start refused", true, audio::kStreamFailed,
               "Core Audio Error Code: " + std::to_string(audio::kStreamFailed)}}) {
        // The device list is replaced only while the virtual card stands still, and the card is
        // started again afterwards.
        m_backend->stopFreeRunning();
        // In the first case the speakers are still listed but have no output channels, and the
        // microphone has none either. The search thus fails although devices exist.
        auto speakers = audio::VirtualBackend::simpleDevice("speakers", 0, c.anyOutput ? 2 : 0, 48000);
        speakers.startStatus = c.startStatus;
        m_backend->setDevices({audio::VirtualBackend::simpleDevice("mic", 1, 0), speakers});
        m_backend->startFreeRunning();
        takeEvents();
        // The same failure reaches the caller twice: as the returned error and, after a pump,
        // through the event handler.
        auto played = m_document->playRange(m_revision, Range(0, kFrames), 0);
        ASSERT_FALSE(played) << c.name;
        EXPECT_EQ(played.error().description, c.error) << c.name;
        pump();
        EXPECT_EQ(m_events->lastError().description, c.error) << c.name;
        // Neither is the program's fault: each is told in words.
        EXPECT_EQ(m_events->lastError().cause, pxo::Cause::OtherProcess) << c.name;
        EXPECT_FALSE(m_events->lastError().happened.empty()) << c.name;
        EXPECT_EQ(m_document->transportState(), TransportState::Idle) << c.name;
    }
}

TEST_F(TransportTest, SettingsReachEveryPlayerAndChainChangesReachTheRunningDevice) {
    // Everything set here comes before there is a run, so the checks below show that the document
    // keeps the settings and hands them to the player it starts later.
    m_document->setChannelMuted(1, true);
    EXPECT_FALSE(m_document->isChannelMuted(5)); // made, not muted
    m_document->setPlaybackVolume(0.5f);
    m_document->setPlaybackRate(1.5f);
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    // Channel 0 must be heard first. Only then does the zero on channel 1 prove the mute, and not
    // merely that no sound has come through yet.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_document->playbackPeakForChannel(0) > 0.4f; }));
    EXPECT_EQ(m_document->playbackPeakForChannel(1), 0.0f);
    EXPECT_EQ(m_document->playbackVolume(), 0.5f);
    EXPECT_EQ(m_document->playbackRate(), 1.5f);

    auto mute = std::make_shared<effects::Mute>();
    m_document->addEffectToDSPChain(mute);
    // A null effect is not kept: the chain is empty at the end although only the mute is ever
    // removed.
    m_document->addEffectToDSPChain(nullptr);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_document->playbackPeakForChannel(0) == 0.0f; }));
    m_document->addEffectToDSPChain(mute);
    m_document->removeEffectFromDSPChain(mute); // both entries
    EXPECT_TRUE(m_document->dspChain().empty());
}

TEST_F(TransportTest, AnOutputChangeResumesAtTheSameTime) {
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    ASSERT_TRUE(
        dispatch::pumpMainQueueUntil([&] { return m_document->cursorPositionInFrames(m_revision) > 2000; }));
    // Drops the first run's begin, so that the list taken after the change starts with that run's
    // end.
    takeEvents();
    m_document->outputDeviceDidChange(m_revision);
    const auto events = takeEvents();
    // The change is a full stop followed by a new start. Other events may stand between the rewind
    // and the new begin, so only the first two and the last are pinned.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "endPlayback");
    EXPECT_EQ(events[1], "cursor(0)");
    EXPECT_EQ(events.back(), "beginPlayback");
    EXPECT_EQ(m_document->transportState(), TransportState::Playing);
}

// A player that refuses to play (the revision is empty) has its error posted; the run stays until
// pause ends it, without having begun.
TEST_F(TransportTest, APlayerThatRefusesToPlayKeepsTheRunUntilPause) {
    const auto empty = finishedRevision(*m_document, *m_clip, 0, {}, formats::k44Khz32BitStereo);
    takeEvents();
    const auto played = m_document->playRange(empty, Range(0, 0), 0);
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error().description, "Audio Clip length is 0");
    // A failed result does not imply an idle transport. Without a usable output the failed call
    // leaves it idle, but here the device was found and the player refused, so the caller still
    // has to pause.
    EXPECT_EQ(m_document->transportState(), TransportState::Playing);
    ASSERT_TRUE(m_document->pause());
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    const auto events = takeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "beginPlayback"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "endPlayback"), 1);
}

// The output starts only once the player has filled its ring: the first period it plays is the
// range's first frames, not silence queued ahead of them, so sound and cursor start at the press.
TEST_F(TransportTest, TheFirstPeriodOfARunIsTheRangesFirstFrames) {
    // With free running off, the device moves only when the test steps it. At 44.1 kHz it matches
    // the clip, so no resampling stands in the way of an exact comparison of samples.
    m_backend->stopFreeRunning();
    m_backend->setDevices({audio::VirtualBackend::simpleDevice("speakers", 0, 2, 44100)});
    cfg::g_syscfg.outputAudioDeviceID = devices::outputDeviceInfoForDeviceUID("speakers").deviceID;
    const SampleChunk clip = sine(2, kFrames, 1000, 44100);
    std::vector<float> heard;
    // Room for the one period each round steps. Clearing the vector keeps its capacity, so the
    // stream's callback appends without allocating.
    heard.reserve(audio::kMaxPeriodFrames);
    std::unique_ptr<audio::Stream> monitor;
    const auto monitorID =
        devices::inputDeviceInfoForDeviceUID(audio::VirtualBackend::monitorUID("speakers")).deviceID;
    // The monitor is an input that hears what the speakers play, which lets the test compare the
    // device's real output with the clip.
    ASSERT_EQ(m_backend->makeInputStream(
                  monitorID, 2,
                  [&](const float* const* channels, uint32_t frames) {
                      heard.insert(heard.end(), channels[0], channels[0] + frames);
                  },
                  monitor),
              audio::kNoErr);
    ASSERT_EQ(monitor->start(), audio::kNoErr);

    for (const auto delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(50)}) {
        SCOPED_TRACE(delay.count() ? "started on a worker" : "started in place");
        m_backend->setAnswerDelay(delay);
        heard.clear();
        takeEvents();
        ASSERT_TRUE(m_document->playRange(m_revision, Range(1000, 5000), 0));
        ASSERT_TRUE(pumpUntilEvent("beginPlayback"));
        m_backend->step(audio::kMaxPeriodFrames);
        ASSERT_EQ(heard.size(), audio::kMaxPeriodFrames);
        // The range begins at frame 1000, so the first sample heard must be clip frame 1000, the
        // next 1001, and so on. Silence played ahead of the range would fail at index 0.
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], clip[0][1000 + i]) << "frame " << i;
        ASSERT_TRUE(m_document->stop());
    }
    (void)monitor->stop();
}

// A server that is slow to answer: the press returns at once and the run begins on the main queue
// once its device has started, with the events of a run started in place.
TEST_F(TransportTest, ASlowServerDelaysTheBeginOfARunButNeverThePress) {
    m_backend->setAnswerDelay(std::chrono::milliseconds(200));
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    EXPECT_EQ(m_document->transportState(), TransportState::Playing);
    EXPECT_TRUE(m_events->events().empty()); // nothing has begun yet
    ASSERT_TRUE(pumpUntilEvent("endPlayback"));
    const auto played = takeEvents();
    EXPECT_EQ(played.front(), "beginPlayback");
    EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), kFrames);

    // Paused before its device has started, a run ends without a word and its device goes.
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    ASSERT_TRUE(m_document->pause());
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    (void)dispatch::pumpMainQueueUntil([] { return false; }, std::chrono::seconds(1));
    // The pump before this has a condition that never holds, so it lasts its full second. That is
    // five times the 200 ms delay, long enough for a start that was not cancelled to show itself.
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(m_document->playbackPeakForChannel(0), 0.0f);

    // Settings changed while the device is being opened reach the run once it has begun.
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    // Set right after the press and before any pumping, while the delayed device is still on its
    // way.
    m_document->setChannelMuted(1, true);
    EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] {
        return m_document->playbackPeakForChannel(0) > 0.4f && m_document->playbackPeakForChannel(1) == 0.0f;
    }));
    ASSERT_TRUE(m_document->stop());
    m_document->setChannelMuted(1, false);
    (void)takeEvents();

    // A device that cannot be found is reported once the search is over, and the run is gone.
    m_backend->stopFreeRunning();
    m_backend->setDevices({audio::VirtualBackend::simpleDevice("mic", 1, 0)});
    m_backend->startFreeRunning();
    // The press succeeds even though there is no output, because the search has not answered yet.
    // The failure comes only through the handler, unlike a start in place, where the call itself
    // returns it.
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_events->lastError().description.empty(); }));
    EXPECT_EQ(m_events->lastError().description, "No audio output device is available.");
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
    const auto events = m_events->events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "beginPlayback"), 0);
}

// The input's device may change while a playback starts or plays (a device chosen once the sound
// server answers): the playback begins and plays to its end all the same.
TEST_F(TransportTest, AnInputChangeLeavesAStartingOrRunningPlaybackAlone) {
    // The delay opens a window between press and begin. The first input change falls into that
    // window and the second into the running playback, so both moments are covered.
    m_backend->setAnswerDelay(std::chrono::milliseconds(200));
    ASSERT_TRUE(m_document->playRange(m_revision, Range(0, kFrames), 0));
    m_document->inputDeviceDidChange(m_revision);
    ASSERT_TRUE(pumpUntilEvent("beginPlayback")) << "the start was dropped";
    m_document->inputDeviceDidChange(m_revision);
    ASSERT_TRUE(pumpUntilEvent("endPlayback")) << "the run was cut off";
    EXPECT_EQ(m_document->cursorPositionInFrames(m_revision), kFrames);
    EXPECT_EQ(m_document->transportState(), TransportState::Idle);
}

} // namespace vesk::test
