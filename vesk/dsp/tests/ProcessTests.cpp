/*
 * Runs the fade, normalize, reverse and resample processes on real clips in a temporary directory
 * and reads the samples back. A test fills a revision with makeClip(), passes a process and a
 * range to run(), then checks the outcome with succeeded() and the stored audio with channel().
 * The clip and revision are fixture state shared by these helpers, so makeClip() has to come
 * first. A Range is given as start and length, with an optional list of channels. Refused and
 * failed runs go through the same callback checks as successful ones.
 */
#include "vesk/dsp/AudioProcess.h"

#include "platform/foundation/File.h"
#include "testsupport/TempDir.h"
#include "testsupport/ToneMeasure.h"
#include "vesk/storage/AudioClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>

using vesk::AudioClip;
using vesk::AudioClipRevisionID;
using vesk::AudioFormat;
using vesk::Int64;
using vesk::Range;
namespace processes = vesk::processes;

namespace {

using testsupport::TempDir;

// A clip in a private temporary directory with one editable revision.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.path().empty());
        m_dir = m_temp.path();
    }
    // The clip is released here because m_temp, declared after it, would otherwise be destroyed
    // first. Clearing the failures keeps an injected fault from reaching the next clip. Some tests
    // call this and SetUp() inside a loop, so both must stand being repeated.
    void TearDown() override {
        foundation::testing::clearFailures();
        clip.reset();
    }

    // Channel c holds `frames` samples made by value(c, i).
    void makeClip(AudioFormat format, Int64 frames, const std::function<float(int, Int64)>& value) {
        // An ASSERT that fails in this helper ends only the helper, not the calling test.
        clip = std::make_shared<AudioClip>();
        ASSERT_TRUE(clip->createAtPath(vesk::Path(m_dir + "/clip"), format).value_or(false));
        revision = clip->allocateNewRevision(0);
        for (int c = 0; c < format.channelCount; ++c) {
            std::vector<float> samples(static_cast<size_t>(frames));
            for (Int64 i = 0; i < frames; ++i)
                samples[static_cast<size_t>(i)] = value(c, i);
            // A failed write becomes -1, which cannot match a frame count, and a short write fails
            // as well.
            ASSERT_EQ(clip->writeSamplesToChannel(revision, c, 0, samples).value_or(-1), frames);
        }
    }

    std::vector<float> channel(int c) {
        std::vector<float> out;
        clip->readSamplesFromChannel(revision, c, 0, clip->lengthOfChannelInSamples(revision, c), out);
        return out;
    }

    // Runs the process and records what its callbacks saw.
    struct Run {
        int begins = 0;
        std::vector<double> progress;
        std::vector<bool> finishes;
    };
    // Both counts are checked as soon as processAudioClipRange() returns, so the process has to
    // finish within that call. Begin and finish must each arrive once even when the run fails;
    // only the flag passed to finish tells the outcome.
    Run run(vesk::AudioProcess& process, const Range& range) {
        Run r;
        process.OnProcessDidBegin([&] {
            EXPECT_TRUE(r.progress.empty() && r.finishes.empty()) << "begin comes first";
            ++r.begins;
        });
        process.OnProcessDidChangeProgress([&](double p) {
            EXPECT_TRUE(r.progress.empty() || p >= r.progress.back()) << "progress never falls";
            EXPECT_GE(p, 0.0);
            EXPECT_LE(p, 1.0);
            r.progress.push_back(p);
        });
        process.OnProcessDidFinish([&](bool ok) { r.finishes.push_back(ok); });
        process.processAudioClipRange(clip, revision, range);
        EXPECT_EQ(r.begins, 1);
        EXPECT_EQ(r.finishes.size(), 1u);
        return r;
    }
    bool succeeded(const Run& r) { return r.finishes.size() == 1 && r.finishes[0]; }

    std::shared_ptr<AudioClip> clip;
    AudioClipRevisionID revision;

private:
    TempDir m_temp;
    std::string m_dir;
};

const AudioFormat kStereo{44100, 2, 4};
const AudioFormat kMono{44100, 1, 4};

