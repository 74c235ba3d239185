// The older rings: the engine's rings with the older answer to a write of nothing or of more than
// the capacity.
#include "v1_FixtureBundle.h"
#include "vesk_v1/v1_RingBuffer.h"
#include "vesk_v1/v1_Utils.h"

#include <numeric>

namespace v1_test {
namespace {

using v1_vesk::Int64;

// Filling all 8 slots and reading them back shows that a full ring is not mistaken for an empty
// one. It also leaves both positions level, ready for the wrap below.
TEST(OlderRings, AFullWriteReadsBackInOrderAndAWriteWrapsAround) {
    v1_vesk::RingBuffer<short> ring(8);
    std::vector<short> in(8), out(8);
    std::iota(in.begin(), in.end(), short{1});
    EXPECT_EQ(ring.writeData(in.data(), 8), 8);
    EXPECT_EQ(ring.availableElements(), 8);
    EXPECT_EQ(ring.readData(out.data(), 8), 8);
    EXPECT_EQ(out, in);

    EXPECT_EQ(ring.writeData(in.data(), 5), 5); // from 0 to 4 of the storage, then across its end
    EXPECT_EQ(ring.readData(out.data(), 5), 5);
    // Starting at slot 5, the six elements take slots 5, 6 and 7, then 0, 1 and 2.
    EXPECT_EQ(ring.writeData(in.data(), 6), 6);
    // Asking for 8 when 6 are stored gives a short read. The last two places of the output still
    // hold older values, so the comparison stops at 6.
    EXPECT_EQ(ring.readData(out.data(), 8), 6);
    EXPECT_EQ(std::vector<short>(out.begin(), out.begin() + 6),
              std::vector<short>(in.begin(), in.begin() + 6));
}

TEST(OlderRings, WritingNothingSaysSoOnlyInTheOlderLog) {
    v1_vesk::RingBuffer<float> ring(4);
    v1_vesk::MultiChannelRingBuffer frames(2, 4);
    auto* list = v1_vesk::makeSymmetricBufferList(2, 4);
    ASSERT_NE(list, nullptr);
    const float one = 1;
    EXPECT_EQ(capturedLog([&] {
                  EXPECT_EQ(ring.writeData(&one, 0), 0);
                  EXPECT_EQ(frames.writeData(list, 0), 0);
              }),
              "");
    // Logging is a global switch, so it is turned off again right after this one write.
    v1_vesk::utils::log::enableLogging();
    const std::string log = capturedLog([&] { EXPECT_EQ(ring.writeData(&one, 0), 0); });
    v1_vesk::utils::log::disableLogging();
    EXPECT_NE(log.find("writing 0 elements?"), std::string::npos) << log;
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_TRUE(frames.isEmpty());
    v1_vesk::freeSymmetricBufferList(list);
}

TEST(OlderRingsDeathTest, AWriteLargerThanTheCapacityStopsTheProcess) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    v1_vesk::RingBuffer<double> ring(4);
    const std::vector<double> five(5, 1.0);
    EXPECT_DEATH(ring.writeData(five.data(), 5), "size of data is bigger than buffer capacity!");
    v1_vesk::MultiChannelRingBuffer frames(1, 4);
    // The list has room for 5 frames, so the ring's capacity of 4 is the only limit exceeded.
    auto* list = v1_vesk::makeSymmetricBufferList(1, 5);
    EXPECT_DEATH(frames.writeData(list, 5), "size of data is bigger than buffer capacity!");
    // The write ended the child process, not this one, so the parent still owns the list and frees
    // it.
    v1_vesk::freeSymmetricBufferList(list);
}

} // namespace
} // namespace v1_test
