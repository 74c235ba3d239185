// Pyramids the view lets go of lend their storage to the next cached read.
#include "morva/waveform/ZBPeakPyramidRecycler.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

ZBPeakPyramid pyramidOf(size_t levels, size_t peaks) {
    return ZBPeakPyramid(levels, ZBPeakLevel(2, std::vector<vesk::Peak>(peaks, vesk::Peak{-0.5f, 0.5f})));
}

const vesk::Peak* storageOf(const ZBPeakPyramid& pyramid) {
    return pyramid.empty() || pyramid.front().empty() ? nullptr : pyramid.front().front().data();
}

// What the next fill finds: the storage of its buffers, then fails so that they stay spare.
const vesk::Peak* nextStorage(ZBPeakPyramidRecycler& recycler) {
    const vesk::Peak* storage = nullptr;
    EXPECT_EQ(recycler.filled([&](ZBPeakPyramid& buffers) {
        storage = storageOf(buffers);
        return false;
    }),
              nullptr);
    return storage;
}

TEST(PeakPyramidRecycler, ALetGoPyramidsStorageFillsTheNextOne) {
    ZBPeakPyramidRecycler recycler;
    EXPECT_EQ(nextStorage(recycler), nullptr) << "nothing spare at first";

    auto shown = recycler.share(pyramidOf(6, 1000));
    const vesk::Peak* storage = storageOf(*shown);
    // Let go on another thread, as a view's background load may.
    std::thread([held = std::move(shown)]() mutable { held.reset(); }).join();
    EXPECT_EQ(nextStorage(recycler), storage) << "a failed fill keeps the buffers spare";

    const auto next = recycler.filled([](ZBPeakPyramid& buffers) {
        buffers = pyramidOf(6, 1000);
        return true;
    });
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(*next, pyramidOf(6, 1000));
    EXPECT_EQ(nextStorage(recycler), nullptr) << "the spare is lent out";
}

TEST(PeakPyramidRecycler, KeepsTheLargestSpareOnly) {
    ZBPeakPyramidRecycler recycler;
    auto large = recycler.share(pyramidOf(6, 1000));
    auto small = recycler.share(pyramidOf(1, 1000));
    const vesk::Peak* largeStorage = storageOf(*large);
    large.reset();
    small.reset();
    EXPECT_EQ(nextStorage(recycler), largeStorage);
}

TEST(PeakPyramidRecycler, ASpareMadeAheadFillsTheNextRead) {
    ZBPeakPyramidRecycler recycler;
    recycler.prepareSpare([](ZBPeakPyramid& buffers) {
        buffers = pyramidOf(6, 2000);
        return true;
    });
    const vesk::Peak* prepared = nextStorage(recycler);
    ASSERT_NE(prepared, nullptr);
    // Made again, it fills the same buffers.
    recycler.prepareSpare([&](ZBPeakPyramid& buffers) {
        EXPECT_EQ(storageOf(buffers), prepared);
        return true;
    });
    const auto read = recycler.filled([](ZBPeakPyramid& buffers) { return !buffers.empty(); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(storageOf(*read), prepared);
}

} // namespace
