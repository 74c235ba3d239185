#include "vesk/conversion/ChannelMixdown.h"

#include <gtest/gtest.h>

#include <vector>

using vesk::SampleChunk;

namespace {

constexpr float h = 0.70710678f; // -3 dB
constexpr float q = 0.5f;        // -6 dB

struct MatrixCase {
    int inputs;
    int outputs;
    std::vector<std::vector<float>> rows; // per output channel, the gain of each input channel
};

} // namespace

// Inputs in WAVE order: 3 L R C; 4 L R Lb Rb; 5 L R C Lb Rb; 6 L R C LFE Lb Rb; 7 L R C LFE Cb Ls Rs;
// 8 L R C LFE Lb Rb Ls Rs.
TEST(ChannelMixdown, EachSpeakerFoldsIntoTheOutputsWithTheStandardCoefficients) {
    const MatrixCase cases[] = {
        {6, 2, {{1, 0, h, 0, h, 0}, {0, 1, h, 0, 0, h}}},
        {6, 1, {{h, h, 1, 0, q, q}}},
        {3, 2, {{1, 0, h}, {0, 1, h}}},
        {4, 2, {{1, 0, h, 0}, {0, 1, 0, h}}},
        {5, 2, {{1, 0, h, h, 0}, {0, 1, h, 0, h}}},
        {7, 2, {{1, 0, h, 0, q, h, 0}, {0, 1, h, 0, q, 0, h}}},
        {8, 2, {{1, 0, h, 0, h, 0, h, 0}, {0, 1, h, 0, 0, h, 0, h}}},
        // 7.1 into 5.1: the LFE stays, side and back surrounds share the one surround of a side.
        {8,
         6,
         {{1, 0, 0, 0, 0, 0, 0, 0},
          {0, 1, 0, 0, 0, 0, 0, 0},
          {0, 0, 1, 0, 0, 0, 0, 0},
          {0, 0, 0, 1, 0, 0, 0, 0},
          {0, 0, 0, 0, 1, 0, 1, 0},
          {0, 0, 0, 0, 0, 1, 0, 1}}},
        // 6.1 into quad: the back centre into both surrounds.
        {7, 4, {{1, 0, h, 0, 0, 0, 0}, {0, 1, h, 0, 0, 0, 0}, {0, 0, 0, 0, h, 1, 0}, {0, 0, 0, 0, h, 0, 1}}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputs << " into " << c.outputs);
        const vesk::MixdownMatrix matrix = vesk::mixdownMatrix(c.inputs, c.outputs);
        for (size_t out = 0; out < vesk::kMostMixdownChannels; ++out)
            for (size_t in = 0; in < vesk::kMostMixdownChannels; ++in) {
                const bool inside = out < c.rows.size() && in < static_cast<size_t>(c.inputs);
                EXPECT_NEAR(matrix[out][in], inside ? c.rows[out][in] : 0.0f, 1e-6f)
                    << "output " << out << ", input " << in;
            }
    }
}

TEST(ChannelMixdown, FiveOneIntoStereoKeepsEachSideAtFullLevelAndLeavesTheLfeOut) {
    // Channel c holds c + 1 in every frame: L 1, R 2, C 3, LFE 4, Ls 5, Rs 6.
    SampleChunk six;
    for (int c = 0; c < 6; ++c)
        six.push_back(std::vector<float>(3, float(c + 1)));
    SampleChunk mixed(5, std::vector<float>(99, 7.0f)); // whatever was there goes
    vesk::mixDownChannels(six, 2, mixed);
    ASSERT_EQ(mixed.size(), 2u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(mixed[0][i], 1 + h * 3 + h * 5, 1e-5f);
        EXPECT_NEAR(mixed[1][i], 2 + h * 3 + h * 6, 1e-5f);
    }
    EXPECT_EQ(mixed[0].size(), 3u);

    // A sound in the left channel alone arrives on the left at its own level, nothing on the right.
    SampleChunk leftOnly(6, std::vector<float>(4, 0.0f));
    leftOnly[0] = {0.5f, -0.25f, 1.0f, 0.0f};
    vesk::mixDownChannels(leftOnly, 2, mixed);
    EXPECT_EQ(mixed, (SampleChunk{{0.5f, -0.25f, 1.0f, 0.0f}, {0, 0, 0, 0}}));

    vesk::mixDownChannels(SampleChunk{{1, 2}}, 2, mixed);
    EXPECT_EQ(mixed, (SampleChunk{{1, 2}})) << "nothing to mix";
    vesk::mixDownChannels(six, 0, mixed);
    EXPECT_TRUE(mixed.empty()) << "no channels asked for";
}
