/*
 * Drives an AudioRecorder against a virtual microphone and compares what lands in the clip, frame
 * by frame, with what the microphone gave. Every test but the initialisation one goes through
 * bind, which ties a fresh device and recorder to one clip. From there a test starts a take, steps
 * the backend by hand or writes straight into the device's rings, and stops the take before it
 * reads the clip back. Handlers are reached through the main queue, so a test has to pump that
 * queue before it can expect a report.
 */
#include "vesk/devices/AudioRecorder.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "vesk/devices/tests/RecordingTestSupport.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

using namespace vesk;
using recording_test::signalValue;
using recording_test::VirtualInputTest;

namespace {

// The sample rate equals that of the microphone SetUp installs. The initialisation test changes
// one field of this format at a time.
constexpr AudioFormat kStereo{44100.0f, 2, 4};

class AudioRecorderTest : public VirtualInputTest {
protected:
    void SetUp() override {
        m_dir = utils::fs::tempFilePathWithFileExtension("recordertest");
        ASSERT_TRUE(utils::fs::createDir(m_dir));
        installMicrophone(44100);
    }
    // Armed file failures are cleared first, so that one left over from a test that ended early
    // cannot hit the clean-up. The main queue is drained after the recorder and device are
    // released but before the base fixture goes down, so blocks still queued run here and not
    // during the next test. The directory goes last.
    void TearDown() override {
        foundation::testing::clearFailures();
        m_recorder.reset();
        m_device.reset();
        dispatch::drainMainQueue();
        VirtualInputTest::TearDown();
        utils::fs::deleteItemAtPath(m_dir);
    }
    std::shared_ptr<AudioClip> clipOf(Int64 frames, AudioFormat format = kStereo) {
        auto clip = std::make_shared<AudioClip>();
        // The counter gives each clip of a test its own path, which a test that binds several
        // clips in a loop relies on.
        EXPECT_TRUE(clip->createAtPath(m_dir.pathByAppendingPathComponent("clip" + std::to_string(m_clips++)),
                                       format));
        if (frames > 0) {
            // Old audio is the constant 0.125 on every channel, so a test can tell the clip's own
            // samples from recorded ones.
            SampleChunk chunk(static_cast<size_t>(format.channelCount),
                              std::vector<float>(static_cast<size_t>(frames), 0.125f));
            EXPECT_TRUE(clip->writeSamples(0, 0, chunk));
        }
        return clip;
    }
    // A device on the microphone and a recorder on revision 0 of the clip.
    void bind(const std::shared_ptr<AudioClip>& clip) {
        m_clip = clip;
        // The device takes its format from revision 0 of the clip, so the format checks in the
        // recorder's initialisation pass whatever clip is bound.
        m_device = deviceFor(clip->audioFormat(0), mic());
        m_recorder = std::make_shared<AudioRecorder>();
        pxo::Error error;
        ASSERT_TRUE(m_recorder->initWithDeviceAndAudioSource(m_device, clip, 0, error)) << error.description;
    }
    // Reads from revision 0 of the clip bound last, the same revision the recorder writes to.
    std::vector<float> channel(int c, Int64 offset, Int64 length) const {
        std::vector<float> out;
        m_clip->readSamplesFromChannel(0, c, offset, length, out);
        return out;
    }

    Path m_dir;
    int m_clips = 0;
    std::shared_ptr<AudioClip> m_clip;
    std::shared_ptr<RecordingDevice> m_device;
    std::shared_ptr<AudioRecorder> m_recorder;
};

} // namespace

