/*
 * Runs the built-in effects in place on small sample chunks and compares the result with one
 * worked out separately in the test. A shared table of chunk shapes is passed through each of the
 * four effects, so missing channels, empty lists and unequal lengths are tried on them all. The
 * other tests pin exact bit patterns, the lower limit of the gain, and names and defaults. Chunks
 * are compared with float ==, which treats 0 and -0 as equal, so sign bits need the separate bit
 * test.
 */
#include "vesk/dsp/AudioEffect.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>

using vesk::SampleChunk;
namespace effects = vesk::effects;

namespace {

struct Shape {
    const char* name;
    SampleChunk chunk;
};

const std::vector<Shape> kShapes = {
    {"no channels", {}},
    {"mono", {{0.5f, -0.25f, 0.0f}}},
    {"stereo equal", {{0.5f, -0.25f, 0.0f}, {1.0f, 2.0f, -3.0f}}},
    {"stereo unequal", {{0.5f, -0.25f}, {1.0f, 2.0f, -3.0f}}},
    {"three channels", {{0.5f}, {1.0f}, {-1.0f}}},
    {"empty lists", {{}, {}}},
};

// Works on a copy, so the expected chunk keeps the channel count and list lengths of the input; a
// chunk without lists comes back without lists.
SampleChunk mapped(const SampleChunk& chunk, float (*f)(float)) {
    SampleChunk out = chunk;
    for (auto& list : out)
        for (float& v : list)
            v = f(v);
    return out;
}

} // namespace

TEST(BuiltInEffects, EveryEffectOverEveryChunkShape) {
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const SampleChunk& in = shape.chunk;

        effects::Gain gain;
        gain.setGain(0.5f);
        SampleChunk c = in;
        EXPECT_TRUE(gain.process(c));
        EXPECT_EQ(c, mapped(in, [](float v) { return v * 0.5f; }));

        effects::Mute mute;
        c = in;
        EXPECT_TRUE(mute.process(c));
        EXPECT_EQ(c, mapped(in, [](float) { return 0.0f; }));

        effects::InvertSamples invert;
        c = in;
        EXPECT_TRUE(invert.process(c));
        EXPECT_EQ(c, mapped(in, [](float v) { return -v; }));

        effects::SwapChannels swap;
        c = in;
        // Mono counts as success though nothing moves. Two lists must match in length: 2 against 3
        // samples is refused, while two empty lists are accepted. Zero or three channels are
        // refused.
        const bool swappable = in.size() == 1 || (in.size() == 2 && in[0].size() == in[1].size());
        EXPECT_EQ(swap.process(c), swappable);
        if (in.size() == 2 && swappable)
            EXPECT_EQ(c, (SampleChunk{in[1], in[0]}));
        else
            EXPECT_EQ(c, in); // mono, or refused and untouched
    }
}

TEST(BuiltInEffects, InvertTwiceIsBitIdentical) {
    // 1e-40f is subnormal and would be lost if arithmetic flushed it to zero. NaN never equals
    // itself, so the values are compared as bits.
    SampleChunk in{{0.0f, -0.0f, 1e-40f, -3.5f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}};
    SampleChunk c = in;
    effects::InvertSamples invert;
    ASSERT_TRUE(invert.process(c));
    EXPECT_EQ(std::bit_cast<uint32_t>(c[0][0]), 0x80000000u); // 0 becomes negative zero
    ASSERT_TRUE(invert.process(c));
    for (size_t i = 0; i < in[0].size(); ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(c[0][i]), std::bit_cast<uint32_t>(in[0][i])) << i;
}

TEST(BuiltInEffects, NegativeGainIsStoredAsZeroAndSilences) {
    effects::Gain gain;
    EXPECT_EQ(gain.gain(), 1.0f);
    gain.setGain(-2.0f);
    EXPECT_EQ(gain.gain(), 0.0f);
    // Had -2 been kept, these samples would become -1 and 2.
    SampleChunk c{{0.5f, -1.0f}};
    EXPECT_TRUE(gain.process(c));
    EXPECT_EQ(c, (SampleChunk{{0.0f, -0.0f}}));
}

TEST(BuiltInEffects, NamesKindAndDefaults) {
    const std::vector<std::pair<std::shared_ptr<vesk::AudioEffect>, std::string>> table = {
        {std::make_shared<effects::Gain>(), "Amplify"},
        {std::make_shared<effects::Mute>(), "Silence Audio"},
        {std::make_shared<effects::SwapChannels>(), "Swap Channels"},
        {std::make_shared<effects::InvertSamples>(), "Invert Samples"},
    };
    for (const auto& [effect, name] : table) {
        EXPECT_EQ(effect->descriptiveName(), name);
        EXPECT_EQ(effect->audioEffectType(), vesk::AudioEffectType::BuiltIn);
        EXPECT_EQ(effect->maxSampleChunkSize(), 0);
        EXPECT_FALSE(effect->isBypassed());
        effect->setIsBypassed(true);
        EXPECT_TRUE(effect->isBypassed());
        // The flag is for the panels; a built-in effect still processes.
        SampleChunk c{{1.0f}};
        EXPECT_TRUE(effect->process(c)) << name;
    }
}
