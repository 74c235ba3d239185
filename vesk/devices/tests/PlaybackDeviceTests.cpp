/*
 * Drives a playback device against a virtual sound card and checks what the card's monitor
 * records. A test installs a card, initialises and starts a device, writes samples to its ring as
 * the producer, then steps the backend, which renders before the step returns, so recordings can
 * be read at once. Notices to the callbacks arrive on the device's own queue instead, so tests
 * wait for them and guard what they collect. The order matters: initialisation drops callbacks set
 * earlier, and recording must begin before the steps it is to capture.
 */
#include "vesk/devices/PlaybackDevice.h"

#include "PlaybackTestSupport.h"
#include "testsupport/AllocationCounter.h"
#include "vesk/dsp/AudioEffect.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <numbers>
#include <thread>

using namespace playback_test;
using vesk::AudioFormat;
using vesk::Int32;
using vesk::Int64;
using vesk::PlaybackDevice;
using vesk::PlaybackDeviceDescription;
using vesk::SampleChunk;

namespace {

// Effects that change the length of the chunk they are given.
class EmptyingEffect : public vesk::effects::BuiltInEffect {
public:
    // Empties the samples but keeps the channel vectors, so the chunk comes back with its channel
    // count intact and a length of zero.
    bool process(SampleChunk& chunk) override {
        for (auto& channel : chunk)
            channel.clear();
        return true;
    }
    std::string descriptiveName() override { return "empties"; }
};
class GrowingEffect : public vesk::effects::BuiltInEffect {
public:
    // Overwrites what it was given with 0.25 and appends 100 samples of 9.0. The two values differ
    // so that a recording shows which part was used: any 9.0 heard would be the surplus that
    // should have been cut.
    bool process(SampleChunk& chunk) override {
        for (auto& channel : chunk) {
            for (float& x : channel)
                x = 0.25f;
            channel.resize(channel.size() + 100, 9.0f);
        }
        return true;
    }
    std::string descriptiveName() override { return "grows"; }
};
class ChunkCountingEffect : public vesk::effects::BuiltInEffect {
public:
    explicit ChunkCountingEffect(Int64 maxChunk) : m_max(maxChunk) {}
    // Notes the length of each chunk and leaves the samples alone. It reads channel 0, so it needs
    // a chunk with at least one channel.
    bool process(SampleChunk& chunk) override {
        lengths.push_back(static_cast<Int64>(chunk[0].size()));
        return true;
    }
    // The device cuts its block to this size: with 128, a block of 512 arrives as four chunks.
    // With 0 there is no limit and the 512 frames arrive in one.
    Int64 maxSampleChunkSize() override { return m_max; }
    std::string descriptiveName() override { return "counts"; }
    std::vector<Int64> lengths;

private:
    Int64 m_max;
};

// Rate, channels and bytes per sample: 44.1 kHz stereo with four bytes for each sample.
constexpr AudioFormat kClip{44100, 2, 4};

} // namespace

// The collecting callbacks capture the fixture and run on the device's queue while the test's
// thread reads the same vectors, which is why the lock lives here beside them.
class PlaybackDeviceTest : public VirtualCardTest {
protected:
    // A started device on the card with the test as its producer; notices are collected.
    std::shared_ptr<PlaybackDevice> startedDevice(AudioFormat output = kClip) {
        auto device = std::make_shared<PlaybackDevice>();
        EXPECT_TRUE(device->initWithPlaybackDeviceDescription(
            PlaybackDeviceDescription::playbackDevice(kClip, output, speakers())));
        // Set after initialisation, since a callback given before it is dropped, and before
        // start(), which already asks for data.
        device->OnNeedsNewData([this](Int64 n) {
            std::lock_guard lock(m_noticeLock);
            m_needed.push_back(n);
        });
        device->OnDidPlayFrames([this](Int64 n) {
            std::lock_guard lock(m_noticeLock);
            m_played.push_back(n);
        });
        EXPECT_TRUE(device->start());
        // With the test as producer, nobody else answers a ring flush. While one is waiting the
        // render takes nothing from the ring, so it is served here before the first write.
        device->serveRingFlush();
        return device;
    }
    // Both channels are taken to have left.size() frames, so right must be at least as long. The
    // casts are there because the list holds plain pointers; the device is only meant to read
    // through them. A short write fails the assertion, which leaves this helper but not the test
    // that called it.
    void write(PlaybackDevice& device, const std::vector<float>& left, const std::vector<float>& right) {
        vesk::SymmetricBufferList list;
        list.channelCount = 2;
        list.frames = static_cast<Int64>(left.size());
        list.channels[0] = const_cast<float*>(left.data());
        list.channels[1] = const_cast<float*>(right.data());
        ASSERT_EQ(device.writeToRing(&list, list.frames), list.frames);
    }
    // Counts the played notices, one for each render call, under the lock that the callbacks take.
    size_t noticeCount() {
        std::lock_guard lock(m_noticeLock);
        return m_played.size();
    }