// Each refused row differs from the clip's format in one field only, so its error code shows which
// check turned it down.
TEST_F(AudioRecorderTest, InitialisationRefusesADeviceThatDoesNotMatchTheRevision) {
    auto clip = clipOf(0);
    struct Case {
        AudioFormat device;
        Int32 code;
        const char* message;
    };
    const Case cases[] = {
        {{44100, 2, 2}, 22, "device and target buffer has to be set to the same bit format!"},
        {{48000, 2, 4}, 23, "device and target buffer has to be set to the same sample rate!"},
        {{44100, 1, 4}, 24, "device and target buffer has to have the same number of channels active!"},
        {{44100.7f, 2, 4}, 0, ""}, // the rate is compared in whole hertz
    };
    for (const Case& c : cases) {
        auto recorder = std::make_shared<AudioRecorder>();
        pxo::Error error;
        EXPECT_EQ(recorder->initWithDeviceAndAudioSource(deviceFor(c.device, mic()), clip, 0, error),
                  c.code == 0);
        // For the accepted row this also checks that a successful initialisation leaves the error
        // at code 0 with an empty description.
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.description, c.message);
    }
    pxo::Error error;
    // A missing device has its own code, 21, distinct from the three format mismatches.
    EXPECT_FALSE(std::make_shared<AudioRecorder>()->initWithDeviceAndAudioSource(nullptr, clip, 0, error));
    EXPECT_EQ(error.code, 21);
    EXPECT_EQ(error.description, "Input Device Does not exist!");
}

TEST_F(AudioRecorderTest, PositionBeyondTheEndIsClampedToTheRevisionsLength) {
    bind(clipOf(1000));
    m_recorder->setRecordingPositionInFrames(400);
    EXPECT_EQ(m_recorder->recordingPosition(), 400);
    // 5000 lies past the 1000 frames of the clip and becomes 1000, the position at which a take
    // appends.
    m_recorder->setRecordingPositionInFrames(5000);
    EXPECT_EQ(m_recorder->recordingPosition(), 1000);
}

TEST_F(AudioRecorderTest, StartingTwiceFailsWith44AndTheDeviceKeepsRunning) {
    bind(clipOf(0));
    pxo::Error error;
    ASSERT_TRUE(m_recorder->startRecording(error));
    // The refused second start must not disturb the first take: the device still runs afterwards,
    // and the one stop that follows succeeds and halts it.
    EXPECT_FALSE(m_recorder->startRecording(error));
    EXPECT_EQ(error.code, 44);
    EXPECT_EQ(error.description, "Already recording");
    EXPECT_TRUE(m_device->isRunning());
    EXPECT_TRUE(m_recorder->stopRecording(error));
    EXPECT_FALSE(m_device->isRunning());
}

TEST_F(AudioRecorderTest, RecordsTheCapturedSignalAtThePositionAndReportsIt) {
    bind(clipOf(300));
    // The take starts inside the old audio and runs past its end: 100 + 2048 + 700 = 2848 frames,
    // more than the 300 there were, so the new length equals the final position.
    m_recorder->setRecordingPositionInFrames(100);
    std::vector<Int64> reported;
    m_recorder->OnRecordingPositionDidChange([&](Int64 position) { reported.push_back(position); });
    pxo::Error error;
    EXPECT_EQ(m_recorder->peakForChannel(0), 0.0f);
    ASSERT_TRUE(m_recorder->startRecording(error));
    m_backend->step(2048);
    // Waiting for a position report makes sure captured audio has been handled before the peak is
    // read.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !reported.empty(); }));
    EXPECT_GT(m_recorder->peakForChannel(0), 0.0f);
    m_backend->step(700); // ends mid-block
    // The 2748 frames are five blocks of 512 and 188 more. Stopping has to bring in that remainder
    // too, or the position and length below would fall short.
    ASSERT_TRUE(m_recorder->stopRecording(error));
    EXPECT_EQ(m_recorder->peakForChannel(0), 0.0f);
    EXPECT_EQ(m_recorder->recordingPosition(), 100 + 2748);
    EXPECT_EQ(m_clip->lengthInFrames(0), 2848);
    for (int c = 0; c < 2; ++c) {
        const auto samples = channel(c, 0, 2848);
        ASSERT_EQ(samples.size(), 2848u);
        // Frame 99 is the last one before the recording position and has to keep its old value.
        EXPECT_EQ(samples[99], 0.125f);
        for (size_t i = 0; i < 2748; ++i)
            ASSERT_EQ(samples[100 + i], signalValue(i, static_cast<uint32_t>(c))) << i;
    }
    // Positions must rise strictly: a repeated report fails here just as one that goes back does.
    for (size_t i = 1; i < reported.size(); ++i)
        EXPECT_GT(reported[i], reported[i - 1]);
}