// Gives neighbouring frames different values, so a misplaced sample shows: frame 2 holds 2 on
// channel 0 and 1002 on channel 1. These whole numbers are exact in float, which allows comparison
// without a tolerance.
float staircase(int c, Int64 i) {
    return static_cast<float>(i) + static_cast<float>(c) * 1000.0f;
}

} // namespace

TEST(ProcessNames, FollowTheirSettings) {
    processes::Fade fade;
    // The name comes from comparing the two gains: rising, falling or equal.
    fade.init(0, 1);
    EXPECT_EQ(fade.descriptiveName(), "Fade In");
    fade.init(1, 0);
    EXPECT_EQ(fade.descriptiveName(), "Fade Out");
    fade.init(0.5f, 0.5f);
    EXPECT_EQ(fade.descriptiveName(), "Fade");
    EXPECT_EQ(processes::Normalize().descriptiveName(), "Normalize Audio");
    EXPECT_EQ(processes::Reverse().descriptiveName(), "Reverse Audio");
    processes::Resample resample;
    resample.init(22050, true);
    EXPECT_EQ(resample.descriptiveName(), "Resample");
    resample.init(22050, false);
    EXPECT_EQ(resample.descriptiveName(), "Change Sample Rate");
}

TEST(RangeChannels, AllChannelsFollowTheFormatAndAListIsKeptAsItIs) {
    using Channels = std::vector<Int64>;
    EXPECT_EQ(Range(0, 1).validChannels(kStereo), (Channels{0, 1}));
    EXPECT_EQ(Range(0, 1).validChannels(AudioFormat{44100, 0, 4}), Channels{});
    EXPECT_EQ(Range(0, 1, {1}).validChannels(kStereo), Channels{1});
    EXPECT_EQ(Range(0, 1, {3, 1}).validChannels(kMono), (Channels{3, 1})); // not checked against the format
    // What the processes act on: only channels the clip has, in the range's order.
    EXPECT_EQ(vesk::clipChannelsOfRange(Range(0, 1, {3, 1, -1, 0}), kStereo), (std::vector<int>{1, 0}));
}

TEST_F(ProcessTest, FadeRampsEachChannelFromStartGain) {
    makeClip(kStereo, 6, [](int, Int64) { return 1.0f; });
    processes::Fade fade;
    fade.init(0, 1);
    // Covers frames 1 to 4, whose gains are 0/4, 1/4, 2/4 and 3/4. The end gain is not reached
    // inside the range, and frames 0 and 5 stay as they were.
    const Run r = run(fade, Range(1, 4));
    EXPECT_TRUE(succeeded(r));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(channel(c), (std::vector<float>{1.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f})) << c;
    EXPECT_EQ(r.progress, (std::vector<double>{0.5, 1.0})); // one slice per channel

    // Equal gains give a constant factor, here applied to the ramp left by the first run: 0.25
    // becomes 0.125.
    fade.init(0.5f, 0.5f);
    EXPECT_TRUE(succeeded(run(fade, Range(0, 6))));
    EXPECT_EQ(channel(0), (std::vector<float>{0.5f, 0.0f, 0.125f, 0.25f, 0.375f, 0.5f}));
}

TEST_F(ProcessTest, AProcessOnTheSecondChannelAloneReportsItsProgress) {
    makeClip(kStereo, 10000, [](int, Int64) { return 1.0f; });
    processes::Fade fade;
    fade.init(1, 0);
    // The total counts only the selected channel. Slices of 4096, 4096 and 1808 frames give
    // 0.4096, 0.8192 and 1; counting both channels would end at 0.5.
    const Run r = run(fade, Range(0, 10000, {1}));
    EXPECT_TRUE(succeeded(r));
    ASSERT_EQ(r.progress.size(), 3u) << "one report per slice of 4096 frames";
    EXPECT_DOUBLE_EQ(r.progress[0], 4096.0 / 10000);
    EXPECT_DOUBLE_EQ(r.progress.back(), 1.0);
}