    std::mutex m_noticeLock;
    std::vector<Int64> m_needed;
    std::vector<Int64> m_played;
};

TEST_F(PlaybackDeviceTest, RingHoldsALittleOverTenSecondsInWholeBlocks) {
    // The figures match 10.3 seconds rounded up to blocks of 512 frames. At 44100 Hz that is
    // 454230 frames, so 888 blocks or 454656; at 8000 Hz it is 82400, so 161 blocks or 82432.
    for (auto [rate, frames] : {std::pair{44100.0f, 454656}, {48000.0f, 494592}, {8000.0f, 82432}})
        EXPECT_EQ(PlaybackDevice::ringCapacityForRate(rate), frames) << rate;
}

TEST_F(PlaybackDeviceTest, InitialisationRefusesWhatCannotPlay) {
    installCard(44100);
    // 0 and 5 lie just outside the accepted widths of 1 to 4 bytes, and -1 covers a negative
    // width.
    for (Int32 width : {0, 5, -1}) {
        PlaybackDevice device;
        EXPECT_FALSE(device.initWithPlaybackDeviceDescription(
            PlaybackDeviceDescription::playbackDevice(kClip, AudioFormat{44100, 2, width}, speakers())));
        EXPECT_EQ(device.lastError().code, 333);
        EXPECT_EQ(device.lastError().description,
                  "m_deviceDescription.outputFormat.bytePerSample is outside [1..4]!");
        // A refused initialisation leaves the device unable to start, so a caller that overlooked
        // the first failure meets a second one here.
        EXPECT_FALSE(device.start());
    }
    // This time the bad channel count is in the input format, while the output format is a good
    // one.
    for (Int32 channels : {0, 17}) {
        PlaybackDevice device;
        EXPECT_FALSE(device.initWithPlaybackDeviceDescription(
            PlaybackDeviceDescription::playbackDevice(AudioFormat{44100, channels, 4}, kClip, speakers())));
    }
    PlaybackDevice absent;
    EXPECT_FALSE(absent.initWithPlaybackDeviceDescription(
        PlaybackDeviceDescription::playbackDevice(kClip, kClip, 4242)));
    EXPECT_EQ(absent.lastError().description, "Core Audio Error Code: " + std::to_string(audio::kNoDevice));
}

TEST_F(PlaybackDeviceTest, OutputRateIsLoweredToTheDevicesButNeverRaised) {
    installCard(44100);
    // The card runs at 44100, so a wish for 48000 comes down to 44100. On the 48000 card below, a
    // wish for 22050 stays as it is, even though the card could do more.
    PlaybackDevice lowered;
    ASSERT_TRUE(lowered.initWithPlaybackDeviceDescription(
        PlaybackDeviceDescription::playbackDevice(kClip, AudioFormat{48000, 2, 4}, speakers())));
    EXPECT_EQ(lowered.deviceDescription().outputFormat.sampleRate, 44100);

    installCard(48000);
    PlaybackDevice kept;
    ASSERT_TRUE(kept.initWithPlaybackDeviceDescription(
        PlaybackDeviceDescription::playbackDevice(kClip, AudioFormat{22050, 2, 4}, 0)));
    EXPECT_EQ(kept.deviceDescription().outputFormat.sampleRate, 22050);
}