// Stop handled 4000 frames after its press: what the take wrote past the press leaves the clip,
// and audio it had covered there is the clip's own again, over the middle, across the end and into
// an empty clip.
TEST_F(AudioRecorderTest, AStopTakenInLateLeavesTheAudioAfterThePressAsItWas) {
    struct Case {
        Int64 length, position;
    };
    uint64_t clock = 0; // the microphone's, at the start of each take
    // With the press 5000 frames into the take, the first case ends at 15000 and keeps old audio
    // up to 30000. The second ends at 15000, beyond its old end of 12000, and the third at 5000.
    for (const Case c : {Case{30000, 10000}, Case{12000, 10000}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.length << " frames from " << c.position);
        bind(clipOf(c.length));
        m_recorder->setRecordingPositionInFrames(c.position);
        pxo::Error error;
        ASSERT_TRUE(m_recorder->startRecording(error));
        m_backend->step(5000);
        // The moment is noted between the two steps, so the 5000 frames before it belong to the
        // take and the 4000 after it do not.
        const auto pressed = std::chrono::steady_clock::now();
        m_backend->step(4000);
        // The take has run past the press by the time the stop is handled.
        ASSERT_TRUE(dispatch::pumpMainQueueUntil(
            [&] { return m_recorder->recordingPosition() > c.position + 5000 + 2048; }));
        ASSERT_TRUE(m_recorder->stopRecording(error, pressed));
        // The microphone's signal runs on from one take to the next, and the frames after the
        // press count as well: the takes start at 0, 9000 and 18000.
        const uint64_t started = std::exchange(clock, clock + 9000);
        const Int64 end = c.position + 5000;
        EXPECT_EQ(m_recorder->recordingPosition(), end);
        const Int64 length = std::max(c.length, end);
        ASSERT_EQ(m_clip->lengthInFrames(0), length);
        EXPECT_EQ(m_clip->revisionIDs().size(), 1u); // the take's own copy is gone
        for (int ch = 0; ch < 2; ++ch) {
            const auto samples = channel(ch, 0, length);
            for (Int64 i = 0; i < 5000; ++i)
                ASSERT_EQ(samples[size_t(c.position + i)], signalValue(started + uint64_t(i), uint32_t(ch)))
                    << i;
            // Only the first case has frames to check here. In the other two the length equals the
            // end of the take, and the loop does not run.
            for (Int64 i = end; i < length; ++i)
                ASSERT_EQ(samples[size_t(i)], 0.125f) << i;
        }
    }
}

TEST_F(AudioRecorderTest, ChannelsStayAlignedWhenOneRingHoldsMore) {
    bind(clipOf(0));
    pxo::Error error;
    // Opposite signs make a swap of the channels visible. The card is never stepped in this test,
    // so the rings hold just what is written to them here.
    const std::vector<float> left(512, 0.5f), right(512, -0.5f);
    // 512 frames announced on both channels: the position moves by 512.
    ASSERT_TRUE(m_recorder->startRecording(error));
    m_device->convertedRing(0).writeData(left.data(), 512);
    m_device->convertedRing(1).writeData(right.data(), 512);
    ASSERT_TRUE(m_recorder->stopRecording(error));
    EXPECT_EQ(m_recorder->recordingPosition(), 512);

    // 512 on one channel, 300 on the other: 300 each now, the rest with the next copy.
    ASSERT_TRUE(m_recorder->startRecording(error));
    m_device->convertedRing(0).writeData(left.data(), 512);
    // Only 300 frames exist on both channels, so the position goes from 512 to 812 and 212 frames
    // stay behind in the ring of channel 0.
    m_device->convertedRing(1).writeData(right.data(), 300);
    ASSERT_TRUE(m_recorder->stopRecording(error));
    EXPECT_EQ(m_recorder->recordingPosition(), 812);
    EXPECT_EQ(m_clip->lengthOfChannelInSamples(0, 0), 812);
    EXPECT_EQ(m_clip->lengthOfChannelInSamples(0, 1), 812);

    ASSERT_TRUE(m_recorder->startRecording(error));
    // The 212 frames left on channel 0 must survive the stop and the new start. Matched with 212
    // on channel 1, they bring the position to 812 + 212 = 1024.
    m_device->convertedRing(1).writeData(right.data(), 212);
    ASSERT_TRUE(m_recorder->stopRecording(error));
    EXPECT_EQ(m_recorder->recordingPosition(), 1024);
    EXPECT_EQ(channel(0, 0, 1024), std::vector<float>(1024, 0.5f));
    EXPECT_EQ(channel(1, 0, 1024), std::vector<float>(1024, -0.5f));
}

