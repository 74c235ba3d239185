// The older recording device and recorder on the virtual sound card's microphone, recording into
// a real older clip.
#include "testsupport/AllocationCounter.h"
#include "testsupport/TempDir.h"
#include "v1_DeviceTestSupport.h"
#include "v1_FixtureBundle.h"
#include "vesk/devices/tests/RecordingTestSupport.h"
#include "vesk_v1/v1_AudioRecorder.h"
#include "vesk_v1/v1_RecordingDevice.h"

#include <cmath>

namespace v1_test {
namespace {

using v1_vesk::AnalyzerProbe;
using v1_vesk::AudioClip;
using v1_vesk::AudioFormat;
using v1_vesk::AudioRecorder;
using v1_vesk::RecordingDevice;
using v1_vesk::RecordingDeviceDescription;

constexpr AudioFormat kStereo44{44100, 2, 4};

// Connects a device on the virtual microphone, a recorder and a clip in a temporary folder. The
// tests step the card by an exact number of frames and then compare what the clip holds.
class OlderRecording : public recording_test::VirtualInputTest {
protected:
    static std::shared_ptr<RecordingDevice> makeDevice(AudioFormat format = kStereo44) {
        auto device = std::make_shared<RecordingDevice>();
        EXPECT_TRUE(device->initWithRecordingDeviceDescription(
            RecordingDeviceDescription::recordingDevice(format, 0)));
        return device;
    }
    std::shared_ptr<AudioClip> makeClip(AudioFormat format = kStereo44, Int64 frames = 0) {
        auto clip = std::make_shared<AudioClip>();
        // The counter gives each clip of a test its own folder, so two clips never share files.
        EXPECT_TRUE(
            clip->initWithAudioFormatAndPath(format, m_dir / ("clip" + std::to_string(++m_clips) + "/")));
        // Silence is written to each channel in turn, so that the channels end up equally long.
        // With 0 frames nothing is written and the clip stays empty.
        const std::vector<float> silence(static_cast<size_t>(frames), 0.0f);
        for (Int32 c = 0; c < format.channelCount && frames > 0; ++c)
            clip->writeSamplesToChannel(c, silence.data(), 0, frames);
        return clip;
    }
    std::shared_ptr<AudioRecorder> makeRecorder(const std::shared_ptr<AudioClip>& clip,
                                                AudioFormat format = kStereo44) {
        auto recorder = std::make_shared<AudioRecorder>();
        // The device gets the format passed here, which must agree with the clip's, or the
        // recorder refuses the pair.
        EXPECT_TRUE(recorder->initWithDeviceAndAudioSource(makeDevice(format), clip));
        return recorder;
    }
    static std::vector<float> channel(AudioClip& clip, Int32 c) {
        std::vector<float> samples(static_cast<size_t>(clip.lengthOfChannelInSamples(c)));
        clip.readSamplesFromChannel(c, 0, static_cast<Int64>(samples.size()), samples.data());
        return samples;
    }