TEST_F(PlaybackDeviceTest, CallbacksBeforeInitialisationAreDroppedAndMutesStartFalse) {
    installCard(44100);
    PlaybackDevice device;
    bool called = false;
    device.OnNeedsNewData([&](Int64) { called = true; });
    // Accepted without a device behind it, but initialisation sets the flags back: channel 3 is
    // among those read as not muted below.
    device.setChannelMuted(3, true); // the flags exist before initialisation
    ASSERT_TRUE(
        device.initWithPlaybackDeviceDescription(PlaybackDeviceDescription::playbackDevice(kClip, kClip, 0)));
    // start() asks for data, so a callback that had been kept would have something to report.
    ASSERT_TRUE(device.start());
    device.stop();
    EXPECT_FALSE(called);
    for (Int64 channel = 0; channel < 32; ++channel)
        EXPECT_FALSE(device.isChannelMuted(channel)) << channel;
    // Channel 40 has no flag. Setting it is ignored and reading it gives false, as does reading a
    // negative channel.
    device.setChannelMuted(40, true);
    EXPECT_FALSE(device.isChannelMuted(40));
    EXPECT_FALSE(device.isChannelMuted(-1));
    // The clip has two channels, so index 2 is past the last peak and reads as zero.
    EXPECT_EQ(device.peakForChannel(2), 0.0f);
}

TEST_F(PlaybackDeviceTest, RendersWhatTheRingHoldsThenSilenceAndReportsOneCallLate) {
    installCard(44100);
    record(2048);
    auto device = startedDevice();
    {
        std::lock_guard lock(m_noticeLock);
        m_needed.clear(); // start() asks for half a ring first
    }
    // Fewer frames than one step asks for, so the ring runs dry inside the first block, at frame
    // 100.
    write(*device, std::vector<float>(100, 0.5f), std::vector<float>(100, -0.25f));
    m_backend->step(512);
    m_backend->step(512);
    // The notices come from the device's queue, so they may still be on their way when the second
    // step returns.
    ASSERT_TRUE(waitUntil([&] { return noticeCount() == 2; }));
    EXPECT_EQ(m_needed, (std::vector<Int64>{512, 512}));
    // Each call reports the frames of the call before it: the first has none to report and gives
    // 0, the second gives 512. That is the whole block, silence included, not just the 100 frames
    // that came from the ring.
    EXPECT_EQ(m_played, (std::vector<Int64>{0, 512}));
    const auto left = recorded(0), right = recorded(1);
    ASSERT_EQ(left.size(), 1024u);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(left[99], 0.5f);
    EXPECT_EQ(right[99], -0.25f);
    EXPECT_EQ(left[100], 0.0f);
    EXPECT_EQ(left[1023], 0.0f);
    EXPECT_EQ(device->peakForChannel(0), 0.0f); // the second call held nothing
}

TEST_F(PlaybackDeviceTest, BitDepthReductionClampsAndSilencesNaN) {
    installCard(44100);
    record(512);
    auto device = startedDevice(AudioFormat{44100, 2, 2});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> in{0.50001f, -0.00002f, 2.0f, -2.0f, nan, 1.0f};
    // Two bytes give steps of 1/32768 and the fraction is dropped towards zero. 0.50001 is 16384.3
    // steps and becomes 16384, or 0.5; -0.00002 is -0.66 of a step and becomes 0, where rounding
    // to nearest would give -1. The top step is 32767, so both 2.0 and 1.0 end just below full
    // scale, while -2.0 can reach -1.0.
    const std::vector<float> expected{0.5f, 0.0f, 32767.0f / 32768, -1.0f, 0.0f, 32767.0f / 32768};
    write(*device, in, in);
    m_backend->step(512);
    const auto left = recorded(0);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(left[i], expected[i]) << i;
    // The input's 2.0 shows as a peak of 1.0, so the peak is clamped, yet it does not carry the
    // 32767/32768 that the recording holds.
    EXPECT_EQ(device->peakForChannel(0), 1.0f);
}