TEST_F(AudioRecorderTest, APositionBeyondAChannelsEndWritesThatChannelAtItsEnd) {
    bind(clipOf(100));
    m_recorder->setRecordingPositionInFrames(100);
    // Only channel 1 is shortened, after the position was set to 100, so the position is valid for
    // channel 0 but 60 frames past the end of channel 1.
    m_clip->deleteSamplesFromChannel(0, 1, 40, 60); // channel 1 now ends at 40
    pxo::Error error;
    ASSERT_TRUE(m_recorder->startRecording(error));
    const std::vector<float> block(512, 0.5f);
    m_device->convertedRing(0).writeData(block.data(), 512);
    m_device->convertedRing(1).writeData(block.data(), 512);
    ASSERT_TRUE(m_recorder->stopRecording(error));
    EXPECT_EQ(m_clip->lengthOfChannelInSamples(0, 0), 612);
    EXPECT_EQ(m_clip->lengthOfChannelInSamples(0, 1), 552);
    // Channel 0 grows from 100 to 612 and channel 1 from 40 to 552. The position reported is the
    // end of the shorter channel.
    EXPECT_EQ(m_recorder->recordingPosition(), 552);
}

TEST_F(AudioRecorderTest, AFailedClipWriteIsKeptReportedAndEndsTheCopying) {
    bind(clipOf(0));
    pxo::Error failure;
    m_recorder->OnRecordingDidFail([&](const pxo::Error& error) { failure = error; });
    pxo::Error error;
    ASSERT_TRUE(m_recorder->startRecording(error));
    m_backend->step(1024);
    // The first 1024 frames have to be in the clip before the failure is armed, so that it strikes
    // a later write and there is earlier audio to find intact.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_clip->lengthInFrames(0) == 1024; }));
    foundation::testing::failNth(foundation::testing::FileOperation::Write, 1);
    m_backend->step(4096);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return failure.code != 0; }));
    EXPECT_NE(m_recorder->writeError().code, 0);
    EXPECT_FALSE(m_recorder->writeError().description.empty());
    // The disk's to tell, with what became of the take.
    EXPECT_EQ(failure.cause, pxo::Cause::Storage);
    // Searching backwards from index 0 can match only at the start, so this checks that the text
    // begins with these words.
    EXPECT_EQ(failure.happened.rfind("Recording stopped. The disk is full: ", 0), 0u) << failure.happened;
    EXPECT_NE(failure.happened.find("What was recorded until then is kept."), std::string::npos);
    // Writing works again from here on. If the length still does not change, it is the recorder
    // that has given up and not the disk that refuses.
    foundation::testing::clearFailures();
    const Int64 length = m_clip->lengthOfChannelInSamples(0, 1);
    m_backend->step(1024);
    // Stopping succeeds even though the take has already failed.
    ASSERT_TRUE(m_recorder->stopRecording(error));
    EXPECT_EQ(m_clip->lengthOfChannelInSamples(0, 1), length); // nothing written after the failure
    const auto kept = channel(0, 0, 1024);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], signalValue(i, 0));
}

TEST_F(AudioRecorderTest, ALostInputIsReportedAndEveryFrameCapturedBeforeItIsKept) {
    bind(clipOf(0));
    pxo::Error failure;
    m_recorder->OnRecordingDidFail([&](const pxo::Error& error) { failure = error; });
    pxo::Error error;
    ASSERT_TRUE(m_recorder->startRecording(error));
    m_backend->step(1700); // three whole blocks and a part one wait in the device
    m_backend->loseRunningStreams("mic", audio::kNoDevice);
    m_backend->step(1000); // captured by no one
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return failure.code != 0; }));
    EXPECT_EQ(failure.description,
              "Recording stopped: the audio input was lost. The audio device is not present.");
    // Another process's doing, told in words that say the take is kept.
    EXPECT_EQ(failure.cause, pxo::Cause::OtherProcess);
    EXPECT_NE(failure.happened.find("What was recorded until then is kept"), std::string::npos);
    // A lost input goes to the same handler as a failed write, but writeError is kept for writes
    // and stays at 0.
    EXPECT_EQ(m_recorder->writeError().code, 0); // no write failed
    ASSERT_TRUE(m_recorder->stopRecording(error));
    // 1700 is three blocks of 512 and 164 more, so the part block counts as captured. The 1000
    // frames stepped after the loss must not appear.
    ASSERT_EQ(m_clip->lengthInFrames(0), 1700);
    for (int c = 0; c < 2; ++c) {
        const auto kept = channel(c, 0, 1700);
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], signalValue(i, static_cast<uint32_t>(c))) << i;
    }
}

