// The older playback device and player on the virtual sound card, whose monitor records what
// was played.
#include "testsupport/AllocationCounter.h"
#include "v1_DeviceTestSupport.h"
#include "v1_FixtureBundle.h"
#include "vesk_v1/v1_AudioPlayer.h"
#include "vesk_v1/v1_PlaybackDevice.h"

#include <mutex>
#include <thread>

namespace v1_test {
namespace {

using v1_vesk::AnalyzerProbe;
using v1_vesk::AudioFormat;
using v1_vesk::AudioPlayer;
using v1_vesk::PlaybackDevice;
using v1_vesk::PlaybackDeviceDescription;
using v1_vesk::SampleChunk;

// Sample rate, channel count and bytes per sample, in that order. makeDevice uses it for both the
// input and the output side unless a test passes something else.
constexpr AudioFormat kStereo48{48000, 2, 4};

// Adds a constant, or sets every sample to the count of its calls (a block a torn read would mix).
class AddEffect final : public v1_vesk::AudioEffect {
public:
    explicit AddEffect(float add) : m_add(add) {}
    bool process(SampleChunk& chunk) override {
        for (auto& channel : chunk)
            for (float& x : channel)
                x += m_add;
        return true;
    }
    std::string descriptiveName() const override { return "add"; }
    Int64 maxSampleChunkSize() const override { return 0; }

private:
    float m_add;
};
// Doubling does not commute with AddEffect, so the result shows which of the two ran first. The
// limit of 100 frames does not divide a 512 frame period: it leaves five chunks of 100 and one of
// 12.
class ScaleEffect final : public v1_vesk::AudioEffect {
public:
    bool process(SampleChunk& chunk) override {
        for (auto& channel : chunk)
            for (float& x : channel)
                x *= 2;
        return true;
    }
    std::string descriptiveName() const override { return "scale"; }
    Int64 maxSampleChunkSize() const override { return 100; }
};
// Each call overwrites whatever the chunk held with one number, so the samples of a block differ
// only if they come from different calls. A new instance starts again at 1.
class CountingEffect final : public v1_vesk::AudioEffect {
public:
    bool process(SampleChunk& chunk) override {
        const float value = static_cast<float>(++m_calls);
        for (auto& channel : chunk)
            std::fill(channel.begin(), channel.end(), value);
        return true;
    }
    std::string descriptiveName() const override { return "count"; }
    Int64 maxSampleChunkSize() const override { return 0; }

private:
    int m_calls = 0;
};

// Gives the tests a started device, a player and the recorded output. The virtual card moves on
// only when a test steps it, except in the free running test, so a test decides when renders
// happen and then waits for the refill they set off.
class OlderPlayback : public playback_test::VirtualCardTest {
protected:
    static std::shared_ptr<PlaybackDevice> makeDevice(AudioFormat input = kStereo48,
                                                      AudioFormat output = kStereo48) {
        auto device = std::make_shared<PlaybackDevice>();
        // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a value
        // and cannot stand in a function that returns one. A failed init marks the test and the
        // device is still handed back.
        EXPECT_TRUE(device->initWithPlaybackDeviceDescription(
            PlaybackDeviceDescription::playbackDevice(input, output, 0)));
        return device;
    }
    // A started device on a 48 kHz card and a player of `source` on it; the end report stops it.
    std::shared_ptr<AudioPlayer> makePlayer(const std::shared_ptr<MemorySource>& source) {
        m_device = makeDevice();
        EXPECT_TRUE(m_device->start());
        auto player = std::make_shared<AudioPlayer>();
        EXPECT_TRUE(player->initWithDeviceAndAudioSource(m_device, source));
        // The handler holds the player weakly: a shared pointer stored in the player's own
        // callback would keep the player alive for ever, and the tests that drop it with reset()
        // rely on being its last owner.
        player->OnPlaybackDidReachEnd([this, weak = std::weak_ptr<AudioPlayer>(player)] {
            ++m_ends;
            if (auto alive = weak.lock()) alive->stop();
        });
        return player;
    }
    // Channel 0 of what the monitor heard, from the first sound on.
    std::vector<float> heard() {
        // Leading silence is cut off because the number of silent periods before the first refill
        // is not fixed. If nothing sounded, firstSound gives the length of the recording and the
        // result is empty.
        auto samples = recorded(0);
        return {samples.begin() + static_cast<long>(firstSound(samples)), samples.end()};
    }
    // One render asks the player for frames; returns once its refill has put them in the ring.
    bool primeRing() {
        m_backend->step(512);
        // Both conditions matter: frames counted while a flush is still pending may be ones the
        // flush throws away, so only frames present after it are sure to be played by the next
        // step.
        return waitFor([&] { return m_device->framesInRing() > 0 && !m_device->ringFlushPending(); });
    }
    static void write(PlaybackDevice& device, float value, Int64 frames) {
        auto* list = v1_vesk::makeSymmetricBufferList(2, frames);
        // One fill covers both channels by running 2 * frames samples on from channel 0, which
        // relies on the list holding channel 1 directly behind it. The caller must leave room in
        // the ring, as a short write fails the expectation.
        std::fill_n(list->channels[0], 2 * frames, value);
        EXPECT_EQ(device.writeToRing(list, frames), frames);
        v1_vesk::freeSymmetricBufferList(list);
    }