TEST_F(PlaybackDeviceTest, MutedChannelsAreSilencedAndPeaksFollowTheRest) {
    installCard(44100);
    record(512);
    auto device = startedDevice();
    device->setChannelMuted(1, true);
    write(*device, std::vector<float>(512, -0.75f), std::vector<float>(512, 0.5f));
    m_backend->step(512);
    EXPECT_EQ(recorded(1)[10], 0.0f);
    EXPECT_EQ(recorded(0)[10], -0.75f);
    // A peak is a magnitude, so samples of -0.75 read as 0.75. The muted channel reads 0 although
    // the ring held 0.5 for it.
    EXPECT_EQ(device->peakForChannel(0), 0.75f);
    EXPECT_EQ(device->peakForChannel(1), 0.0f);
}

TEST_F(PlaybackDeviceTest, AMutedChannelStaysSilentThroughAnEffectsTailAfterTheRing) {
    installCard(44100);
    record(3 * 512);
    auto device = startedDevice();
    // Because the effect writes 0.25 whatever it is given, muting ahead of the effects would not
    // be enough: the muted channel would come out at 0.25.
    device->setEffectChain({std::make_shared<GrowingEffect>()}); // sets every sample to 0.25
    device->setChannelMuted(1, true);
    write(*device, std::vector<float>(100, 0.5f), std::vector<float>(100, 0.5f));
    m_backend->step(512);       // 100 frames from the ring, then the effect's tail
    // Deliberately not followed by serveRingFlush(), so the flush is still waiting during the next
    // step. The three steps thus cover a ring that runs short, one held back by a flush and one
    // with nothing left.
    device->requestRingFlush(); // the next slice waits for the flush: nothing from the ring
    m_backend->step(512);
    m_backend->step(512); // the ring is empty
    const auto left = recorded(0), right = recorded(1);
    ASSERT_EQ(right.size(), 3u * 512);
    for (size_t i = 0; i < right.size(); ++i)
        ASSERT_EQ(right[i], 0.0f) << i;
    // Frame 300 lies past the 100 frames written, so hearing 0.25 there shows that the effects
    // also run over the part of the block the ring could not fill.
    EXPECT_EQ(left[300], 0.25f); // the other channel plays the tail
    EXPECT_EQ(device->peakForChannel(0), 0.25f);
    EXPECT_EQ(device->peakForChannel(1), 0.0f);
}

TEST_F(PlaybackDeviceTest, EffectsRunInTheirChunkSizeAndLengthChangesNeverStallTheRender) {
    installCard(44100);
    record(3 * 512);
    auto device = startedDevice();
    auto quarter = std::make_shared<ChunkCountingEffect>(128);
    auto any = std::make_shared<ChunkCountingEffect>(0);
    // Both effects see the same block in turn, which shows that the chunk size is applied to each
    // effect and not to the chain as a whole.
    device->setEffectChain({quarter, any});
    write(*device, std::vector<float>(512, 0.5f), std::vector<float>(512, 0.5f));
    m_backend->step(512);
    EXPECT_EQ(quarter->lengths, (std::vector<Int64>{128, 128, 128, 128}));
    EXPECT_EQ(any->lengths, (std::vector<Int64>{512}));

    // An emptied chunk leaves the samples as they were; a grown one is cut to what was handed over.
    device->setEffectChain({std::make_shared<EmptyingEffect>()});
    write(*device, std::vector<float>(512, 0.5f), std::vector<float>(512, 0.5f));
    m_backend->step(512);
    device->setEffectChain({std::make_shared<GrowingEffect>()});
    write(*device, std::vector<float>(512, 0.5f), std::vector<float>(512, 0.5f));
    m_backend->step(512);
    // The recording holds the three steps end to end: frames 0 to 511 from the counting effects,
    // 512 to 1023 from the emptying one and 1024 to 1535 from the growing one. The checks look at
    // both ends of the last two blocks.
    const auto left = recorded(0);
    ASSERT_EQ(left.size(), 3u * 512);
    EXPECT_EQ(left[512], 0.5f);
    EXPECT_EQ(left[1023], 0.5f);
    EXPECT_EQ(left[1024], 0.25f);
    EXPECT_EQ(left[1535], 0.25f);
}

