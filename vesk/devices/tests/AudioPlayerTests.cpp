#include "vesk/devices/AudioPlayer.h"

#include "PlaybackTestSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

using namespace playback_test;
using vesk::AudioClip;
using vesk::AudioFormat;
using vesk::AudioPlayer;
using vesk::Int64;
using vesk::PlaybackDevice;
using vesk::PlaybackDeviceDescription;
using vesk::Range;

namespace {

constexpr AudioFormat kStereo = vesk::formats::k44Khz32BitStereo;

// Frame i holds (i + 1) / 2^21 on the left and its negative on the right: exact in float, so
// every played sample names the frame it came from.
float frameValue(Int64 frame) {
    return static_cast<float>(frame + 1) / static_cast<float>(1 << 21);
}
Int64 frameOf(float value) {
    return static_cast<Int64>(std::lround(value * static_cast<float>(1 << 21))) - 1;
}

} // namespace

class AudioPlayerTest : public VirtualCardTest {
protected:
    void SetUp() override {
        m_dir = vesk::utils::fs::tempFilePathWithFileExtension("playertest");
        ASSERT_TRUE(vesk::utils::fs::createDir(m_dir));
        installCard(44100);
    }
    void TearDown() override {
        // Reports still on their way must not reach this test's handlers once it has ended.
        if (m_player) {
            m_player->OnPlaybackDidReachEnd(nullptr);
            m_player->OnPlaybackPositionDidChange(nullptr);
        }
        m_player.reset();
        m_device.reset();
        VirtualCardTest::TearDown();
        vesk::utils::fs::deleteItemAtPath(m_dir);
    }
    std::shared_ptr<AudioClip> clipOf(Int64 frames, AudioFormat format = kStereo) {
        auto clip = std::make_shared<AudioClip>();
        EXPECT_TRUE(clip->createAtPath(m_dir.pathByAppendingPathComponent("clip"), format));
        vesk::SampleChunk chunk(static_cast<size_t>(format.channelCount));
        for (Int64 i = 0; i < frames; ++i)
            for (size_t c = 0; c < chunk.size(); ++c)
                chunk[c].push_back(c == 0 ? frameValue(i) : -frameValue(i));
        if (frames > 0) {
            EXPECT_TRUE(clip->writeSamples(0, 0, chunk));
        }
        return clip;
    }
    // A started device with a player on the clip, as the document builds them.
    void makePlayer(const std::shared_ptr<AudioClip>& clip) {
        m_device = std::make_shared<PlaybackDevice>();
        ASSERT_TRUE(m_device->initWithPlaybackDeviceDescription(PlaybackDeviceDescription::playbackDevice(
            clip->audioFormat(0), clip->audioFormat(0), speakers())));
        ASSERT_TRUE(m_device->start());
        m_player = std::make_shared<AudioPlayer>();
        pxo::Error error;
        ASSERT_TRUE(m_player->initWithDeviceAndAudioSource(m_device, clip, 0, error));
    }
    // One render call of silence while the refill it asks for serves the flush and puts at least
    // `frames` frames into the ring.
    void primeRing(Int64 frames) {
        m_backend->step(512);
        ASSERT_TRUE(
            waitUntil([&] { return !m_device->ringFlushPending() && m_device->framesInRing() >= frames; }));
    }

    vesk::Path m_dir;
    std::shared_ptr<PlaybackDevice> m_device;
    std::shared_ptr<AudioPlayer> m_player;
};

TEST_F(AudioPlayerTest, InitialisationNeedsTheDevicesFormat) {
    auto clip = clipOf(10);
    struct Case {
        AudioFormat device;
        const char* error;
    };
    for (const Case& c :
         {Case{{44100, 2, 2}, "device and audio source have to be set to the same bit format!"},
          Case{{48000, 2, 4}, "device and target buffer has to be set to the same sample rate!"},
          Case{{44100, 1, 4}, "device and target buffer has to have the same number of channels active!"}}) {
        auto device = std::make_shared<PlaybackDevice>();
        ASSERT_TRUE(device->initWithPlaybackDeviceDescription(
            PlaybackDeviceDescription::playbackDevice(c.device, kStereo, 0)));
        AudioPlayer player;
        pxo::Error error;
        EXPECT_FALSE(player.initWithDeviceAndAudioSource(device, clip, 0, error));
        EXPECT_EQ(error.code, 23);
        EXPECT_EQ(error.description, c.error);
    }
}

TEST_F(AudioPlayerTest, PlayRefusesAnEmptyClipAndASecondPlay) {
    makePlayer(clipOf(0));
    pxo::Error error;
    EXPECT_FALSE(m_player->play(Range(0, 0), error));
    EXPECT_EQ(error.description, "Audio Clip length is 0");

    makePlayer(clipOf(100));
    ASSERT_TRUE(m_player->play(Range(0, 100), error));
    EXPECT_FALSE(m_player->play(Range(50, 10), error));
    EXPECT_EQ(error.description, "Already playing");
    EXPECT_EQ(m_player->playbackPositionInFrames(), 0);
    EXPECT_TRUE(m_player->stop(error));
    EXPECT_TRUE(m_player->pause(error)); // not playing: true
}