// A take started on a worker is listened to only once the main queue takes it in: an input lost
// before then is told to that listener, once.
TEST_F(AudioRecorderTest, AnInputLostBeforeAnyoneListensIsToldToTheFirstListener) {
    bind(clipOf(0));
    pxo::Error error;
    // No failure handler is set yet, neither here nor when the input is lost, so the recorder has
    // to hold the loss until one is.
    ASSERT_TRUE(m_recorder->startRecording(error));
    m_backend->step(1700);
    m_backend->loseRunningStreams("mic", audio::kNoServer);
    // Whether the recorder's queue has handled the loss yet or not, the listener is told once.
    int told = 0;
    pxo::Error failure;
    m_recorder->OnRecordingDidFail([&](const pxo::Error& lost) {
        ++told;
        failure = lost;
    });
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return told > 0; }));
    EXPECT_NE(failure.happened.find("What was recorded until then is kept"), std::string::npos);
    m_recorder->OnRecordingDidFail([&](const pxo::Error&) { ++told; }); // a second listener hears nothing
    (void)dispatch::pumpMainQueueUntil([] { return false; }, std::chrono::milliseconds(200));
    // Both handlers add to the same counter, and the queue was pumped for a while longer, so a
    // repeat to the first or a late report to the second would show as 2.
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(m_recorder->stopRecording(error));
    EXPECT_EQ(m_clip->lengthInFrames(0), 1700);
}

TEST_F(AudioRecorderTest, StartStopAndTeardownAtRandomMomentsWhileTheCardRuns) {
    m_backend->setPeriodFrames(128);
    m_backend->startFreeRunning();
    // The fixed seed gives the same sequence of draws in each run, while the moments at which they
    // meet the running card still vary.
    std::mt19937 random(17);
    for (int round = 0; round < 12; ++round) {
        bind(clipOf(0));
        pxo::Error error;
        ASSERT_TRUE(m_recorder->startRecording(error));
        for (int i = 0; i < static_cast<int>(random() % 3000); ++i)
            std::this_thread::yield();
        switch (random() % 3) {
        case 0: // stop: the clip then holds exactly the recorded frames, and nothing more arrives
        {
            ASSERT_TRUE(m_recorder->stopRecording(error));
            const Int64 position = m_recorder->recordingPosition();
            // Both channels must end exactly at the position, although the card goes on rendering
            // input while the stop is handled.
            EXPECT_EQ(m_clip->lengthOfChannelInSamples(0, 0), position);
            EXPECT_EQ(m_clip->lengthOfChannelInSamples(0, 1), position);
            m_device.reset();
            m_recorder.reset();
            // Device and recorder are gone by now, so an unchanged length shows that teardown
            // added no frames after the stop.
            EXPECT_EQ(m_clip->lengthOfChannelInSamples(0, 0), position);
            break;
        }
        case 1: // the input device changes: a new device for a recorder being torn down
            // Here the device outlives the recorder, the reverse of the other two branches, and is
            // set up anew while the card is still running.
            m_recorder->pauseRecording();
            m_recorder.reset();
            m_device->initWithRecordingDeviceDescription(
                RecordingDeviceDescription::recordingDevice(kStereo, 0));
            m_device.reset();
            break;
        default: // torn down while recording
            // No stop comes first: the fixture lets go of the device in the middle of the take and
            // of the recorder after it.
            m_device.reset();
            m_recorder.reset();
        }
        // Blocks queued by this round run now, before the next bind puts a new clip, device and
        // recorder in place.
        dispatch::drainMainQueue();
    }
    m_backend->stopFreeRunning();
}