TEST_F(PlaybackDeviceTest, ASecondInitialisationStartsAfresh) {
    installCard(44100);
    auto device = std::make_shared<PlaybackDevice>();
    // The same object is used again after this failure, so whatever the failed attempt set up must
    // be replaced, not added to.
    ASSERT_FALSE(device->initWithPlaybackDeviceDescription(
        PlaybackDeviceDescription::playbackDevice(kClip, kClip, 4242)));
    ASSERT_TRUE(device->initWithPlaybackDeviceDescription(
        PlaybackDeviceDescription::playbackDevice(kClip, kClip, 0)));
    EXPECT_EQ(device->ringCapacity(), 454656);
    EXPECT_EQ(device->peakForChannel(1), 0.0f);
    EXPECT_EQ(device->peakForChannel(2), 0.0f); // two channels of peaks, not four
    EXPECT_TRUE(device->start());
}

TEST_F(PlaybackDeviceTest, RenderingAllocatesNothingOnceStarted) {
    if (!testsupport::kCountsAllocations) GTEST_SKIP() << "the sanitizer owns malloc";
    installCard(48000);
    auto device = std::make_shared<PlaybackDevice>();
    // One channel at 44.1 kHz, reduced to two bytes, on a 48 kHz stereo card: together with the
    // gain effect this puts resampling, effects and bit depth reduction inside the measured
    // render.
    ASSERT_TRUE(device->initWithPlaybackDeviceDescription(PlaybackDeviceDescription::playbackDevice(
        AudioFormat{44100, 1, 4}, AudioFormat{44100, 1, 2}, speakers())));
    device->setEffectChain({std::make_shared<vesk::effects::Gain>()});
    ASSERT_TRUE(device->start());
    device->serveRingFlush();
    const auto tone = sine(1000, 44100, 44100);
    vesk::SymmetricBufferList list;
    list.channelCount = 1;
    list.frames = 44100;
    list.channels[0] = const_cast<float*>(tone.data());
    ASSERT_EQ(device->writeToRing(&list, 44100), 44100);
    m_backend->step(4096); // the resampler settles
    // Set before counting begins, so that only rendering at the new rate is measured and not the
    // call that changes it.
    ASSERT_TRUE(device->setPlaybackRate(1.5f));
    const testsupport::AllocationCounter counter;
    // 20000 card frames at rate 1.5 use about 27560 ring frames, after some 3760 in the settling
    // step. The 44100 written cover both, so the count is taken with audio flowing and not on an
    // empty ring.
    m_backend->step(20000);
    EXPECT_EQ(counter.allocations(), 0);
}