    std::shared_ptr<PlaybackDevice> m_device;
    int m_ends = 0;
};

TEST_F(OlderPlayback, TheRingHoldsTenSecondsAndStartAsksForHalfOfIt) {
    installCard(44100);
    auto device = makeDevice({44100, 2, 4}, {44100, 2, 4});
    std::vector<Int64> asked;
    device->OnNeedsNewData([&](Int64 frames) { asked.push_back(frames); });
    ASSERT_TRUE(device->start()); // asks on this thread; the card renders only when stepped
    // 454656 frames last about 10.3 seconds at 44100 Hz, so the ring holds at least the ten
    // seconds promised. Half of it, 227328, is the one request expected from start().
    EXPECT_EQ(device->ringCapacity(), 454656);
    EXPECT_EQ(asked, std::vector<Int64>{227328});
}

TEST_F(OlderPlayback, TheOutputIsNeverAboveTheDeviceRateAndItsWidthIsOneToFourBytes) {
    installCard(48000);
    // The card runs at 48000 Hz, so a request for 96000 Hz is brought down to 48000 and init still
    // succeeds. A width of 5 bytes, in contrast, makes init fail.
    EXPECT_EQ(makeDevice(kStereo48, {96000, 2, 4})->deviceDescription().outputFormat.sampleRate, 48000);
    PlaybackDevice device;
    EXPECT_FALSE(device.initWithPlaybackDeviceDescription(
        PlaybackDeviceDescription::playbackDevice(kStereo48, {48000, 2, 5}, 0)));
}

TEST_F(OlderPlayback, TwoByteOutputPlaysWhatMetersAndProbesSeeInSteps) {
    installCard(48000);
    auto device = makeDevice(kStereo48, {48000, 2, 2});
    auto probe = std::make_shared<AnalyzerProbe>();
    device->setProbeChain({probe});
    ASSERT_TRUE(device->start());
    // No player is attached to serve the flush, so the test does it, and before the write: a flush
    // served afterwards could take the new frames with it.
    device->serveRingFlush();
    write(*device, 0.123456f, 512);
    record(512);
    m_backend->step(512);

    SampleChunk seen;
    probe->getData(seen);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].size(), 512u);
    // Two byte output has steps of 1/32768. 0.123456 * 32768 is 4045.4, which becomes 4045, so the
    // probe, the recording and the peak must all show the stepped value and not the one written.
    EXPECT_EQ(seen[0][0], 4045.0f / 32768.0f);
    EXPECT_EQ(recorded(0)[0], 4045.0f / 32768.0f);
    EXPECT_EQ(device->peakForChannel(1), 4045.0f / 32768.0f);
    // A constant x has the level sqrt(x^2 / 0.25) = 2x.
    EXPECT_NEAR(device->levelForChannel(0), 2 * 4045.0f / 32768.0f, 1e-5);
}

TEST_F(OlderPlayback, AnEmptyRingPlaysSilenceAsksForMoreAndTheFirstRenderReportsNothingPlayed) {
    installCard(48000);
    auto device = makeDevice();
    // The callbacks may run on another thread than the test, so both vectors are touched only
    // under this lock, also inside the wait below.
    std::mutex lock;
    std::vector<Int64> asked, played;
    device->OnNeedsNewData([&](Int64 n) {
        std::lock_guard guard(lock);
        asked.push_back(n);
    });
    device->OnDidPlayFrames([&](Int64 n) {
        std::lock_guard guard(lock);
        played.push_back(n);
    });
    ASSERT_TRUE(device->start());
    device->serveRingFlush();
    record(1024);
    m_backend->step(1024);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(lock);
        return played.size() == 2;
    }));
    std::lock_guard guard(lock);
    // 1024 frames are two periods of 512. The first entry is the request from start() for half the
    // ring, and each period then asks for the 512 frames it could not get.
    EXPECT_EQ(asked, (std::vector<Int64>{device->ringCapacity() / 2, 512, 512}));
    // The report trails by one render: the first has nothing before it and gives 0, the second
    // gives the 512 frames of the first. Silence counts as played.
    EXPECT_EQ(played, (std::vector<Int64>{0, 512}));
    EXPECT_EQ(firstSound(recorded(0)), 1024u);
    EXPECT_EQ(device->levelForChannel(0), 0.0f);
}

