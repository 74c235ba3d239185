/*
 * Drives a recording device from a virtual microphone and checks what ends up in its rings. Each
 * step of the backend feeds captured frames to the device, which converts them in whole blocks to
 * the wanted rate and announces them; stop() converts what is left, so results are complete once
 * it returns. The microphone's signal can be computed for any frame and channel, so a test can
 * tell exactly which frames were kept. The last test covers handing devices over to be stopped and
 * freed on another thread.
 */
#include "vesk/devices/RecordingDevice.h"

#include "vesk/conversion/AudioFormatConverter.h"
#include "vesk/devices/DeviceRelease.h"
#include "vesk/devices/tests/RecordingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

using namespace vesk;
using recording_test::signalValue;
using recording_test::VirtualInputTest;

namespace {

constexpr AudioFormat kStereo44{44100.0f, 2, 4};
constexpr AudioFormat kStereo48{48000.0f, 2, 4};

class RecordingDeviceTest : public VirtualInputTest {};

// What the converter makes of the signal's first `frames` frames at `from` in one stream.
std::vector<float> reference(double from, double to, int64_t frames, uint32_t channel) {
    // Converts the channel alone and in one go, with none of the device's blocks, so that a fault
    // at a block boundary shows up as a difference from this result.
    AudioFormatConverter converter;
    converter.setInputFormat(AudioFormat{static_cast<Float32>(from), 1, 4});
    converter.setOutputFormat(AudioFormat{static_cast<Float32>(to), 1, 4});
    SampleChunk input(1), output;
    for (int64_t i = 0; i < frames; ++i)
        input[0].push_back(signalValue(static_cast<uint64_t>(i), channel));
    converter.convert(input, output);
    // Adds the frames the converter still holds back; without it the reference would be shorter
    // than what the device delivers after stop().
    converter.flush(output);
    return output.empty() ? std::vector<float>{} : output[0];
}

} // namespace

TEST_F(RecordingDeviceTest, RingsAndConversionBuffersFollowBothRates) {
    struct Case {
        double deviceRate;
        AudioFormat wanted;
        // The rings hold 15 seconds at their own rate: 48000 * 15 = 720000 and 44100 * 15 =
        // 661500. The conversion input fits whole blocks of 512 that cover one block of output:
        // 512 frames at 44100 need 557.3 at 48000, so 1024, while 512 at 48000 need 470.4 at
        // 44100, so 512.
        Int64 raw, converted, conversionInput;
    };
    for (const Case& c :
         {Case{48000, kStereo44, 720000, 661500, 1024}, Case{44100, kStereo48, 661500, 720000, 512}}) {
        installMicrophone(c.deviceRate);
        auto device = deviceFor(c.wanted, mic());
        EXPECT_EQ(device->streamRate(), c.deviceRate);
        EXPECT_EQ(device->channelCount(), 2);
        EXPECT_EQ(device->rawRingCapacity(), c.raw);
        EXPECT_EQ(device->convertedRingCapacity(), c.converted);
        EXPECT_EQ(device->conversionInputFrames(), c.conversionInput);
        EXPECT_FALSE(device->isRunning());
    }
}

TEST_F(RecordingDeviceTest, BeforeInitialisationStartAndStopFailWith23AndCallbacksAreIgnored) {
    installMicrophone(48000);
    RecordingDevice device;
    bool called = false;
    device.OnNewDataReady([&](Int32) { called = true; });
    EXPECT_FALSE(device.start());
    EXPECT_EQ(device.lastError().code, 23);
    EXPECT_EQ(device.lastError().description, "RecordingDevice is not valid!");
    EXPECT_FALSE(device.stop());
    EXPECT_EQ(device.lastError().code, 23);

    ASSERT_TRUE(device.initWithRecordingDeviceDescription(
        RecordingDeviceDescription::recordingDevice(kStereo48, mic())));
    ASSERT_TRUE(device.start());
    // Two whole blocks, enough to be announced while running, so a callback that had been kept
    // would have been called.
    m_backend->step(1024);
    ASSERT_TRUE(device.stop());
    EXPECT_FALSE(called); // the callback given before initialisation was not kept
}

TEST_F(RecordingDeviceTest, AnnouncesFramesPerChannelOnlyForWholeBlocksUntilStop) {
    installMicrophone(48000);
    // A period that does not divide the block of 512, so blocks have to be put together from
    // several periods.
    m_backend->setPeriodFrames(100);
    auto device = deviceFor(kStereo48, mic());
    std::mutex lock;
    std::vector<Int32> announced;
    device->OnNewDataReady([&](Int32 frames) {
        std::lock_guard guard(lock);
        announced.push_back(frames);
    });
    ASSERT_TRUE(device->start());
    m_backend->step(500); // under one block: nothing converted while running
    EXPECT_EQ(device->convertedRing(0).availableElements(), 0);
    // Brings the total to 600, past one block. The 88 frames beyond it are converted by stop(), so
    // the sum below is right only if both parts are announced.
    m_backend->step(100);
    ASSERT_TRUE(device->stop());
    Int64 total = 0;
    // Read without the lock, because no announcement comes after stop() has returned.
    for (Int32 frames : announced)
        total += frames;
    EXPECT_EQ(total, 600); // per channel, not summed over the two channels
    EXPECT_EQ(device->convertedRing(0).availableElements(), 600);
    EXPECT_EQ(device->convertedRing(1).availableElements(), 600);
}

