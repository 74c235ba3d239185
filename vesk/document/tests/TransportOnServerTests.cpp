// A document plays into the private sound server's null sink; its monitor hears the tone, and a
// second document records it from there.
#include "AudioDocumentFixture.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "platform/dispatch/Dispatch.h"
#include "testsupport/ToneMeasure.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/foundation/Config.h"

#include <cmath>
#include <mutex>

namespace vesk::test {
namespace {

double amplitudeOf(const std::vector<float>& samples) {
    double sum = 0;
    for (float x : samples)
        sum += static_cast<double>(x) * x;
    return std::sqrt(2 * sum / static_cast<double>(samples.size()));
}

// Index of the first sample above a tenth of full scale, or the size when none is.
size_t firstLoudSample(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > 0.1f) return i;
    return samples.size();
}

class TransportOnServer : public AudioDocumentTest {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
        AudioDocumentTest::SetUp();
        audio::setBackend(nullptr);
        devices::setDeviceFactory(std::make_shared<devices::HardwareDeviceFactory>());
    }
    void TearDown() override {
        devices::setDeviceFactory(nullptr);
        devices::g_outputDevice.reset();
        devices::g_inputDevice.reset();
        cfg::g_syscfg = cfg::SysConfig(); // the server's device ids mean nothing to later tests
        AudioDocumentTest::TearDown();
    }
};

} // namespace

TEST_F(TransportOnServer, ConfigurationMakesTheOutputDeviceWithoutOpeningAStream) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error));
    ASSERT_TRUE(devices::g_outputDevice);
    EXPECT_EQ(cfg::outputAudioDeviceID(),
              devices::outputDeviceInfoForDeviceUID(morva::test::kNullSink).deviceID);
    EXPECT_FALSE(devices::g_outputDevice->isRunning());
    EXPECT_EQ(morva::test::pactl("list short sink-inputs").value_or("?"), "");
}

TEST_F(TransportOnServer, ConfigurationMakesTheInputDeviceWithoutOpeningACaptureStream) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error));
    ASSERT_TRUE(devices::g_inputDevice);
    EXPECT_EQ(cfg::inputAudioDeviceID(),
              devices::inputDeviceInfoForDeviceUID(morva::test::kNullSink + ".monitor").deviceID);
    EXPECT_FALSE(devices::g_inputDevice->isRunning());
    EXPECT_EQ(morva::test::pactl("list short source-outputs").value_or("?"), "");
}

TEST_F(TransportOnServer, ADocumentPlaysAToneThatTheMonitorHears) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error));
    const auto revision = finishedRevision(sine(2, 4 * 44100, 1000, 44100, 0.5f));
    m_document->setTransport(nullptr);
    m_transport = nullptr;

    // The monitor of the null sink, at its own rate.
    const auto monitor = devices::inputDeviceInfoForDeviceUID(morva::test::kNullSink + ".monitor");
    std::mutex lock;
    std::vector<float> heard;
    heard.reserve(48000 * 8);
    std::unique_ptr<audio::Stream> capture;
    ASSERT_EQ(audio::currentBackend()->makeInputStream(
                  monitor.deviceID, 2,
                  [&](const float* const* channels, uint32_t frames) {
                      std::lock_guard guard(lock);
                      for (uint32_t i = 0; i < frames && heard.size() < heard.capacity(); ++i)
                          heard.push_back(channels[0][i]);
                  },
                  capture),
              audio::kNoErr);
    ASSERT_EQ(capture->start(), audio::kNoErr);
    const double rate = capture->format().sampleRate;

    m_document->setLooping(true);
    ASSERT_TRUE(m_document->playRange(revision, Range(0, 4 * 44100), 0));
    // A stream into an idle null sink takes a moment before audio arrives.
    auto loudFrom = [&] {
        std::lock_guard guard(lock);
        return firstLoudSample(heard);
    };
    auto enough = [&] {
        const size_t from = loudFrom();
        std::lock_guard guard(lock);
        return heard.size() > from + static_cast<size_t>(rate / 2);
    };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(enough, std::chrono::seconds(15)));
    (void)m_document->stop();
    (void)capture->stop();

    const size_t from = loudFrom() + static_cast<size_t>(rate / 10);
    const std::vector<float> tone(heard.begin() + static_cast<long>(from),
                                  heard.begin() + static_cast<long>(from + static_cast<size_t>(rate / 4)));
    EXPECT_NEAR(testsupport::zeroCrossingFrequency(tone, rate), 1000, 10);
    EXPECT_NEAR(20 * std::log10(amplitudeOf(tone) / 0.5), 0, 1);
}

TEST_F(TransportOnServer, ADocumentRecordsTheToneAnotherPlaysThroughTheMonitor) {
    pxo::Error error;
    ASSERT_TRUE(cfg::init(error)); // the default input is the null sink's monitor
    const auto tone = finishedRevision(sine(2, 4 * 44100, 1000, 44100, 0.5f));
    m_document->setTransport(nullptr);
    m_transport = nullptr;
    auto recorder = makeDocument("recorder", formats::k44Khz32BitStereo);
    recorder.document->setTransport(nullptr);
    auto take = recorder.document->beginEditingSession(0, "Recording", true, "test");
    ASSERT_TRUE(take);

    m_document->setLooping(true);
    ASSERT_TRUE(m_document->playRange(tone, Range(0, 4 * 44100), 0));
    ASSERT_TRUE(recorder.document->recordAtSampleOffset(take.value(), 0));
    EXPECT_EQ(recorder.document->transportState(), TransportState::Recording);
    // The tone reaches the monitor a moment after the stream into the idle sink starts.
    auto enough = [&] {
        const auto recorded = allSamples(*recorder.document, take.value());
        return !recorded.empty() && recorded[0].size() > firstLoudSample(recorded[0]) + 44100 / 2;
    };
    ASSERT_TRUE(dispatch::pumpMainQueueUntil(enough, std::chrono::seconds(15)));
    ASSERT_TRUE(recorder.document->stop());
    (void)m_document->stop();
    pump();

    const auto recorded = allSamples(*recorder.document, take.value());
    ASSERT_EQ(recorded.size(), 2u);
    const size_t from = firstLoudSample(recorded[0]) + 44100 / 10;
    ASSERT_GE(recorded[0].size(), from + 44100 / 4);
    for (const auto& channel : recorded) {
        const std::vector<float> heard(channel.begin() + static_cast<long>(from),
                                       channel.begin() + static_cast<long>(from + 44100 / 4));
        EXPECT_NEAR(testsupport::zeroCrossingFrequency(heard, 44100), 1000, 10);
        EXPECT_NEAR(20 * std::log10(amplitudeOf(heard) / 0.5), 0, 1);
    }
}

} // namespace vesk::test