    testsupport::TempDir m_dir;
    int m_clips = 0;
};

TEST_F(OlderRecording, RingsHoldFifteenSecondsOfEachRateAndTheConverterReadsWholeBlocks) {
    struct Case {
        double deviceRate;
        Int64 capture, output, converter;
    };
    // The capture ring follows the device rate (15 * 48000 = 720000), the output ring the
    // requested 44100 Hz (661500 in both cases). For 512 output frames at 44100 Hz the converter
    // needs about 557 at 48000 Hz, which rounds up to two blocks, 1024.
    for (const Case& expected : {Case{44100, 661500, 661500, 512}, Case{48000, 720000, 661500, 1024}}) {
        SCOPED_TRACE(expected.deviceRate);
        installMicrophone(expected.deviceRate);
        const auto device = makeDevice();
        EXPECT_EQ(device->captureRingCapacity(), expected.capture);
        EXPECT_EQ(device->outputRingCapacity(), expected.output);
        EXPECT_EQ(device->converterInputFrames(), expected.converter);
    }
}

TEST_F(OlderRecording, EveryCapturedFrameReachesTheClipEvenFewerThanABlockAtStop) {
    installMicrophone(48000);
    auto clip = makeClip();
    auto recorder = makeRecorder(clip);
    recorder->setRecordingPositionInFrames(0);
    recorder->startRecording();
    m_backend->step(48000 + 300); // ends 300 frames into a block
    recorder->stopRecording();
    // 48300 * 44100 / 48000 is 44375.6 frames. 48300 is 47 converter reads of 1024 and 172 frames
    // over, so without the rest at stop the clip would be about 158 frames short, far outside the
    // tolerance of 1.
    const double expected = (48000 + 300) * 44100.0 / 48000.0;
    EXPECT_NEAR(static_cast<double>(clip->lengthInFrames()), expected, 1.0);
    EXPECT_EQ(recorder->recordingPositionInFrames(), clip->lengthInFrames());
}

TEST_F(OlderRecording, PausingAndStartingAgainContinuesAtTheAdvancedPosition) {
    installMicrophone(44100);
    auto clip = makeClip();
    auto recorder = makeRecorder(clip);
    recorder->startRecording();
    m_backend->step(1000);
    recorder->pauseRecording();
    // Read directly after the pause, so pauseRecording() must have written the captured rest
    // before it returns. 1000 frames are not a whole number of 512 frame blocks.
    EXPECT_EQ(clip->lengthInFrames(), 1000);
    m_backend->step(500); // not captured
    recorder->startRecording();
    m_backend->step(700);
    recorder->stopRecording();
    ASSERT_EQ(clip->lengthInFrames(), 1700);
    for (Int32 c = 0; c < 2; ++c) {
        const auto samples = channel(*clip, c);
        for (size_t i = 0; i < 1000; ++i)
            ASSERT_EQ(samples[i], recording_test::signalValue(i, static_cast<uint32_t>(c))) << i;
        for (size_t i = 1000; i < 1700; ++i)
            ASSERT_EQ(samples[i], recording_test::signalValue(i + 500, static_cast<uint32_t>(c))) << i;
    }
}

TEST_F(OlderRecording, TheRecorderRefusesADeviceThatDisagreesWithTheClip) {
    installMicrophone(44100);
    AudioRecorder recorder;
    const std::string log = capturedLog([&] {
        // Stereo device against mono clip: rate and width agree, so the channel count alone causes
        // the refusal.
        EXPECT_FALSE(recorder.initWithDeviceAndAudioSource(makeDevice(kStereo44), makeClip({44100, 1, 4})));
    });
    EXPECT_NE(log.find("device and target buffer has to have the same number of channels active!"),
              std::string::npos)
        << log;
}

TEST_F(OlderRecording, APositionPastTheClipIsClampedToItsEnd) {
    installMicrophone(44100);
    auto recorder = makeRecorder(makeClip(kStereo44, 100));
    const std::string log = capturedLog([&] { recorder->setRecordingPositionInFrames(500); });
    EXPECT_NE(log.find("recording position out of bounds! this would create a gap! setting to clip length"),
              std::string::npos)
        << log;
    // Position 100 is the end of the clip, where a recording would continue without a gap.
    EXPECT_EQ(recorder->recordingPositionInFrames(), 100);
}

TEST_F(OlderRecording, WithoutAnInputDeviceInitialisationFailsAndTheProcessGoesOn) {
    // Replaces the fixture's microphone with a card list that offers no input. Init must then
    // report failure through its result and the log.
    m_backend = std::make_shared<audio::VirtualBackend>();
    m_backend->setDevices({audio::VirtualBackend::simpleDevice("speakers", 0, 0)});
    audio::setBackend(m_backend);
    RecordingDevice device;
    const std::string log = capturedLog([&] {
        EXPECT_FALSE(device.initWithRecordingDeviceDescription(
            RecordingDeviceDescription::recordingDevice(kStereo44, 0)));
    });
    EXPECT_NE(log.find("couldn't create input audio unit!"), std::string::npos) << log;
}

TEST_F(OlderRecording, CaptureFeedsProbesAndMetersWithoutAllocating) {
    if (!testsupport::kCountsAllocations) GTEST_SKIP() << "the sanitizer owns malloc";
    installMicrophone(44100);
    auto device = makeDevice();
    auto probe = std::make_shared<AnalyzerProbe>();
    device->setProbeChain({probe});
    device->start();
    {
        // Closed before stop() and the probe's copy, so that just the capture path is measured.
        const testsupport::AllocationCounter counter; // the card captures on this thread
        m_backend->step(2048);
        EXPECT_EQ(counter.allocations(), 0);
    }
    device->stop();
    v1_vesk::SampleChunk seen;
    probe->getData(seen);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].size(), 512u);
    // 2048 frames are four blocks of 512 and the probe keeps the latest, which begins at frame
    // 1536.
    EXPECT_EQ(seen[0][0], recording_test::signalValue(1536, 0));
    EXPECT_GT(device->levelForChannel(0), 0.0f);
    EXPECT_GT(device->peakForChannel(1), 0.0f);
}

} // namespace
} // namespace v1_test