TEST_F(AudioPlayerTest, PlaysTheClipToItsEndThenSilenceAndReportsTheEnd) {
    auto clip = clipOf(1200);
    makePlayer(clip);
    record(4096);
    std::vector<Int64> positions;
    int ends = 0;
    m_player->OnPlaybackPositionDidChange([&](Int64 p) { positions.push_back(p); });
    m_player->OnPlaybackDidReachEnd([&] { ++ends; });
    pxo::Error error;
    ASSERT_TRUE(m_player->play(Range(0, 1200, {1}), error)); // one channel named: every channel plays
    primeRing(1536);                                         // 512, 512 and 176 frames padded to 512
    m_backend->step(2048);
    m_backend->step(1024); // the end shows in the report after the one that reached it
    const auto left = recorded(0), right = recorded(1);
    ASSERT_EQ(left.size(), 3584u);
    for (Int64 i = 0; i < 1200; ++i) {
        ASSERT_EQ(left[static_cast<size_t>(512 + i)], frameValue(i)) << i;
        ASSERT_EQ(right[static_cast<size_t>(512 + i)], -frameValue(i)) << i;
    }
    for (size_t i = 512 + 1200; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << i;
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return ends > 0; }, kPatience));
    ASSERT_FALSE(positions.empty());
    EXPECT_GE(positions.back(), 1200);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST_F(AudioPlayerTest, TheEndIsReportedOnceTheLastFrameHasBeenHeard) {
    constexpr Int64 kLatency = 2048; // what the card holds between rendering and playing
    m_backend->setOutputLatencyFrames(kLatency);
    makePlayer(clipOf(1200));
    record(8192);
    int ends = 0, reports = 0;
    m_player->OnPlaybackDidReachEnd([&] { ++ends, ++reports; });
    m_player->OnPlaybackPositionDidChange([&](Int64) { ++reports; });
    pxo::Error error;
    ASSERT_TRUE(m_player->play(Range(0, 1200), error));
    primeRing(1536);
    // Every render since the play reports once, the priming one included: each step waits for its
    // own report, never one still on its way from an earlier render.
    int renders = 1;
    size_t heardAtEnd = 0;
    for (int period = 0; period < 14 && ends == 0; ++period) {
        m_backend->step(512);
        ++renders;
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return reports >= renders; }, kPatience));
        if (ends == 0) continue;
        const auto left = recorded(0);
        heardAtEnd = std::find(left.begin(), left.end(), frameValue(1199)) - left.begin() + 1;
        ASSERT_LE(heardAtEnd, left.size()) << "the end came before the last frame was played";
    }
    EXPECT_GT(ends, 0);
    // Nor much later: the report after the one that reached the end, itself one render late.
    EXPECT_GE(heardAtEnd + 3 * 512, recorded(0).size());
}

TEST_F(AudioPlayerTest, ALoopingRangeGoesOnFromItsBeginWithoutAGap) {
    makePlayer(clipOf(5000));
    record(8192);
    std::vector<Int64> positions;
    int ends = 0;
    m_player->OnPlaybackPositionDidChange([&](Int64 p) { positions.push_back(p); });
    m_player->OnPlaybackDidReachEnd([&] { ++ends; });
    m_player->setLooping(true);
    pxo::Error error;
    ASSERT_TRUE(m_player->play(Range(1000, 700), error));
    primeRing(4096);
    m_backend->step(4096);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return positions.size() >= 8; }, kPatience));
    const auto left = recorded(0);
    ASSERT_EQ(left.size(), 512u + 4096u);
    for (size_t k = 0; k < 4096; ++k)
        ASSERT_EQ(frameOf(left[512 + k]), 1000 + static_cast<Int64>(k % 700)) << k;
    EXPECT_EQ(ends, 0);
    ASSERT_FALSE(positions.empty());
    EXPECT_FALSE(std::is_sorted(positions.begin(), positions.end())); // it went round
    for (Int64 position : positions)
        EXPECT_TRUE(position >= 1000 && position < 1700) << position;

    // Turned off, the range plays to its end once more and ends there.
    m_player->setLooping(false);
    m_backend->step(2048);
    EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return ends > 0; }, kPatience));
}

