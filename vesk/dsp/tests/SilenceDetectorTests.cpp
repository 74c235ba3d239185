/*
 * Runs the silence detector over signals held in memory and checks the ranges, progress reports
 * and errors it hands back. A fake source serves the samples and counts its reads, and a helper
 * runs one detection and unwraps the result, so most tests compare plain lists of ranges. The test
 * of refused rates calls the detector itself, because the helper expects a value.
 */
#include "vesk/dsp/SilenceDetector.h"

#include <gtest/gtest.h>

#include <cmath>

using vesk::Int64;
using vesk::Range;
using vesk::SampleChunk;
using vesk::SilenceDetector;

namespace {

class FakeSource : public SilenceDetector::Source {
public:
    FakeSource(float rate, SampleChunk channels) : m_rate(rate), m_channels(std::move(channels)) {}

    vesk::AudioFormat audioFormat() override {
        return {m_rate, static_cast<vesk::Int32>(m_channels.size()), 4};
    }
    Int64 lengthInFrames() override {
        // The first channel stands for the rest, so the channels of one source must be equally
        // long.
        return m_channels.empty() ? 0 : static_cast<Int64>(m_channels[0].size());
    }
    Int64 readSamples(Int64 offset, Int64 length, SampleChunk& chunk) override {
        // The count before this read is compared, so failingRead is a zero-based index; a failed
        // read returns 0 frames and leaves the chunk untouched.
        if (reads++ == failingRead) return 0;
        chunk.resize(m_channels.size());
        // Nothing is clamped here: offset + length must stay within each channel.
        for (size_t c = 0; c < m_channels.size(); ++c)
            chunk[c].assign(m_channels[c].begin() + offset, m_channels[c].begin() + offset + length);
        return length;
    }

    int reads = 0;
    // -1 matches no read, since the count starts at 0.
    int failingRead = -1;

private:
    float m_rate;
    SampleChunk m_channels;
};

// A mono signal from (frames, kind) slices: 'z' zeros, 'l' loud alternating +-0.5, 'd' DC 0.3.
std::vector<float> signal(std::initializer_list<std::pair<int, char>> slices) {
    std::vector<float> out;
    // The index restarts with each slice, so a loud slice opens at +0.5.
    for (auto [frames, kind] : slices)
        for (int i = 0; i < frames; ++i)
            out.push_back(kind == 'z' ? 0.0f : kind == 'd' ? 0.3f : (i % 2 ? -0.5f : 0.5f));
    return out;
}

std::vector<Range> detect(FakeSource& source, double threshold, double minimumSeconds,
                          std::vector<float>* reports = nullptr) {
    SilenceDetector detector;
    auto result = detector.detect(source, threshold, minimumSeconds, [&](float p) {
        if (reports) reports->push_back(p);
    });
    EXPECT_TRUE(result.has_value());
    // EXPECT_TRUE does not stop the test, so a failed detection goes on as an empty list.
    return result.value_or(std::vector<Range>{});
}

} // namespace

TEST(SilenceDetector, FindsTheSilencesOfEachSignal) {
    struct Case {
        const char* name;
        float rate;
        SampleChunk channels;
        double threshold, minimumSeconds;
        std::vector<Range> expected;
    };
    // Each pair of samples sums to exactly 0, which lets the cancelling case use a threshold of 0.
    std::vector<float> sine(3000), inverted(3000);
    for (size_t i = 0; i < sine.size(); ++i) {
        sine[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        inverted[i] = -sine[i];
    }
    // A Range is a start and a length in frames. At 1024 Hz, 1536 frames last 1.5 s, and the
    // second silence starts at 1536 + 1024 = 2560.
    const Case cases[] = {
        {"three seconds of digital silence", 1000, {signal({{3000, 'z'}})}, 0, 1, {Range(0, 3000)}},
        {"0.6 s is too short for 1 s", 1000, {signal({{1000, 'l'}, {600, 'z'}, {1400, 'l'}})}, 0.01, 1, {}},
        {"0.6 s is long enough for 0.5 s",
         1000,
         {signal({{1000, 'l'}, {600, 'z'}, {1400, 'l'}})},
         0.01,
         0.5,
         {Range(1000, 600)}},
        {"a threshold below 0 never detects", 1000, {signal({{3000, 'z'}})}, -0.1, 0, {}},
        {"a DC offset is flat", 1000, {signal({{3000, 'd'}})}, 0.001, 1, {Range(0, 3000)}},
        {"channels that cancel are silent", 1000, {sine, inverted}, 0, 1, {Range(0, 3000)}},
        {"ends at the first loud frame",
         1000,
         {signal({{1100, 'z'}, {1900, 'l'}})},
         0.01,
         1,
         {Range(0, 1100)}},
        {"open silence closes at the length",
         1000,
         {signal({{1000, 'l'}, {1500, 'z'}})},
         0.01,
         1,
         {Range(1000, 1500)}},
        {"two silences in order",
         1024,
         {signal({{1536, 'z'}, {1024, 'l'}, {1536, 'z'}})},
         0.01,
         1,
         {Range(0, 1536), Range(2560, 1536)}},
        {"an empty source", 1000, {std::vector<float>{}}, 0, 0, {}},
        {"no channels", 1000, {}, 0, 0, {}},
    };
    for (const auto& tc : cases) {
        FakeSource source(tc.rate, tc.channels);
        EXPECT_EQ(detect(source, tc.threshold, tc.minimumSeconds), tc.expected) << tc.name;
    }
}

TEST(SilenceDetector, ReportsProgressOncePerTenthOfATenSecondSignal) {
    // 1000 frames at 100 Hz make ten seconds; the reports run from 0.1 to 0.9, with none at 1.0.
    FakeSource source(100, {std::vector<float>(1000, 0.0f)});
    std::vector<float> reports;
    detect(source, 0, 1, &reports);
    ASSERT_EQ(reports.size(), 9u);
    for (size_t i = 0; i < reports.size(); ++i)
        EXPECT_NEAR(reports[i], 0.1 * static_cast<double>(i + 1), 1e-6);
}

TEST(SilenceDetector, AFailedReadEndsTheScanAndDropsTheOpenSilence) {
    // The second silence opens at frame 2500 and would last 2.5 s, but the read from frame 3000
    // fails. The result still holds a value, with only the closed silence in it.
    FakeSource source(1000, {signal({{1500, 'z'}, {1000, 'l'}, {2500, 'z'}})});
    source.failingRead = 3; // the fourth second
    EXPECT_EQ(detect(source, 0.01, 1), (std::vector<Range>{Range(0, 1500)}));
}

TEST(SilenceDetector, RefusesASampleRateBelowOneHertz) {
    // NaN is listed because it compares false with every number, so a plain "rate < 1" check would
    // let it through.
    for (float rate : {0.0f, 0.5f, -44100.0f, std::nanf("")}) {
        FakeSource source(rate, {std::vector<float>(10, 0.0f)});
        SilenceDetector detector;
        auto result = detector.detect(source, 0, 1, [](float) {});
        EXPECT_FALSE(result.has_value()) << rate;
        EXPECT_EQ(result.error().code, SilenceDetector::kInvalidSampleRate);
        // The refusal must come before any sample is read.
        EXPECT_EQ(source.reads, 0);
    }
}
