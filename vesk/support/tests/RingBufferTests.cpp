/*
 * Checks two ring buffers, one for single values and one for frames of several channels, together
 * with the buffer list that carries frames in and out of the second. In both, a write above the
 * capacity is refused whole, a write above the free space drops the oldest unread data, and a read
 * returns what is there, up to the amount asked. The threaded tests share one driver that runs a
 * producer against a consumer. Their producers check the free space before each write, so that
 * nothing is overwritten unread.
 */
#include "vesk/support/RingBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

using vesk::Int64;

namespace {

// Chunk sizes come from a fixed seed so every run asks for the same sizes; MORVA_TEST_SEED tries
// another. Printed so a failing run can be repeated.
unsigned testSeed() {
    const char* chosen = std::getenv("MORVA_TEST_SEED");
    const unsigned seed = chosen ? static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)) : 20240611u;
    std::cout << "seed " << seed << " (set MORVA_TEST_SEED to repeat)\n";
    return seed;
}

// The vector starts with n elements and shrinks to the count the ring reports, so one comparison
// covers both count and content. n must not be negative, since it becomes an unsigned size.
std::vector<float> readAll(vesk::RingBuffer<float>& ring, Int64 n) {
    std::vector<float> out(static_cast<size_t>(n), -1.0f);
    out.resize(static_cast<size_t>(ring.readData(out.data(), n)));
    return out;
}

} // namespace

TEST(RingBuffer, WrapAroundKeepsOrder) {
    vesk::RingBuffer<float> ring(8);
    const float a[] = {0, 1, 2, 3, 4};
    const float b[] = {10, 11, 12, 13, 14, 15};
    // These five take slots 0 to 4, and the read moves on to slot 4. The next six go to slots 5 to
    // 7 and then 0 to 2. The last read joins both pieces: one leftover plus six gives 7, though 8
    // were asked for.
    EXPECT_EQ(ring.writeData(a, 5), 5);
    EXPECT_EQ(readAll(ring, 4), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(ring.writeData(b, 6), 6); // wraps after three elements
    EXPECT_EQ(ring.availableElements(), 7);
    EXPECT_EQ(readAll(ring, 8), (std::vector<float>{4, 10, 11, 12, 13, 14, 15}));
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(readAll(ring, 1), std::vector<float>{});
}

TEST(RingBuffer, RefusedWritesLeaveRingUnchanged) {
    vesk::RingBuffer<short> ring(8);
    const short first[] = {1, 2, 3};
    // Writing three and reading one moves the read position off the start, so a refused write that
    // shifted or reset a position would change the two values read at the end.
    ring.writeData(first, 3);
    short dropped = 0;
    ring.readData(&dropped, 1);

    const std::vector<short> tooMany(9, 7);
    EXPECT_EQ(ring.writeData(tooMany.data(), 9), 0);
    EXPECT_EQ(ring.writeData(tooMany.data(), 0), 0);
    EXPECT_EQ(ring.writeData(tooMany.data(), -3), 0);

    EXPECT_EQ(ring.availableElements(), 2);
    short out[8] = {};
    EXPECT_EQ(ring.readData(out, 8), 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
}

TEST(RingBuffer, EmptyDiscardsEverythingAndRestartsAtTheBeginning) {
    vesk::RingBuffer<double> ring(4);
    const double values[] = {1, 2, 3};
    ring.writeData(values, 3);
    double out[4];
    ring.readData(out, 2);
    ring.empty();
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.availableElements(), 0);
    EXPECT_EQ(ring.readData(out, 4), 0);

    // A full-capacity write after empty() reads back in one slice, in order.
    const double full[] = {5, 6, 7, 8};
    // The ring takes its full capacity of 4 without keeping a slot free, so a full ring and an
    // empty one must remain distinct states.
    EXPECT_EQ(ring.writeData(full, 4), 4);
    EXPECT_EQ(ring.readData(out, 4), 4);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{5, 6, 7, 8}));
}

TEST(RingBuffer, OverrunKeepsOnlyTheNewestCapacityElements) {
    vesk::RingBuffer<float> ring(4);
    const float a[] = {0, 1, 2};
    const float b[] = {3, 4, 5};
    ring.writeData(a, 3);
    // 3 + 3 = 6 elements exceed the capacity by two, yet the write reports all 3 as written. The
    // loss shows in the data read later, not in the return value.
    EXPECT_EQ(ring.writeData(b, 3), 3); // overwrites 0 and 1, unread
    EXPECT_EQ(ring.availableElements(), 4);
    EXPECT_EQ(readAll(ring, 4), (std::vector<float>{2, 3, 4, 5}));
    EXPECT_TRUE(ring.isEmpty());
}