TEST_F(AudioPlayerTest, PlayStartsAtTheRangesBeginAndASeekIsHeardFromItsFrame) {
    makePlayer(clipOf(20000));
    record(8192);
    pxo::Error error;
    ASSERT_TRUE(m_player->play(Range(5000, 10000), error));
    EXPECT_EQ(m_player->playbackPositionInFrames(), 5000);
    primeRing(4096);
    m_backend->step(512);
    EXPECT_EQ(frameOf(recorded(0)[512]), 5000);

    m_player->setPlaybackPositionInFrames(12345);
    // The player serves the seek's flush when a render asks it for frames, so this one is silent.
    m_backend->step(512);
    for (int block = 0; block < 4 && recorded(0).back() == 0.0f; ++block) {
        // Once the flush is served, the next render skips the stale frames: from then on the ring
        // holds only what was read from the new position.
        ASSERT_TRUE(
            waitUntil([&] { return !m_device->ringFlushPending() && m_device->framesInRing() >= 512; }));
        m_backend->step(512);
    }
    const auto left = recorded(0);
    const auto heard = std::find_if(left.begin() + 1024, left.end(), [](float v) { return v != 0.0f; });
    ASSERT_NE(heard, left.end());
    EXPECT_EQ((heard - left.begin()) % 512, 0) << "a seek starts at a block";
    for (auto at = heard; at != left.end(); ++at)
        ASSERT_EQ(frameOf(*at), 12345 + (at - heard)) << (at - left.begin());
}

TEST_F(AudioPlayerTest, APositionPastTheRangeClampsWhilePausedAndEndsWhilePlaying) {
    makePlayer(clipOf(1000));
    pxo::Error error;
    ASSERT_TRUE(m_player->play(Range(100, 400), error));
    ASSERT_TRUE(m_player->pause(error));
    m_player->setPlaybackPositionInFrames(900);
    EXPECT_EQ(m_player->playbackPositionInFrames(), 500);

    int ends = 0;
    m_player->OnPlaybackDidReachEnd([&] { ++ends; });
    ASSERT_TRUE(m_player->play(Range(100, 400), error));
    m_player->setPlaybackPositionInFrames(900);
    EXPECT_EQ(m_player->playbackPositionInFrames(), 900);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return ends > 0; }, kPatience));
    dispatch::drainMainQueue();
    EXPECT_EQ(ends, 1);
}

TEST_F(AudioPlayerTest, AHandlerClearedOnTheMainThreadHearsNoReportAlreadyOnItsWay) {
    makePlayer(clipOf(1000));
    int ends = 0;
    m_player->OnPlaybackDidReachEnd([&] { ++ends; });
    pxo::Error error;
    ASSERT_TRUE(m_player->play(Range(0, 400), error));
    m_player->setPlaybackPositionInFrames(900); // posts the end at once
    m_player->OnPlaybackDidReachEnd(nullptr);
    dispatch::drainMainQueue();
    EXPECT_EQ(ends, 0);
}

TEST_F(AudioPlayerTest, FreeRunningEverySeekIsFirstHeardFromItsNewFrame) {
    makePlayer(clipOf(300000));
    record(44100 * 4);
    pxo::Error error;
    ASSERT_TRUE(m_player->play(Range(0, 300000), error));
    m_backend->startFreeRunning();
    std::mt19937 random(16);
    for (int seek = 0; seek < 8; ++seek) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
        const Int64 target = static_cast<Int64>(random() % 250000);
        const size_t before = recorded(0).size();
        m_player->setPlaybackPositionInFrames(target);
        const size_t asked = recorded(0).size();
        ASSERT_TRUE(waitUntil([&] { return recorded(0).size() > before + 8192; }));
        // A render already under way when the seek was asked for may still finish; after it
        // nothing is heard until the target frame.
        const auto left = recorded(0);
        size_t heard = before;
        while (heard < left.size() && frameOf(left[heard]) != target)
            ++heard;
        ASSERT_LT(heard, left.size()) << seek;
        for (size_t k = asked + 512; k < heard; ++k)
            ASSERT_EQ(left[k], 0.0f) << seek << " " << k;
    }
    m_backend->stopFreeRunning();
}

TEST_F(AudioPlayerTest, TeardownWhileRenderingReachesNoDestroyedPlayer) {
    auto clip = clipOf(100000);
    m_backend->startFreeRunning();
    for (int run = 0; run < 10; ++run) {
        makePlayer(clip);
        int positions = 0;
        m_player->OnPlaybackPositionDidChange([&](Int64) { ++positions; });
        pxo::Error error;
        ASSERT_TRUE(m_player->play(Range(0, 100000), error));
        m_device->setEffectChain({std::make_shared<vesk::effects::Gain>()});
        std::this_thread::sleep_for(std::chrono::milliseconds(run * 3));
        m_device->setEffectChain({});
        ASSERT_TRUE(m_player->stop(error));
        m_device->stop();
        m_device->OnNeedsNewData(nullptr);
        m_device->OnDidPlayFrames(nullptr);
        m_player.reset();
        m_device.reset();
        dispatch::drainMainQueue(); // reports of the ended run find no player to call
    }
    m_backend->stopFreeRunning();
}