TEST_F(OlderPlayback, EffectsRunInChainOrderInTheirOwnChunkSizesAndNeverAllocate) {
    if (!testsupport::kCountsAllocations) GTEST_SKIP() << "the sanitizer owns malloc";
    installCard(48000);
    auto device = makeDevice();
    auto probe = std::make_shared<AnalyzerProbe>();
    device->setEffectChain({std::make_shared<AddEffect>(0.25f), std::make_shared<ScaleEffect>()});
    device->setProbeChain({probe});
    ASSERT_TRUE(device->start());
    device->serveRingFlush();
    // 4096 frames cover the 512 of the first step and the 2048 of the measured one, so the ring
    // does not run dry while allocations are counted.
    write(*device, 0.125f, 4096);
    m_backend->step(512); // takes the chain in
    {
        // The counter lives only for this block, so that neither the chain's first use before it
        // nor the probe's copy into a new chunk after it is counted.
        const testsupport::AllocationCounter counter;
        m_backend->step(2048);
        EXPECT_EQ(counter.allocations(), 0);
    }
    SampleChunk seen;
    probe->getData(seen);
    ASSERT_EQ(seen.size(), 2u);
    // (0.125 + 0.25) * 2 is 0.75, while the opposite order would give 0.5. Sample 511 lies in the
    // last chunk of 12 frames that ScaleEffect's limit of 100 leaves over, so a dropped remainder
    // would show here too.
    EXPECT_EQ(seen[1][511], (0.125f + 0.25f) * 2);
}

// Run under the thread sanitizer too: chains swap and probes are read while the card renders.
TEST_F(OlderPlayback, ProbesAreReadWholeWhileChainsSwapDuringPlayback) {
    installCard(48000);
    auto device = makeDevice();
    auto probe = std::make_shared<AnalyzerProbe>();
    ASSERT_TRUE(device->start());
    m_backend->startFreeRunning();
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (int i = 0; i < 200; ++i) {
            device->setEffectChain({std::make_shared<CountingEffect>()});
            // Odd passes attach the probe and even ones remove it, so the reader meets renders
            // with and without it. Each pass also brings in a new CountingEffect whose count
            // starts over.
            device->setProbeChain(i % 2 ? PlaybackDevice::ProbeChain{probe} : PlaybackDevice::ProbeChain{});
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // The last pass has an odd number, but the probe is attached once more before done is set,
        // so the reading loop can still reach its 20 blocks after the swapping ends.
        device->setProbeChain({probe});
        done = true;
    });
    int blocks = 0;
    SampleChunk seen;
    while (!done || blocks < 20) {
        probe->getData(seen);
        if (seen.empty()) continue;
        ++blocks;
        for (const auto& channel : seen)
            for (float x : channel)
                ASSERT_EQ(x, seen[0][0]) << "a block mixes two renders";
    }
    swapper.join();
    m_backend->stopFreeRunning();
}

TEST_F(OlderPlayback, APlayerPlaysEverySourceFrameThenReportsTheEndOnce) {
    installCard(48000);
    auto source = std::make_shared<MemorySource>(1000);
    auto player = makePlayer(source);
    player->play(0);
    ASSERT_TRUE(primeRing());
    record(48000);
    ASSERT_TRUE(stepUntil(*m_backend, [&] { return m_ends == 1; }));
    // Eight more periods give a second end report the chance to arrive before the count is checked
    // again.
    stepPeriods(*m_backend, 8);
    EXPECT_EQ(m_ends, 1);
    EXPECT_FALSE(player->isPlaying());

    const auto samples = heard();
    // 1000 frames end 488 frames into the second period. At least one more sample is required, so
    // that the silence check after the source's end has something to look at.
    ASSERT_GE(samples.size(), 1001u);
    for (Int64 i = 0; i < 1000; ++i)
        ASSERT_EQ(samples[static_cast<size_t>(i)], signal(i, 0)) << i;
    EXPECT_EQ(firstSound({samples.begin() + 1000, samples.end()}), samples.size() - 1000);
}