TEST_F(ProcessTest, FadeIgnoresChannelsTheClipDoesNotHave) {
    makeClip(kStereo, 4, [](int, Int64) { return 1.0f; });
    processes::Fade fade;
    fade.init(0, 1);
    // Channels 2, 9 and -1 are skipped without failing the run, and channel 0 is left alone
    // because the list does not name it.
    EXPECT_TRUE(succeeded(run(fade, Range(0, 4, {1, 2, 9, -1}))));
    EXPECT_EQ(channel(0), std::vector<float>(4, 1.0f));
    EXPECT_EQ(channel(1), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
}

TEST_F(ProcessTest, NormalizeScalesToTheCeilingFromThePeakInsideTheRange) {
    makeClip(kStereo, 6, [](int c, Int64 i) {
        if (c == 1) return 0.0f;                         // silent channel
        return i == 0 ? 0.9f : (i == 2 ? -0.5f : 0.25f); // 0.9 lies outside the range
    });
    processes::Normalize normalize;
    normalize.setCeiling(1.0f);
    const Run r = run(normalize, Range(1, 5));
    EXPECT_TRUE(succeeded(r));
    // The peak in frames 1 to 5 is 0.5, so the factor is 1 / 0.5 = 2. Frame 0 keeps its 0.9, which
    // would have lowered the factor had it been scanned.
    EXPECT_EQ(channel(0), (std::vector<float>{0.9f, 0.5f, -1.0f, 0.5f, 0.5f, 0.5f}));
    // Silence must stay zero; dividing the ceiling by a peak of 0 and multiplying by the result
    // would give NaN.
    EXPECT_EQ(channel(1), std::vector<float>(6, 0.0f));
    ASSERT_GE(r.progress.size(), 3u);
    // The scan takes the first fifth of the progress, 0.1 for each of the two channels.
    EXPECT_DOUBLE_EQ(r.progress[0], 0.1);
    EXPECT_DOUBLE_EQ(r.progress[1], 0.2);
    EXPECT_GT(r.progress[2], 0.2); // the kernel continues from the scan's share
    EXPECT_DOUBLE_EQ(r.progress.back(), 1.0);
}

TEST_F(ProcessTest, ReverseTurnsTheRangeAround) {
    struct Case {
        Int64 frames;
        Range range;
    };
    const Case cases[] = {
        {10, Range(0, 10)},      // block size 5: [0, 5, 5]
        {9001, Range(0, 9001)},  // block size 4096: [809, 4096, 4096]
        {1, Range(0, 1)},        // too short to reorder
        {20, Range(3, 10, {1})}, // an offset range on one channel
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.frames);
        makeClip(kStereo, tc.frames, staircase);
        processes::Reverse reverse;
        const Run r = run(reverse, tc.range);
        EXPECT_TRUE(succeeded(r));
        for (int c = 0; c < 2; ++c) {
            std::vector<float> expected(static_cast<size_t>(tc.frames));
            for (Int64 i = 0; i < tc.frames; ++i)
                expected[static_cast<size_t>(i)] = staircase(c, i);
            const auto channels = tc.range.validChannels(kStereo);
            // Only the selected channels are turned around. In the last case frames 3 to 12 of
            // channel 1 are reversed, so frame 3 expects 1012, and channel 0 expects its original
            // staircase.
            if (std::find(channels.begin(), channels.end(), c) != channels.end())
                std::reverse(expected.begin() + tc.range.begin(), expected.begin() + tc.range.end());
            EXPECT_EQ(channel(c), expected) << "channel " << c;
        }
        // Drops this case's clip so that makeClip() can build the next one at the same path; the
        // temporary directory itself stays.
        TearDown();
        SetUp();
    }
}

TEST_F(ProcessTest, ResampleWithoutTheFlagChangesOnlyTheRate) {
    makeClip(kStereo, 1000, staircase);
    processes::Resample resample;
    resample.init(22050, false);
    EXPECT_TRUE(succeeded(run(resample, Range(0, 1000))));
    EXPECT_EQ(clip->audioFormat(revision), (AudioFormat{22050, 2, 4}));
    EXPECT_EQ(clip->lengthInFrames(revision), 1000);
    // The last sample is still 1999, so the audio was neither converted nor shortened.
    EXPECT_EQ(channel(1)[999], staircase(1, 999));
}