// Refusals and misuse are logged in the engine's shape under the ring operation's signature.
TEST(RingBuffer, RefusalsAndOversizedReadsAreLogged) {
    vesk::RingBuffer<float> ring(4);
    const std::vector<float> data(5, 1.0f);
    std::vector<float> out(8);
    const struct {
        std::function<void()> call;
        const char* level;
        const char* operation;
        const char* message;
    } cases[] = {
        {[&] { ring.writeData(data.data(), 5); }, "[WARN] ", "writeData",
         "{\n\tsize of data is bigger than buffer capacity!\n}\n"},
        {[&] { ring.writeData(data.data(), 0); }, "[WARN] ", "writeData", "{\n\twriting 0 elements?\n\n}\n"},
        {[&] { ring.readData(out.data(), 8); }, "[FATAL] ", "readData",
         "{\n\tread size if bigger than buffer capacity!\n}\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        c.call();
        const std::string logged = testing::internal::GetCapturedStderr();
        // Matched in pieces, because the part of the signature between prefix and operation name
        // is left open. The oversized read is logged as fatal but still returns, since the loop
        // goes on to check its output.
        EXPECT_THAT(logged,
                    testing::AllOf(testing::HasSubstr(std::string(c.level) + "vesk::Int64 vesk::RingBuffer"),
                                   testing::HasSubstr(c.operation), testing::HasSubstr(c.message)));
    }
}

TEST(RingBuffer, ReadLargerThanCapacityStaysInsideRingAndOutput) {
    vesk::RingBuffer<unsigned char> ring(4);
    const unsigned char in[] = {1, 2, 3, 4};
    ring.writeData(in, 4);
    // The fill value marks bytes the ring has not written: 64 are asked for, 4 arrive, and the
    // other 60 must still hold the mark.
    std::vector<unsigned char> out(64, 0xEE);
    EXPECT_EQ(ring.readData(out.data(), 64), 4);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 4),
              (std::vector<unsigned char>{1, 2, 3, 4}));
    for (size_t i = 4; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE) << "byte " << i << " written beyond what the ring held";
}

TEST(RingBuffer, ZeroCapacityRingRefusesEverything) {
    vesk::RingBuffer<float> ring(0);
    float value = 1;
    EXPECT_EQ(ring.writeData(&value, 1), 0);
    EXPECT_EQ(ring.readData(&value, 1), 0);
    EXPECT_TRUE(ring.isEmpty());
}

// Runs a producer thread and a consumer (the calling thread) over one ring until the consumer has
// checked `total` elements or either side stops. produce(next) writes a chunk that starts at
// element `next` and returns its size (0: no space yet, -1: refused); consume(expected) reads a
// chunk, checks it and returns its size (-1: wrong data).
template <typename Produce, typename Consume>
void runProducerAndConsumer(Int64 total, Produce produce, Consume consume) {
    // Shared by both threads: whichever side fails sets it, and the other leaves its loop. Without
    // it the producer could wait for space that is never freed, or the consumer for data that
    // never comes.
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        Int64 next = 0;
        while (next < total && !stop) {
            const Int64 n = produce(next);
            if (n < 0) {
                // Not a fatal assertion, since that would return from the lambda before stop is
                // set and leave the consumer spinning.
                ADD_FAILURE() << "a write within the free space was refused";
                stop = true;
            } else if (n == 0) {
                std::this_thread::yield();
            }
            next += std::max<Int64>(n, 0);
        }
    });
    Int64 expected = 0;
    while (expected < total && !stop) {
        const Int64 got = consume(expected);
        if (got < 0)
            stop = true;
        else if (got == 0)
            std::this_thread::yield();
        expected += std::max<Int64>(got, 0);
    }
    // On a normal end the producer has nothing left to write. Setting stop again makes sure that
    // the join does not wait for one that still has.
    stop = true;
    producer.join();
    EXPECT_EQ(expected, total);
}

