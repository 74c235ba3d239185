// Older documents on the private sound server: one plays a tone into the null sink, another
// records it from the sink's monitor; the device lists name both.
#include "platform/audio/AudioHardware.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "testsupport/ToneMeasure.h"
#include "v1_DeviceTestSupport.h"
#include "v1_FixtureBundle.h"
#include "vesk_v1/v1_Utils.h"
#include "vesk_v1/v1_WaveDocument.h"

#include <cmath>
#include <numbers>

namespace v1_test {
namespace {

using v1_vesk::WaveDocument;
namespace devices = v1_vesk::utils::audio;

// 44100 frames a second, two channels, four bytes per sample; the four matches the sizeof(float)
// that AudioClip expects.
constexpr v1_vesk::AudioFormat kStereo44{44100, 2, 4};

// Derives a sine's peak from its mean square, which is A * A / 2: for a peak of 0.5 the mean is
// 0.125, and sqrt(2 * 0.125) gives 0.5 again. This holds over whole periods, and samples must not
// be empty because the sum is divided by their count.
double amplitudeOf(const std::vector<float>& samples) {
    double sum = 0;
    for (float x : samples)
        sum += static_cast<double>(x) * x;
    return std::sqrt(2 * sum / static_cast<double>(samples.size()));
}

class OlderTransportOnServer : public BundleTest {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
        audio::setBackend(nullptr);
    }
};

TEST_F(OlderTransportOnServer, OneDocumentRecordsTheToneAnotherPlaysIntoTheNullSink) {
    auto player = WaveDocument::create();
    ASSERT_TRUE(player->v1_createAtPath(bundlePath("Tone.rix"), kStereo44, kStereo44));
    // Two seconds of one channel (88200 samples), not two interleaved channels; the same vector is
    // written to both channels below.
    std::vector<float> tone(2 * 44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] =
            0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 44100));
    for (v1_vesk::Int32 c = 0; c < 2; ++c)
        player->audioClip()->writeSamplesToChannel(c, tone.data(), 0,
                                                   static_cast<v1_vesk::Int64>(tone.size()));
    player->saveRevision("Tone");
    auto recorder = WaveDocument::create();
    ASSERT_TRUE(recorder->v1_createAtPath(bundlePath("Take.rix"), kStereo44, kStereo44));

    player->playRange(0, static_cast<v1_vesk::Int64>(tone.size()), 0);
    ASSERT_EQ(player->transportState(), v1_vesk::WaveDocumentTransport::State::Playing);
    recorder->recordAtSampleOffset(0);
    ASSERT_EQ(recorder->transportState(), v1_vesk::WaveDocumentTransport::State::Recording);
    // The tone reaches the monitor a moment after the stream into the idle sink starts.
    auto recorded = [&] {
        // Reads the whole of channel 0 afresh, so the result grows from call to call while the
        // recorder runs.
        std::vector<float> samples(static_cast<size_t>(recorder->audioClip()->lengthOfChannelInSamples(0)));
        recorder->audioClip()->readSamplesFromChannel(0, 0, static_cast<v1_vesk::Int64>(samples.size()),
                                                      samples.data());
        return samples;
    };
    // Index of the first sample at 0.1 or louder, which skips the silence before the tone; it
    // equals the size if nothing is loud yet.
    auto loudFrom = [](const std::vector<float>& samples) {
        size_t i = 0;
        while (i < samples.size() && std::fabs(samples[i]) < 0.1f)
            ++i;
        return i;
    };
    // Waits until more than 22050 samples follow the first loud one. While all is silent loudFrom
    // equals the size, so the condition stays false and the pumping goes on.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] {
        const auto samples = recorded();
        return samples.size() > loudFrom(samples) + 44100 / 2;
    }));
    recorder->stop();
    player->stop();

    const auto samples = recorded();
    // Skips 4410 samples after the onset and then takes 11025, which is 250 whole periods of the
    // tone. Together that is 15435, well inside the 22050 the wait above secured.
    const size_t from = loudFrom(samples) + 44100 / 10;
    ASSERT_GE(samples.size(), from + 44100 / 4);
    const std::vector<float> heard(samples.begin() + static_cast<long>(from),
                                   samples.begin() + static_cast<long>(from + 44100 / 4));
    EXPECT_EQ(testsupport::longestUnbrokenTone(heard, 1000, 44100).length, heard.size());
    // Within 1 dB of the played peak of 0.5, that is between about 0.446 and 0.561.
    EXPECT_NEAR(20 * std::log10(amplitudeOf(heard) / 0.5), 0, 1);
    EXPECT_EQ(recorder->activeDocumentRevision().label, "Recording");
}

TEST_F(OlderTransportOnServer, DeviceListsNameTheSinkAndItsMonitorWithStableIds) {
    const auto sink = devices::outputDeviceInfoForDeviceUID(morva::test::kNullSink);
    EXPECT_EQ(sink.uid, morva::test::kNullSink);
    // An unknown device is reported with id 0, as the end of this test shows, so a nonzero id
    // means the sink was really found. The next check takes that id back to the same uid.
    EXPECT_NE(sink.deviceID, 0u);
    EXPECT_EQ(devices::outputDeviceInfoForAudioDeviceID(sink.deviceID).uid, morva::test::kNullSink);
    const auto monitor = devices::inputDeviceInfoForDeviceUID(morva::test::kNullSink + ".monitor");
    EXPECT_NE(monitor.deviceID, 0u);
    // Looked up a second time, the monitor must keep its id.
    EXPECT_EQ(devices::inputDeviceInfoForDeviceUID(morva::test::kNullSink + ".monitor").deviceID,
              monitor.deviceID);
    bool listed = false;
    for (const auto& device : devices::enumerateInputDevices())
        listed = listed || device.uid == monitor.uid;
    EXPECT_TRUE(listed);

    // A failed lookup returns a filled-in placeholder, not an error, so callers have to tell it by
    // its id of 0.
    const auto unknown = devices::outputDeviceInfoForDeviceUID("no-such-device");
    EXPECT_EQ(unknown.name, "unknown");
    EXPECT_EQ(unknown.manufacturer, "unknown");
    EXPECT_EQ(unknown.deviceID, 0u);
}

} // namespace
} // namespace v1_test