TEST_F(ProcessTest, ResampleKeepsTheToneAndGivesTheExactLength) {
    const Int64 frames = 44100 + 17;
    makeClip(kStereo, frames, [](int c, Int64 i) {
        return static_cast<float>((c ? 0.25 : 0.5) *
                                  std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 44100));
    });
    processes::Resample resample;
    resample.init(22050, true);
    const Run r = run(resample, Range(0, frames));
    EXPECT_TRUE(succeeded(r));
    EXPECT_EQ(clip->audioFormat(revision), (AudioFormat{22050, 2, 4}));
    // An odd frame count tests the rounding: 44117 / 2 = 22058.5, and llround takes halves away
    // from zero, giving 22059.
    const Int64 expected = std::llround(static_cast<double>(frames) / 2.0);
    EXPECT_EQ(clip->lengthInFrames(revision), expected);
    for (int c = 0; c < 2; ++c) {
        const auto samples = channel(c);
        ASSERT_EQ(static_cast<Int64>(samples.size()), expected);
        EXPECT_NEAR(testsupport::zeroCrossingFrequency(samples, 22050), 1000.0, 0.5) << c;
        // Leaves out 1000 samples at each end, so that edge effects of the conversion do not count
        // towards the peak.
        const std::vector<float> middle(samples.begin() + 1000, samples.end() - 1000);
        const float peak = std::abs(*std::max_element(
            middle.begin(), middle.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
        EXPECT_NEAR(peak, c ? 0.25f : 0.5f, 0.01f) << c;
    }
    ASSERT_FALSE(r.progress.empty());
    EXPECT_NEAR(r.progress.back(), 1.0, 1e-9);
}

TEST_F(ProcessTest, ResampleRefusesAPartOfTheClip) {
    makeClip(kMono, 100, staircase);
    processes::Resample resample;
    resample.init(22050, true);
    // The range reaches the end of the clip but starts at 10. The rate belongs to the whole
    // revision, so a partial range must leave both format and length unchanged.
    EXPECT_FALSE(succeeded(run(resample, Range(10, 90))));
    EXPECT_EQ(clip->audioFormat(revision), kMono);
    EXPECT_EQ(channel(0).size(), 100u);
}

TEST_F(ProcessTest, AFailedWriteIsReportedAsFailure) {
    const Range whole(0, 10000);
    auto fade = std::make_shared<processes::Fade>();
    fade->init(1, 0);
    auto normalize = std::make_shared<processes::Normalize>();
    normalize->setCeiling(1);
    auto reverse = std::make_shared<processes::Reverse>();
    auto resample = std::make_shared<processes::Resample>();
    resample->init(48000, true);
    for (const std::shared_ptr<vesk::AudioProcess>& process :
         std::vector<std::shared_ptr<vesk::AudioProcess>>{fade, normalize, reverse, resample}) {
        SCOPED_TRACE(process->descriptiveName());
        makeClip(kMono, whole.length(), staircase);
        // Armed after makeClip(), whose own writes would otherwise use up the failure. The next
        // write is then one made by the process.
        foundation::testing::failNth(foundation::testing::FileOperation::Write, 1, false);
        EXPECT_FALSE(succeeded(run(*process, whole)));
        TearDown();
        SetUp();
    }
}

TEST_F(ProcessTest, ARangeBeyondTheClipIsReportedAsFailure) {
    makeClip(kMono, 100, staircase);
    processes::Fade fade;
    fade.init(1, 0);
    // Ends at 150 in a clip of 100 frames, so the first half of the range exists. The reverse
    // range below also crosses the end, while the normalize range starts beyond it.
    EXPECT_FALSE(succeeded(run(fade, Range(50, 100))));
    processes::Reverse reverse;
    EXPECT_FALSE(succeeded(run(reverse, Range(90, 20))));
    processes::Normalize normalize;
    EXPECT_FALSE(succeeded(run(normalize, Range(200, 10))));
}
