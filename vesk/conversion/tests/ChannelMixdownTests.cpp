#include "vesk/conversion/ChannelMixdown.h"

#include <gtest/gtest.h>

using vesk::SampleChunk;

TEST(ChannelMixdown, EverySideIsTheMeanOfItsChannels) {
    // Channel c holds c + 1 in every frame.
    SampleChunk six;
    for (int c = 0; c < 6; ++c)
        six.push_back(std::vector<float>(3, float(c + 1)));
    SampleChunk mixed(5, std::vector<float>(99, 7.0f)); // whatever was there goes
    vesk::mixDownChannels(six, 2, mixed);
    EXPECT_EQ(mixed, (SampleChunk{{3, 3, 3}, {4, 4, 4}})); // (1+3+5)/3, (2+4+6)/3
    vesk::mixDownChannels(six, 1, mixed);
    EXPECT_EQ(mixed, (SampleChunk{{3.5f, 3.5f, 3.5f}}));
    vesk::mixDownChannels(SampleChunk{{1, 2}, {3, 4}, {5, 6}}, 2, mixed);
    EXPECT_EQ(mixed, (SampleChunk{{3, 4}, {3, 4}}));
    vesk::mixDownChannels(SampleChunk{{1, 2}}, 2, mixed);
    EXPECT_EQ(mixed, (SampleChunk{{1, 2}})) << "nothing to mix";
}
