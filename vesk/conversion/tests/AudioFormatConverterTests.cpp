/*
 * Checks the converter through its public calls: channel mapping, refused formats and input, exact
 * stream length, and when a stream continues or starts over. The helpers build formats and sine
 * chunks, cut them into slices and drive a whole stream through convert() and a closing flush().
 * Since convert() appends, one output chunk collects a whole stream, and tests that compare
 * separate streams use separate chunks. Exact comparison is used where both sides should go
 * through the same arithmetic, a tolerance where block sizes or filtering may change the rounding.
 */
#include "vesk/conversion/AudioFormatConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using vesk::AudioFormat;
using vesk::AudioFormatConverter;
using vesk::Int64;
using vesk::SampleChunk;

namespace {

// The last field is the sample width in bytes; 4 is the only width the converter accepts.
AudioFormat fmt(float rate, int channels) {
    return AudioFormat{rate, channels, 4};
}

// Channel c holds a sine whose frequency depends on c, so channel mix-ups show.
SampleChunk tone(int channels, size_t frames, float rate) {
    SampleChunk chunk(static_cast<size_t>(channels), std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            chunk[c][i] = 0.5f * std::sin(2.0 * M_PI * (440.0 + 110.0 * c) * static_cast<double>(i) / rate);
    return chunk;
}

// Copies the frames; `from + count` must not pass the end of any list, as nothing here checks it.
SampleChunk slice(const SampleChunk& chunk, size_t from, size_t count) {
    SampleChunk out;
    for (const auto& list : chunk)
        out.emplace_back(list.begin() + from, list.begin() + from + count);
    return out;
}

// Converts `input` in blocks of `block` frames (the last shorter) and flushes at the end.
SampleChunk convertInBlocks(AudioFormatConverter& converter, const SampleChunk& input, size_t block) {
    SampleChunk out;
    const size_t frames = input[0].size();
    for (size_t at = 0; at < frames; at += block) {
        const size_t count = std::min(block, frames - at);
        // Every block must be consumed whole, even when the resampler gives no output for it yet.
        EXPECT_EQ(converter.convert(slice(input, at, count), out), static_cast<Int64>(count));
    }
    converter.flush(out);
    return out;
}

} // namespace

// The samples are exact in binary, so the sums 0.5 + 0.25 and 1 - 1 can be compared without a
// tolerance.
TEST(AudioFormatConverter, TwoChannelsToOneSumsThePair) {
    AudioFormatConverter converter;
    converter.setInputFormat(fmt(44100, 2));
    converter.setOutputFormat(fmt(44100, 1));
    SampleChunk out;
    EXPECT_EQ(converter.convert({{0.5f, 1.0f}, {0.25f, -1.0f}}, out), 2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (std::vector<float>{0.75f, 0.0f}));
}

// A return of 0 here is not a failure: the output is still shaped to the three output channels.
TEST(AudioFormatConverter, EmptyInputGivesOneEmptyListPerOutputChannel) {
    AudioFormatConverter converter;
    converter.setInputFormat(fmt(44100, 2));
    converter.setOutputFormat(fmt(48000, 3));
    SampleChunk out;
    EXPECT_EQ(converter.convert({{}, {}}, out), 0);
    EXPECT_EQ(out, SampleChunk(3));
}

TEST(AudioFormatConverter, EqualRatesPassSamplesThroughWithChannelMapping) {
    const std::vector<float> a{0.1f, -0.2f, 0.3f}, b{1e-30f, 0.7f, -0.0f}, c{0.9f, 0.8f, 0.7f};
    const std::vector<float> zero(3, 0.0f);
    struct Case {
        int in, out;
        SampleChunk input, expected;
    };
    const Case cases[] = {
        {2, 2, {a, b}, {a, b}},             // unchanged, bit for bit
        {1, 3, {a}, {a, a, a}},             // one to many duplicates
        {3, 2, {a, b, c}, {a, b}},          // many to fewer keeps the first
        {2, 4, {a, b}, {a, b, zero, zero}}, // fewer to many zero-fills
    };
    for (const auto& tc : cases) {
        AudioFormatConverter converter;
        converter.setInputFormat(fmt(22050, tc.in));
        converter.setOutputFormat(fmt(22050, tc.out));
        SampleChunk out;
        EXPECT_EQ(converter.convert(tc.input, out), 3) << tc.in << " -> " << tc.out;
        EXPECT_EQ(out, tc.expected) << tc.in << " -> " << tc.out;
        // Equal rates hold nothing back, so the flush has no frames to give and must leave the
        // output as it was.
        EXPECT_EQ(converter.flush(out), 0);
        EXPECT_EQ(out, tc.expected);
    }
}

// Both bad shapes are refused before any sample is used, yet the output still gets its two empty
// lists. The second call reuses that output and must not add more.
TEST(AudioFormatConverter, MismatchedInputIsRejected) {
    AudioFormatConverter converter;
    converter.setInputFormat(fmt(44100, 2));
    converter.setOutputFormat(fmt(48000, 2));
    SampleChunk out;
    EXPECT_EQ(converter.convert({{0.1f, 0.2f}}, out), 0);         // one list for two channels
    EXPECT_EQ(converter.convert({{0.1f, 0.2f}, {0.3f}}, out), 0); // unequal lengths
    EXPECT_EQ(out, SampleChunk(2));
}

// The return value is 0 for both variants, so only the shape of the output tells them apart: two
// empty lists or none at all.
TEST(AudioFormatConverter, WithoutAConverterTheOutputShapeFollowsTheFailureVariant) {
    for (auto variant : {AudioFormatConverter::FailureOutput::EmptyListPerChannel,
                         AudioFormatConverter::FailureOutput::Untouched}) {
        AudioFormatConverter converter(variant);
        converter.setInputFormat(fmt(0, 2)); // no rate: no converter can be made
        converter.setOutputFormat(fmt(48000, 2));
        SampleChunk out;
        EXPECT_EQ(converter.convert({{0.1f}, {0.2f}}, out), 0);
        EXPECT_EQ(out,
                  variant == AudioFormatConverter::FailureOutput::Untouched ? SampleChunk() : SampleChunk(2));
    }
}

TEST(AudioFormatConverter, NonFloatFormatIsRefusedWithoutEndingTheProcess) {
    AudioFormatConverter converter;
    ::testing::internal::CaptureStderr();
    // The width of 2 bytes is what gets refused; the rate and channel count are valid. Stderr is
    // captured around this call alone, so the log must come from the setter.
    converter.setInputFormat(AudioFormat{44100, 2, 2});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FATAL] "), std::string::npos) << log;
    EXPECT_NE(log.find("setInputFormat"), std::string::npos) << log;
    EXPECT_NE(log.find(" {\n\tonly Float32 sample types supported!\n}"), std::string::npos) << log;
    converter.setOutputFormat(fmt(44100, 2));
    SampleChunk out;
    EXPECT_EQ(converter.convert({{0.1f}, {0.2f}}, out), 0);
    // Unlike the zero rate in the test above, a refused width leaves the output without lists even
    // under the default variant.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(converter.flush(out), 0);
    EXPECT_TRUE(out.empty());