TEST_F(RecordingDeviceTest, NothingIsLostAtStopWhereverTheCaptureEnds) {
    // Mid-block, right after a block, and a block and a period into the next.
    for (const double rate : {48000.0, 44100.0}) {
        for (const uint64_t frames : {uint64_t(700), uint64_t(1024), uint64_t(1536 + 37)}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, " << frames << " frames");
            installMicrophone(rate);
            // 700 frames are ten periods of 70. The other lengths use 512, so 1573 frames end in a
            // short period of 37.
            m_backend->setPeriodFrames(frames == 700 ? 70 : 512);
            auto device = deviceFor(kStereo44, mic());
            ASSERT_TRUE(device->start());
            m_backend->step(frames);
            ASSERT_TRUE(device->stop());
            for (uint32_t c = 0; c < 2; ++c) {
                const std::vector<float> got = drain(*device, static_cast<int32_t>(c));
                const std::vector<float> expected = reference(rate, 44100, static_cast<int64_t>(frames), c);
                // The length follows the ratio of the rates, rounded to the nearest frame: 700
                // frames at 48000 become 643.1, so 643, and 1024 become 940.8, so 941. At equal
                // rates it is the number of frames captured.
                ASSERT_EQ(got.size(), static_cast<size_t>(std::llround(frames * 44100.0 / rate)));
                ASSERT_EQ(got.size(), expected.size());
                for (size_t i = 0; i < got.size(); ++i) {
                    if (rate == 44100)
                        ASSERT_EQ(got[i], signalValue(i, c)) << i; // equal rates: bit-exact
                    else
                        ASSERT_NEAR(got[i], expected[i], 1e-3) << i;
                }
            }
        }
    }
}

// Standing by, the input captures nothing however long it waits; start() keeps from the frame that
// reached the input at the press; a standby stopped without a press leaves nothing.
TEST_F(RecordingDeviceTest, AStandingByInputCapturesNothingUntilThePress) {
    installMicrophone(48000);
    m_backend->setPeriodFrames(100);
    // The pressed pass has to come first. The backend and its clock are shared by both passes, and
    // the expected values count from a clock at zero; the second pass records nothing, so its
    // position does not matter.
    for (const bool pressed : {true, false}) {
        SCOPED_TRACE(pressed ? "pressed" : "never pressed");
        auto device = deviceFor(kStereo48, mic());
        std::atomic<Int64> announced{0};
        device->OnNewDataReady([&](Int32 frames) { announced += frames; });
        ASSERT_TRUE(device->startStandby());
        EXPECT_TRUE(device->isStandingBy());
        EXPECT_FALSE(device->isRunning());
        m_backend->step(2 * 48000 + 1300);
        // The index of the first frame to be kept, 97300. Any sample from the standby time would
        // shift the comparison below and fail at the first frame.
        const uint64_t press = 2 * 48000 + 1300;
        if (pressed) {
            ASSERT_TRUE(device->start());
            EXPECT_FALSE(device->isStandingBy());
            m_backend->step(700);
        }
        // Stopping succeeds without a press too, since standing by already holds the input open.
        ASSERT_TRUE(device->stop());
        EXPECT_FALSE(device->isStandingBy());
        EXPECT_EQ(announced.load(), pressed ? 700 : 0);
        for (int32_t c = 0; c < 2; ++c) {
            const std::vector<float> got = drain(*device, c);
            ASSERT_EQ(got.size(), pressed ? 700u : 0u);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], signalValue(press + i, static_cast<uint32_t>(c))) << i;
        }
    }
}

TEST_F(RecordingDeviceTest, PeaksAreTheLatestBlocksLargestMagnitudeIgnoringNaN) {
    auto device = audio::VirtualBackend::simpleDevice("mic", 2, 0, 44100);
    device.inputSignal = [](float* const* data, uint32_t count, uint32_t frames, uint64_t) {
        for (uint32_t i = 0; i < frames; ++i) {
            // NaN falls on every seventh sample, the very first included, so a search for the
            // maximum that starts from the first sample would be caught out. The rest is negative,
            // which shows that the peak is a magnitude.
            data[0][i] = i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : -0.25f;
            if (count > 1) data[1][i] = std::numeric_limits<float>::quiet_NaN();
        }
    };
    m_backend = std::make_shared<audio::VirtualBackend>();
    m_backend->setDevices({device});
    audio::setBackend(m_backend);
    auto recording = deviceFor(kStereo44, mic());
    // Peaks read zero before anything has been captured.
    EXPECT_EQ(recording->peakForChannel(0), 0.0f);
    ASSERT_TRUE(recording->start());
    m_backend->step(1024);
    ASSERT_TRUE(recording->stop());
    EXPECT_EQ(recording->peakForChannel(0), 0.25f);
    EXPECT_EQ(recording->peakForChannel(1), 0.0f); // all NaN
    EXPECT_EQ(recording->peakForChannel(2), 0.0f);
}