// One producer writes 0, 1, 2, ... in random chunks, never more than the free space; one consumer
// reads in random chunks and checks that every number arrives once and in order.
TEST(RingBuffer, TwoThreadsPassEveryElementInOrder) {
    const unsigned seed = testSeed();
    constexpr Int64 kTotal = 200000;
    constexpr Int64 kCapacity = 61; // odd, so chunks wrap at every offset
    vesk::RingBuffer<double> ring(kCapacity);

    // One generator per thread, because they must not be used by two at once, and different seeds
    // so that write and read sizes do not run in step.
    std::mt19937 writeSizes(seed), readSizes(seed + 1);
    std::vector<double> in(kCapacity), out(kCapacity);
    runProducerAndConsumer(
        kTotal,
        [&](Int64 next) -> Int64 {
            const Int64 n = std::min<Int64>(std::uniform_int_distribution<Int64>(1, kCapacity)(writeSizes),
                                            kTotal - next);
            // Only this thread adds elements, so the consumer can at most enlarge the free space
            // between this check and the write. Without the check a write could overwrite unread
            // elements and break the sequence.
            if (kCapacity - ring.availableElements() < n)
                return 0; // no room yet: try again with another size
            for (Int64 i = 0; i < n; ++i)
                in[size_t(i)] = double(next + i);
            return ring.writeData(in.data(), n) == n ? n : -1;
        },
        [&](Int64 expected) -> Int64 {
            const Int64 got =
                ring.readData(out.data(), std::uniform_int_distribution<Int64>(1, kCapacity)(readSizes));
            for (Int64 i = 0; i < got; ++i)
                if (out[size_t(i)] != double(expected + i)) {
                    ADD_FAILURE() << "seed " << seed << ": got " << out[size_t(i)] << ", expected "
                                  << expected + i;
                    return -1;
                }
            return got;
        });
    EXPECT_TRUE(ring.isEmpty());
}

TEST(SymmetricBufferList, ChannelsLieOneAfterAnotherInOneZeroedBlock) {
    vesk::SymmetricBufferList* list = vesk::createSymmetricBufferList(2, 512);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->channelCount, 2);
    EXPECT_EQ(list->frames, 512);
    // Channel 1 starts right after channel 0's 512 frames, so the loop below can check all 2 * 512
    // = 1024 values through the first channel's pointer.
    EXPECT_EQ(list->channels[1], list->channels[0] + 512);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(list->channels[0][i], 0.0f);
    vesk::freeSymmetricBufferList(list);
    vesk::freeSymmetricBufferList(nullptr);

    EXPECT_EQ(vesk::createSymmetricBufferList(33, 16), nullptr);
    EXPECT_EQ(vesk::createSymmetricBufferList(2, -1), nullptr);
}

namespace {

// Pairs the create function with its free function, so a list is released on each way out of a
// test, a failed assertion included.
struct ListDeleter {
    void operator()(vesk::SymmetricBufferList* list) const { vesk::freeSymmetricBufferList(list); }
};
using List = std::unique_ptr<vesk::SymmetricBufferList, ListDeleter>;

// Frame i of channel c holds i + c * 1e6 (exact in a float for the sizes used here).
float staircase(Int64 frame, Int64 channel) {
    // Both parts can be read off a value: 2000005 is frame 5 of channel 2. The largest value used,
    // 2099999, is below 2^24, up to which a float holds each whole number.
    return float(frame + channel * 1000000);
}

// firstFrame shifts the content, not the position: staircaseList(3, 5, 6) holds frames 5 to 10 at
// indexes 0 to 5. Successive writes can thus continue one numbered stream.
List staircaseList(Int64 channels, Int64 firstFrame, Int64 frames) {
    List list(vesk::createSymmetricBufferList(channels, frames));
    for (Int64 c = 0; c < channels; ++c)
        for (Int64 i = 0; i < frames; ++i)
            list->channels[c][i] = staircase(firstFrame + i, c);
    return list;
}

} // namespace

TEST(MultiChannelRingBuffer, WrapsAllChannelsTogether) {
    vesk::MultiChannelRingBuffer ring(3, 8);
    List out(vesk::createSymmetricBufferList(3, 8));
    EXPECT_EQ(ring.readData(4, out.get()), 0);
    EXPECT_EQ(ring.writeData(staircaseList(3, 0, 5).get(), 5), 5);
    EXPECT_EQ(ring.readData(4, out.get()), 4);
    // One frame is left over, and six more run past the end of the 8 slots and make 7. The read of
    // 8 then returns frames 4 to 10.
    EXPECT_EQ(ring.writeData(staircaseList(3, 5, 6).get(), 6), 6);
    EXPECT_EQ(ring.availableElements(), 7);
    EXPECT_EQ(ring.readData(8, out.get()), 7);
    for (Int64 c = 0; c < 3; ++c)
        for (Int64 i = 0; i < 7; ++i)
            EXPECT_EQ(out->channels[c][i], staircase(4 + i, c)) << "channel " << c << " frame " << i;
    EXPECT_TRUE(ring.isEmpty());
}