    converter.setInputFormat(fmt(44100, 2)); // a valid format makes it usable again
    // The rates are equal, so the single frame comes out at once, with no start-up delay.
    EXPECT_EQ(converter.convert({{0.1f}, {0.2f}}, out), 1);
    EXPECT_EQ(out, (SampleChunk{{0.1f}, {0.2f}}));
}

TEST(AudioFormatConverter, SmallFirstInputComesOutAfterFlush) {
    AudioFormatConverter converter;
    converter.setInputFormat(fmt(44100, 1));
    converter.setOutputFormat(fmt(48000, 1));
    SampleChunk out;
    EXPECT_EQ(converter.convert({std::vector<float>(10, 0.5f)}, out), 10);
    ASSERT_EQ(out.size(), 1u);
    // The bound leaves the size of the delay open; even an empty list passes.
    EXPECT_LT(out[0].size(), 11u); // the filter's start-up delay holds frames back
    converter.flush(out);
    EXPECT_EQ(out[0].size(), 11u); // round(10 * 48000 / 44100)
}

TEST(AudioFormatConverter, WholeStreamLengthIsExactOverRatesAndBlockSizes) {
    const std::pair<float, float> rates[] = {{44100, 48000}, {48000, 44100}, {44100, 22050},
                                             {8000, 44100},  {96000, 44100}, {44100, 44100}};
    // An odd length makes the rounding matter: 44100 to 22050 gives 10005.5 frames, which must
    // come out as 10006.
    const size_t frames = 20011;
    std::mt19937 random(12345);
    // The fixed seed keeps the block size the same from run to run with a given standard library,
    // so a failure can be repeated.
    const size_t randomBlock = std::uniform_int_distribution<size_t>(100, 3000)(random);
    // The range runs from one frame per call, where the start-up delay spans many calls, to the
    // whole input in one call.
    const size_t blocks[] = {1, 7, 509, 4096, randomBlock, frames};
    for (auto [from, to] : rates) {
        const SampleChunk input = tone(2, frames, from);
        const auto expected = static_cast<size_t>(std::llround(frames * static_cast<double>(to) / from));
        for (size_t block : blocks) {
            // A new converter for each block size keeps one stream from affecting the next.
            AudioFormatConverter converter;
            converter.setInputFormat(fmt(from, 2));
            converter.setOutputFormat(fmt(to, 2));
            const SampleChunk out = convertInBlocks(converter, input, block);
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0].size(), expected) << from << " -> " << to << " block " << block;
            EXPECT_EQ(out[1].size(), expected) << from << " -> " << to << " block " << block;
        }
    }
}