TEST_F(PlaybackDeviceTest, VolumeAndRateTakeTheirRangesOnly) {
    installCard(44100);
    auto device = startedDevice();
    for (float gain : {0.0f, 0.5f, 4.0f})
        EXPECT_TRUE(device->setMixerOutputGain(gain)) << gain;
    for (float gain :
         {-0.1f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // NaN has its own case because it compares false with everything: a check that only asks
        // whether a value is below or above the limits would let it through.
        EXPECT_FALSE(device->setMixerOutputGain(gain)) << gain;
        // A refused value changes nothing, so the last accepted gain, 4.0, is still in force.
        EXPECT_EQ(device->mixerOutputGain(), 4.0f);
        EXPECT_FALSE(device->lastError().description.empty());
    }
    // Both ends of the range are accepted; the values refused below, 0.09 and 2.01, lie just
    // outside them.
    for (float rate : {0.1f, 1.0f, 2.0f})
        EXPECT_TRUE(device->setPlaybackRate(rate)) << rate;
    for (float rate : {0.09f, 2.01f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(device->setPlaybackRate(rate)) << rate;
    EXPECT_EQ(device->playbackRate(), 2.0f);
}

// A 1 kHz sine at 44.1 kHz on a 48 kHz stereo card: frequency and level kept, volume in dB,
// and the rate speeding time and pitch.
struct ToneCase {
    Int32 channels;
    float volume;
    float rate;
    // The frequency expected on the card, not that of the source: the 1000 Hz tone played at twice
    // the rate is heard at 2000 Hz.
    double frequency;
    // The expected peak value, not a root mean square. The source has 0.5, so a volume of 0.5
    // gives 0.25.
    double amplitude;
};

class PlaybackToneTest : public PlaybackDeviceTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(PlaybackToneTest, KeepsFrequencyAndLevel) {
    const ToneCase tone = GetParam();
    // The card's 48000 differs from the clip's 44100, so every case goes through rate conversion.
    installCard(48000);
    record(48000);
    const AudioFormat clip{44100, tone.channels, 4};
    auto device = std::make_shared<PlaybackDevice>();
    ASSERT_TRUE(
        device->initWithPlaybackDeviceDescription(PlaybackDeviceDescription::playbackDevice(clip, clip, 0)));
    ASSERT_TRUE(device->setMixerOutputGain(tone.volume));
    ASSERT_TRUE(device->setPlaybackRate(tone.rate));
    ASSERT_TRUE(device->start());
    device->serveRingFlush();
    const auto samples = sine(1000, 44100, 44100);
    vesk::SymmetricBufferList list;
    list.channelCount = tone.channels;
    list.frames = 44100;
    // All channels point at the same samples, so one expected tone serves each of them.
    for (Int32 c = 0; c < tone.channels; ++c)
        list.channels[c] = const_cast<float*>(samples.data());
    ASSERT_EQ(device->writeToRing(&list, 44100), 44100);
    // 12000 card frames are a quarter of a second, which takes 11025 clip frames at rate 1 and
    // 22050 at rate 2. The 2048 allowed below leaves room for frames the device has taken from the
    // ring but not yet played.
    m_backend->step(12000);
    // Twice the rate plays the same audio in half the time.
    EXPECT_NEAR(static_cast<double>(44100 - device->framesInRing()), 12000 * 44100.0 / 48000 * tone.rate,
                2048);
    // Both card outputs are measured for the one-channel clip as well, so a mono clip has to reach
    // left and right at full level.
    for (uint32_t c = 0; c < 2; ++c) {
        // Skips the first 2000 frames, where the converter is still settling and the level is not
        // yet steady.
        const auto steady = slice(recorded(c), 2000, 8000);
        EXPECT_NEAR(testsupport::zeroCrossingFrequency(steady, 48000), tone.frequency, tone.frequency * 0.01)
            << c;
        // 0.1 dB is a difference of about 1.2 percent in amplitude.
        EXPECT_NEAR(20 * std::log10(measuredAmplitude(steady) / tone.amplitude), 0.0, 0.1) << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, PlaybackToneTest,
                         ::testing::Values(ToneCase{1, 1.0f, 1.0f, 1000, 0.5},
                                           ToneCase{2, 1.0f, 1.0f, 1000, 0.5},
                                           ToneCase{2, 0.5f, 1.0f, 1000, 0.25},
                                           ToneCase{2, 1.0f, 2.0f, 2000, 0.5}));

namespace {

// The energy above 6 kHz of a Hann-windowed stretch, in dB relative to a full-scale sine.
double levelAbove6kHz(const std::vector<float>& samples, double rate) {
    const size_t n = samples.size();
    double energy = 0;
    // Starts at the bin holding 6 kHz and stops below half the sample rate. With 2048 samples at
    // 44100 Hz the first bin is 278, at about 5986 Hz. Each bin is summed directly over all
    // samples, so the cost grows with the square of the length; keep the stretch short.
    for (size_t bin = static_cast<size_t>(6000.0 * static_cast<double>(n) / rate); bin < n / 2; ++bin) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            // Without the window a tone between two bins would spread across the whole spectrum
            // and hide a click. The 700 Hz tone measured below falls at bin 32.5 of 2048, which is
            // the worst place for that.
            const double window =
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
            const double angle = 2 * std::numbers::pi * static_cast<double>(bin * i) / static_cast<double>(n);
            re += samples[i] * window * std::cos(angle);
            im -= samples[i] * window * std::sin(angle);
        }
        energy += re * re + im * im;
    }
    // A full-scale sine puts (n/4)^2 into its bin through the window.
    const double fullScale = (static_cast<double>(n) / 4) * (static_cast<double>(n) / 4);
    // The logarithm of zero is minus infinity, so complete silence is given a very low finite
    // level instead.
    return energy > 0 ? 10 * std::log10(energy / fullScale) : -300;
}

} // namespace

TEST_F(PlaybackDeviceTest, VolumeAndRateChangesWhilePlayingDoNotClick) {
    struct Case {
        const char* name;
        float volume;
        float rate;
    };
    for (const Case& c : {Case{"volume 1 to 0.5", 0.5f, 1.0f}, Case{"rate 1 to 0.5", 1.0f, 0.5f}}) {
        installCard(44100);
        record(4 * 8192);
        auto device = startedDevice();
        const auto tone = sine(700, 44100, 44100);
        write(*device, tone, tone);
        m_backend->step(8192);
        // Both setters are called in both cases, but one of them sets the 1.0 already in force, so
        // each case tests a single change.
        ASSERT_TRUE(device->setMixerOutputGain(c.volume));
        ASSERT_TRUE(device->setPlaybackRate(c.rate));
        m_backend->step(8192);
        // The change takes place at frame 8192, and the 2048 frames cut out here start at 7168,
        // which puts it in the middle where the window weighs most.
        const auto around = slice(recorded(0), 8192 - 1024, 2048);
        EXPECT_LT(levelAbove6kHz(around, 44100), -60) << c.name;
        // The same measurement well before the change. It shows that the tone and the method
        // themselves stay under -90 dB, so a level near -60 above must come from the change.
        EXPECT_LT(levelAbove6kHz(slice(recorded(0), 2048, 2048), 44100), -90) << c.name << ": steady";
    }
}

TEST_F(PlaybackDeviceTest, ALostStreamIsReportedOnceOnTheDeviceQueue) {
    installCard(44100);
    auto device = startedDevice();
    std::atomic<int> losses{0};
    std::string reason;
    device->OnStreamLost([&](const pxo::Error& error) {
        // Written before the counter goes up, so that once the test has seen the count reach 1 the
        // text is complete and can be read from the other thread.
        reason = error.description;
        ++losses;
    });
    m_backend->step(1024);
    m_backend->loseRunningStreams("speakers", audio::kNoServer);
    m_backend->step(1024); // a lost stream renders nothing more
    ASSERT_TRUE(waitUntil([&] { return losses.load() == 1; }));
    EXPECT_EQ(reason, "Playback stopped: the audio output was lost. The sound server cannot be reached.");
    EXPECT_EQ(device->lastError().code, PlaybackDevice::kStreamLostError);
    EXPECT_EQ(device->lastError().cause, pxo::Cause::OtherProcess); // told in words, not as a fault
    // Taken after the loss, to show that further steps bring no more played notices.
    const size_t notices = noticeCount();
    m_backend->step(1024);
    EXPECT_EQ(noticeCount(), notices);
    device->stop(); // a lost stream still stops
    EXPECT_FALSE(device->isRunning());
}

TEST_F(PlaybackDeviceTest, ALaggingDeviceQueueIsReportedAsAnErrorNotABlockedRender) {
    installCard(44100);
    auto device = std::make_shared<PlaybackDevice>();
    ASSERT_TRUE(device->initWithPlaybackDeviceDescription(
        PlaybackDeviceDescription::playbackDevice(kClip, kClip, 0)));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Blocks the device's queue at its first played notice. The callback holds its own copy of the
    // shared future, so it does not depend on the test's variable.
    device->OnDidPlayFrames([released](Int64) { released.wait(); });
    ASSERT_TRUE(device->start());
    // If the render waited for the queue, this step would never return. Instead the notices pile
    // up until they no longer fit, and that is recorded as an error.
    m_backend->step(2000 * 512); // the render goes on while the queue is stuck
    EXPECT_EQ(device->lastError().code, PlaybackDevice::kRenderError);
    // Lets the blocked callback return so that the queue can run empty before the device goes. The
    // check above is an EXPECT, so a failure there still reaches this line.
    release.set_value();
}
