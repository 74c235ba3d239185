/*
 * Checks the silence and sine generators, which fill the lists a caller supplies and return the
 * number of frames made. The chunk's size sets the channel count, and the count argument sets each
 * list's length. The sine generator also carries a frame position from call to call, so the tests
 * move it, reset it and split one tone over several calls to show that the output depends on that
 * position alone.
 */
#include "vesk/dsp/AudioGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using vesk::Int64;
using vesk::SampleChunk;
using vesk::generators::SilenceGenerator;
using vesk::generators::SineGenerator;

TEST(SilenceGenerator, FillsEveryListWithZerosOfTheCount) {
    SilenceGenerator generator;
    EXPECT_EQ(generator.descriptiveName(), "Generate Silence");
    SampleChunk chunk(2);
    EXPECT_EQ(generator.generateAudio(0, chunk).value(), 0);
    EXPECT_EQ(chunk, SampleChunk(2));
    EXPECT_EQ(generator.generateAudio(5, chunk).value(), 5);
    EXPECT_EQ(chunk, SampleChunk(2, std::vector<float>(5, 0.0f)));
}

TEST(SineGenerator, MatchesTheEstablishedToneAtTheStart) {
    SineGenerator generator;
    EXPECT_EQ(generator.descriptiveName(), "Generate Sine Wave");
    SampleChunk chunk(2);
    ASSERT_EQ(generator.generateAudio(200, chunk).value(), 200);
    ASSERT_EQ(chunk[0].size(), 200u);
    EXPECT_EQ(chunk[0][0], 0.0f);
    // Frame 25 lies near the first crest: the step is about 0.0627 radians, so the phase is about
    // 1.567 and the sample is close to 0.5.
    EXPECT_NEAR(chunk[0][25], sinf(25.0f * (440.0f * (6.283184f / 44100.0f))) * 0.5f, 1e-6);
    EXPECT_EQ(chunk[0], chunk[1]);
    for (size_t k = 0; k < 200; ++k)
        EXPECT_NEAR(chunk[0][k], sinf(static_cast<float>(k) * (440.0f * (6.283184f / 44100.0f))) * 0.5f,
                    1e-6);
}

// The exact value of the tone's formula, phase reduced in long double, as the reference.
static double reference(Int64 frame) {
    // The step is rounded to float before widening, as in the tone's formula; a more exact step
    // would drift away from the generator over an hour of frames.
    const long double step = static_cast<long double>(440.0f * (6.283184f / 44100.0f));
    const long double phase =
        std::fmod(static_cast<long double>(frame) * step, 2.0L * std::numbers::pi_v<long double>);
    return static_cast<double>(std::sin(phase) * 0.5L);
}

TEST(SineGenerator, AnHourInStaysAsCleanAsTheFirstSecond) {
    SineGenerator generator;
    SampleChunk chunk(1);
    // The last start is frame 158760000, with a phase near 9952563 radians. Neighbouring floats
    // are 1 apart there, so a phase held in float could not meet the tolerance.
    for (Int64 start : {Int64(0), Int64(44100), Int64(3600) * 44100}) {
        // Setting the position stands in for generating all earlier frames. The chunk is reused,
        // so each call must replace the old samples.
        generator.position = start;
        ASSERT_EQ(generator.generateAudio(4410, chunk).value(), 4410);
        for (Int64 k = 0; k < 4410; ++k)
            ASSERT_NEAR(chunk[0][k], reference(start + k), 1e-6) << "frame " << start + k;
    }
}

TEST(SineGenerator, SlicesJoinAndResetRestarts) {
    // Slices of every length, short and across many blocks, join to exactly the tone made at once.
    for (const auto& [firstLength, secondLength] :
         {std::pair<Int64, Int64>{100, 100}, {300, 333}, {1, 5000}}) {
        SineGenerator whole, sliced;
        SampleChunk once(1), a(1), b(1);
        ASSERT_TRUE(whole.generateAudio(firstLength + secondLength, once));
        ASSERT_TRUE(sliced.generateAudio(firstLength, a));
        ASSERT_TRUE(sliced.generateAudio(secondLength, b));
        a[0].insert(a[0].end(), b[0].begin(), b[0].end());
        // Equality is exact: a slice boundary may not change even the last bit of a sample.
        EXPECT_EQ(a, once) << firstLength << " + " << secondLength;
    }
    SineGenerator whole, slices;
    SampleChunk once(1), a(1), b(1);
    ASSERT_TRUE(whole.generateAudio(200, once));
    ASSERT_TRUE(slices.generateAudio(100, a));
    ASSERT_TRUE(slices.generateAudio(100, b));
    a[0].insert(a[0].end(), b[0].begin(), b[0].end());
    EXPECT_EQ(a, once);

    SampleChunk again(1);
    slices.reset();
    EXPECT_EQ(slices.position, 0);
    ASSERT_TRUE(slices.generateAudio(200, again));
    EXPECT_EQ(again, once);
}

TEST(SineGenerator, NoChannelsStillAdvancesThePosition) {
    SineGenerator generator;
    SampleChunk none;
    // Position follows the frames asked for, not the samples stored.
    EXPECT_EQ(generator.generateAudio(64, none).value(), 64);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(generator.position, 64);
}