TEST(AudioFormatConverter, ChunkedConversionMatchesOneChunk) {
    const size_t frames = 44100;
    const SampleChunk input = tone(2, frames, 44100);
    AudioFormatConverter whole, blockwise;
    for (auto* converter : {&whole, &blockwise}) {
        converter->setInputFormat(fmt(44100, 2));
        converter->setOutputFormat(fmt(48000, 2));
    }
    const SampleChunk a = convertInBlocks(whole, input, frames);
    // This gives blocks of 442 frames: 99 full ones and a last one of 342, so the short final
    // block is covered too.
    const SampleChunk b = convertInBlocks(blockwise, input, frames / 100 + 1);
    ASSERT_EQ(a[0].size(), b[0].size());
    float loudest = 0;
    for (float v : a[1])
        loudest = std::max(loudest, std::abs(v));
    EXPECT_NEAR(loudest, 0.5f, 0.01f); // the tone survives, not just agreement on silence
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            ASSERT_NEAR(a[c][i], b[c][i], 1e-4) << "channel " << c << " frame " << i;
}

TEST(AudioFormatConverter, ResetStartsANewStreamWithoutHistory) {
    const SampleChunk first = tone(1, 3000, 44100);
    // Made for another rate, so its samples differ from those of `first` at the same positions and
    // leftover history can show.
    const SampleChunk second = tone(1, 3000, 22050);
    auto setUp = [](AudioFormatConverter& converter) {
        converter.setInputFormat(fmt(44100, 1));
        converter.setOutputFormat(fmt(32000, 1));
    };
    AudioFormatConverter reused, fresh;
    setUp(reused);
    setUp(fresh);
    SampleChunk discarded, a, b;
    reused.convert(first, discarded);
    reused.reset();
    reused.convert(second, a);
    fresh.convert(second, b);
    // Exact equality is fair here, as both converters should do the same arithmetic on the same
    // samples.
    EXPECT_EQ(a, b);

    SampleChunk carried;
    // The counter-check: without it the equality above would also hold for a resampler that kept
    // no history at all. The reset leaves `first` as the only history.
    reused.reset();
    reused.convert(first, discarded);
    reused.convert(second, carried); // without a reset the first stream's history shows
    EXPECT_NE(carried, b);
}

TEST(AudioFormatConverter, SettingTheSameFormatKeepsTheStream) {
    const SampleChunk input = tone(1, 8000, 48000);
    AudioFormatConverter continuous, interrupted;
    for (auto* converter : {&continuous, &interrupted}) {
        converter->setInputFormat(fmt(48000, 1));
        converter->setOutputFormat(fmt(44100, 1));
    }
    SampleChunk a, b;
    continuous.convert(slice(input, 0, 4000), a);
    continuous.convert(slice(input, 4000, 4000), a);
    interrupted.convert(slice(input, 0, 4000), b);
    // Setting the stored format again in mid-stream must change nothing, so `b` has to match the
    // uninterrupted `a` exactly.
    interrupted.setOutputFormat(fmt(44100, 1));
    interrupted.convert(slice(input, 4000, 4000), b);
    EXPECT_EQ(a, b);

    // A different rate starts over: the second half then carries a fresh start-up delay.
    SampleChunk c;
    interrupted.setOutputFormat(fmt(32000, 1));
    // The format ends up as it was, but each of the two calls changes the stored rate, so the old
    // stream is gone and the output must match a fresh converter's.
    interrupted.setOutputFormat(fmt(44100, 1));
    interrupted.convert(slice(input, 4000, 4000), c);
    SampleChunk d;
    AudioFormatConverter fresh;
    fresh.setInputFormat(fmt(48000, 1));
    fresh.setOutputFormat(fmt(44100, 1));
    fresh.convert(slice(input, 4000, 4000), d);
    EXPECT_EQ(c, d);
}

TEST(AudioFormatConverter, ChannelMappingAlsoAppliesWhileResampling) {
    AudioFormatConverter down, up;
    down.setInputFormat(fmt(44100, 2));
    down.setOutputFormat(fmt(22050, 1));
    up.setInputFormat(fmt(22050, 1));
    up.setOutputFormat(fmt(44100, 3));
    SampleChunk mono, three;
    down.convert({std::vector<float>(4410, 0.5f), std::vector<float>(4410, 0.25f)}, mono);
    down.flush(mono);
    ASSERT_EQ(mono.size(), 1u);
    // 4410 frames at half the rate make 2205. This has to be an ASSERT, because frame 1100 is read
    // next.
    ASSERT_EQ(mono[0].size(), 2205u);
    EXPECT_NEAR(mono[0][1100], 0.75f, 1e-3); // the sum, away from the edges
    up.convert(mono, three);
    up.flush(three);
    ASSERT_EQ(three.size(), 3u);
    // Doubling the rate brings the 2205 frames back to 4410.
    EXPECT_EQ(three[0].size(), 4410u);
    EXPECT_EQ(three[1], three[0]); // duplicated
    EXPECT_EQ(three[2], three[0]);
}