TEST(MultiChannelRingBuffer, RefusedWritesLeaveRingUnchanged) {
    vesk::MultiChannelRingBuffer ring(2, 4);
    ring.writeData(staircaseList(2, 0, 2).get(), 2);
    // Refused in turn: more frames than the capacity, a count of 0 although the list holds a
    // frame, too few channels, and no list. The two frames written first must survive all of it.
    EXPECT_EQ(ring.writeData(staircaseList(2, 0, 5).get(), 5), 0);
    EXPECT_EQ(ring.writeData(staircaseList(2, 0, 1).get(), 0), 0);
    EXPECT_EQ(ring.writeData(staircaseList(1, 0, 1).get(), 1), 0); // fewer channels than the ring
    EXPECT_EQ(ring.writeData(nullptr, 1), 0);
    EXPECT_EQ(ring.availableElements(), 2);
    List out(vesk::createSymmetricBufferList(2, 4));
    EXPECT_EQ(ring.readData(4, out.get()), 2);
    EXPECT_EQ(out->channels[1][1], staircase(1, 1));

    vesk::MultiChannelRingBuffer noChannels(0, 4);
    EXPECT_EQ(noChannels.writeData(staircaseList(2, 0, 1).get(), 1), 0);
    EXPECT_TRUE(noChannels.isEmpty());
}

TEST(MultiChannelRingBuffer, OverrunIsReportedPerChannelAndKeepsNewestFrames) {
    vesk::MultiChannelRingBuffer ring(2, 4);
    ring.writeData(staircaseList(2, 0, 3).get(), 3);
    testing::internal::CaptureStdout();
    // 3 + 3 frames exceed the capacity of 4 by two, so frames 0 and 1 are lost. Each of the two
    // channels prints its own line, hence the same text twice.
    EXPECT_EQ(ring.writeData(staircaseList(2, 3, 3).get(), 3), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "buffer overrun! increase cap: 3/4\nbuffer overrun! increase cap: 3/4\n");
    EXPECT_EQ(ring.capacity(), 4);
    EXPECT_EQ(ring.availableElements(), 4);

    // A new list is zeroed and none of the expected frames is 0, so zeros after the fourth frame
    // show that nothing was written there.
    List out(vesk::createSymmetricBufferList(2, 64));
    EXPECT_EQ(ring.readData(64, out.get()), 4); // a read above the capacity is clamped to it
    for (Int64 c = 0; c < 2; ++c) {
        for (Int64 i = 0; i < 4; ++i)
            EXPECT_EQ(out->channels[c][i], staircase(2 + i, c));
        for (Int64 i = 4; i < 64; ++i)
            ASSERT_EQ(out->channels[c][i], 0.0f) << "written beyond what the ring held";
    }
}

TEST(MultiChannelRingBuffer, EmptyZeroesAndRestarts) {
    vesk::MultiChannelRingBuffer ring(2, 4);
    // The old content starts at frame 1 and the new at 9, so stale frames could not pass for new
    // ones in the last check.
    ring.writeData(staircaseList(2, 1, 3).get(), 3);
    ring.empty();
    EXPECT_TRUE(ring.isEmpty());
    List out(vesk::createSymmetricBufferList(2, 4));
    EXPECT_EQ(ring.readData(4, out.get()), 0);
    EXPECT_EQ(ring.writeData(staircaseList(2, 9, 4).get(), 4), 4);
    EXPECT_EQ(ring.readData(4, out.get()), 4);
    EXPECT_EQ(out->channels[1][3], staircase(12, 1));
}

// The player writes blocks on its queue while the render callback drains them: every frame
// arrives once, in order, and with the same frame number in every channel.
TEST(MultiChannelRingBuffer, TwoThreadsKeepChannelsAligned) {
    const unsigned seed = testSeed();
    constexpr Int64 kChannels = 3;
    constexpr Int64 kTotal = 100000;
    constexpr Int64 kCapacity = 509;
    vesk::MultiChannelRingBuffer ring(kChannels, kCapacity);

    std::mt19937 writeSizes(seed), readSizes(seed + 1);
    List out(vesk::createSymmetricBufferList(kChannels, kCapacity));
    runProducerAndConsumer(
        kTotal,
        [&](Int64 next) -> Int64 {
            const Int64 n = std::min<Int64>(std::uniform_int_distribution<Int64>(1, kCapacity)(writeSizes),
                                            kTotal - next);
            if (ring.capacity() - ring.availableElements() < n)
                return 0; // no room yet: try again with another size
            List block = staircaseList(kChannels, next, n);
            return ring.writeData(block.get(), n) == n ? n : -1;
        },
        [&](Int64 expected) -> Int64 {
            const Int64 got =
                ring.readData(std::uniform_int_distribution<Int64>(1, kCapacity)(readSizes), out.get());
            // Goes frame by frame across the channels, so a ring that advanced one channel ahead
            // of another is caught at the first frame that differs.
            for (Int64 i = 0; i < got; ++i)
                for (Int64 c = 0; c < kChannels; ++c)
                    if (out->channels[c][i] != staircase(expected + i, c)) {
                        ADD_FAILURE() << "seed " << seed << ": channel " << c << " frame " << expected + i
                                      << " holds " << out->channels[c][i];
                        return -1;
                    }
            return got;
        });
    EXPECT_TRUE(ring.isEmpty());
}