// The held refill began at frame 0: a seek back to 0 must neither keep what it read nor let its
// count move the position (which would skip that much of the sound).
TEST_F(OlderPlayback, ASeekDuringARefillResumesThereWithNoStaleFrame) {
    installCard(48000);
    for (const Int64 target : {Int64{30000}, Int64{0}}) {
        SCOPED_TRACE(target);
        auto source = std::make_shared<MemorySource>(40000);
        auto player = makePlayer(source);
        record(48000);
        // Must be set before play(), or the refill could finish reading before the seek. The wait
        // on `waiting` then proves that the refill is really stopped inside the source when the
        // position changes.
        source->hold = true;
        player->play(0);
        m_backend->step(512); // its request starts a refill, which the source holds
        ASSERT_TRUE(waitFor([&] { return source->waiting.load(); }));
        player->setPlaybackPositionInFrames(target);
        source->hold = false;
        ASSERT_TRUE(primeRing());
        ASSERT_TRUE(stepUntil(*m_backend, [&] { return heard().size() > 2000; }));

        const auto samples = heard();
        for (Int64 i = 0; i < 2000; ++i)
            ASSERT_EQ(samples[static_cast<size_t>(i)], signal(target + i, 0)) << i;
        EXPECT_GE(player->playbackPositionInFrames(), target);
        // The player goes before the device it plays on, and the monitor is dropped as well, so
        // that the second target starts with a new device and an empty recording.
        player.reset();
        m_device.reset();
        (void)m_monitor->stop();
        m_monitor.reset();
    }
}

TEST_F(OlderPlayback, ARangeRepeatsFromItsStart) {
    installCard(48000);
    auto source = std::make_shared<MemorySource>(8000);
    auto player = makePlayer(source);
    // The arguments are a start and an end, not a start and a length: frame 2000 itself must not
    // be heard.
    player->setPlaybackRange(1000, 2000);
    player->playRange(1000);
    ASSERT_TRUE(primeRing());
    record(480000);
    auto starts = [&] {
        const auto samples = heard();
        // The value of frame 1000 occurs once per pass, so counting it counts the passes begun.
        // Three starts mean that the range wrapped at least twice.
        return std::count(samples.begin(), samples.end(), signal(1000, 0));
    };
    ASSERT_TRUE(stepUntil(*m_backend, [&] { return starts() >= 3; }));
    EXPECT_EQ(m_ends, 0);
    for (float x : heard()) {
        if (x != 0.0f) {
            // The comparison relies on signal() rising with the frame number within the source, so
            // any frame from 2000 on would read at least this value. Zeros are skipped as silence.
            ASSERT_LT(x, signal(2000, 0)) << "played past the range";
        }
    }
}

TEST_F(OlderPlayback, ARingFullerThanItsCapacityLessTheRequestIsNotRefilled) {
    installCard(48000);
    auto source = std::make_shared<MemorySource>(1000);
    auto player = makePlayer(source);
    // A ring filled to its whole capacity has no room for the frames a render requests, so the
    // refill must end without one read from the source.
    write(*m_device, 0.5f, m_device->ringCapacity());
    player->play(0);
    m_backend->step(512); // a flush waits: nothing is read from the ring
    ASSERT_TRUE(waitFor([&] { return !m_device->ringFlushPending(); }));
    player.reset(); // waits for the refill
    EXPECT_EQ(source->reads.load(), 0);
}

TEST_F(OlderPlayback, AnEmptySourceDoesNotPlayAndAPositionPastTheEndIsClampedWhileStopped) {
    installCard(48000);
    auto empty = makePlayer(std::make_shared<MemorySource>(0));
    empty->play(0);
    EXPECT_FALSE(empty->isPlaying());

    auto player = makePlayer(std::make_shared<MemorySource>(1000));
    const std::string log = capturedLog([&] { player->setPlaybackPositionInFrames(5000); });
    EXPECT_NE(log.find("playback position out of bounds!"), std::string::npos) << log;
    // The length itself, one past the last frame, is the highest position allowed, so 5000 becomes
    // 1000.
    EXPECT_EQ(player->playbackPositionInFrames(), 1000);
}

} // namespace
} // namespace v1_test