TEST_F(RecordingDeviceTest, IdZeroRecordsTheDefaultInput) {
    m_backend = std::make_shared<audio::VirtualBackend>();
    auto silent = audio::VirtualBackend::simpleDevice("quiet", 2, 0, 44100);
    m_backend->setDevices({silent, recording_test::microphone("mic", 44100)});
    // The silent device is listed first and the default is named explicitly, so id 0 must follow
    // the default and not simply take the first input.
    m_backend->setDefaultDevice(audio::Direction::Input, "mic");
    audio::setBackend(m_backend);
    uint64_t clock = 0; // every device's clock runs on each step
    for (const devices::AudioDeviceID id : {devices::AudioDeviceID(0), mic()}) {
        auto device = deviceFor(kStereo44, id);
        ASSERT_TRUE(device->start());
        m_backend->step(512);
        ASSERT_TRUE(device->stop());
        const auto got = drain(*device, 0);
        ASSERT_EQ(got.size(), 512u);
        // The clock is not reset between passes, so the first pass expects the signal's frame 100
        // and the second its frame 612.
        EXPECT_EQ(got[100], signalValue(clock + 100, 0));
        clock += 512;
    }
    auto quiet = deviceFor(kStereo44, devices::inputDeviceInfoForDeviceUID("quiet").deviceID);
    ASSERT_TRUE(quiet->start());
    m_backend->step(512);
    ASSERT_TRUE(quiet->stop());
    // Silence here shows that an explicit id is respected: had the default been used instead, the
    // microphone's signal would appear.
    EXPECT_EQ(drain(*quiet, 0)[100], 0.0f);
}

TEST_F(RecordingDeviceTest, ASecondInitialisationStartsAfresh) {
    installMicrophone(44100);
    auto device = std::make_shared<RecordingDevice>();
    EXPECT_FALSE(device->initWithRecordingDeviceDescription(
        RecordingDeviceDescription::recordingDevice(kStereo44, 4242)));
    // The backend's own code for a missing device is passed on unchanged.
    EXPECT_EQ(device->lastError().code, audio::kNoDevice);
    EXPECT_FALSE(device->start());

    ASSERT_TRUE(device->initWithRecordingDeviceDescription(
        RecordingDeviceDescription::recordingDevice(kStereo44, 0)));
    ASSERT_TRUE(device->start());
    // Puts frames into the rings first, so that finding them empty after the next initialisation
    // means something.
    m_backend->step(1024);
    // Re-initialised while running: the stream goes, the rings are new and empty.
    ASSERT_TRUE(device->initWithRecordingDeviceDescription(
        RecordingDeviceDescription::recordingDevice(kStereo44, 0)));
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(device->convertedRing(0).availableElements(), 0);
    EXPECT_EQ(device->channelCount(), 2);
    ASSERT_TRUE(device->start());
    m_backend->step(512);
    ASSERT_TRUE(device->stop());
    // Just the 512 frames of the second run; 1536 would mean that the first run's 1024 had been
    // carried over.
    EXPECT_EQ(device->convertedRing(1).availableElements(), 512);
}

// An input let go is stopped and freed on the release queue, not on the caller's thread; one still
// held elsewhere is only stopped. The wait for releases returns once both are done.
TEST_F(RecordingDeviceTest, AnInputLetGoIsStoppedAndFreedOnTheReleaseQueue) {
    installMicrophone(48000);
    std::atomic<std::thread::id> freedOn{};
    // The deleter runs on whichever thread drops the last reference, so it can record where the
    // device was freed.
    std::shared_ptr<RecordingDevice> released(new RecordingDevice, [&](RecordingDevice* device) {
        freedOn = std::this_thread::get_id();
        delete device;
    });
    ASSERT_TRUE(released->initWithRecordingDeviceDescription(
        RecordingDeviceDescription::recordingDevice(kStereo48, mic())));
    auto kept = deviceFor(kStereo48, mic());
    ASSERT_TRUE(released->startStandby());
    ASSERT_TRUE(kept->startStandby());

    // Moved, so the test gives up its only reference. The next device is passed as a copy, and the
    // test's own reference keeps it alive to be examined afterwards.
    devices::stopAndReleaseElsewhere(std::move(released));
    devices::stopAndReleaseElsewhere(kept);
    // Needed before the checks, which read what the release queue has done, and before freedOn
    // goes out of scope, since the deleter writes to it by reference.
    devices::waitForDeviceReleases();
    // A default thread id stands for no thread, so this fails if the deleter has not run at all;
    // the next check rules out the test's own thread.
    EXPECT_NE(freedOn.load(), std::thread::id{});
    EXPECT_NE(freedOn.load(), std::this_thread::get_id());
    EXPECT_FALSE(kept->isStandingBy());
}
