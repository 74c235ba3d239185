/*
 * Checks the tone search on a clean sine and on copies damaged in known ways, each with an upper
 * bound on the stretch it may find.
 */
#include "testsupport/ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<float> tone(size_t frames, double frequency, double rate, double amplitude = 0.5) {
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] =
            static_cast<float>(amplitude * std::sin(6.283185307179586 * frequency * double(i) / rate));
    return samples;
}

} // namespace

TEST(ToneMeasure, AnUnbrokenToneIsOneStretchAndABreakEndsIt) {
    const auto clean = tone(48000, 1000, 48000);
    const auto whole = testsupport::longestUnbrokenTone(clean, 1000, 48000);
    EXPECT_EQ(whole.begin, 0u);
    EXPECT_EQ(whole.length, clean.size());
    EXPECT_NEAR(whole.amplitude, 0.5, 1e-3);

    struct Case {
        const char* name;
        std::vector<float> samples;
        size_t longestAtMost;
    };
    // At 48 samples a period, losing 100 frames shifts the phase by 4 samples, or 30 degrees.
    auto spliced = clean; // 100 frames lost after frame 30000
    spliced.erase(spliced.begin() + 30000, spliced.begin() + 30100);
    auto gapped = clean; // 20 ms of silence
    std::fill(gapped.begin() + 10000, gapped.begin() + 10960, 0.0f);
    auto doubled = clean; // 300 frames played twice
    doubled.insert(doubled.begin() + 20000, clean.begin() + 19700, clean.begin() + 20000);
    // The gap leaves at most the 37040 frames after it, and the repeat the 28300 from its second
    // playing on. A tone 10 Hz off drifts a full turn in 4800 frames, so it cannot follow for
    // 4000.
    for (const Case& c :
         {Case{"splice", spliced, 30000}, Case{"gap", gapped, 48000 - 10960}, Case{"repeat", doubled, 28300},
          Case{"wrong frequency", tone(48000, 1010, 48000), 4000},
          Case{"silence", std::vector<float>(48000), 0}})
        EXPECT_LE(testsupport::longestUnbrokenTone(c.samples, 1000, 48000).length, c.longestAtMost) << c.name;
    // The upper bounds alone would pass a search that finds nothing, so the part before the splice
    // must be found nearly whole.
    EXPECT_GE(testsupport::longestUnbrokenTone(spliced, 1000, 48000).length, 29990u);
}
