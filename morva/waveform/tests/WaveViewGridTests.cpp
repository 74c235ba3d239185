// The time grid, its stepping and the time stamps' texts.
#include "morva/waveform/tests/WaveViewFixture.h"

#include <gtest/gtest.h>

using namespace wavetest;

namespace {

std::vector<vesk::Int64> stepsFrom(vesk::Int64 first, vesk::Int64 step, vesk::Int64 last) {
    std::vector<vesk::Int64> offsets;
    for (vesk::Int64 offset = first; offset <= last; offset += step)
        offsets.push_back(offset);
    return offsets;
}

} // namespace

TEST(WaveViewGrid, OffsetsHoldElevenToTwentyOneIntervals) {
    struct Case {
        const char* what;
        double rate;
        vesk::Range range;
        std::vector<vesk::Int64> expected;
    };
    for (const Case& c : {
             // 20 intervals double the step to 10, which halves it back: half seconds.
             Case{"10 s", 44100, vesk::Range(0, 441000), stepsFrom(0, 22050, 441000)},
             Case{"100 s: every 8 s", 44100, vesk::Range(0, 4410000), stepsFrom(0, 352800, 4410000)},
             Case{"a begin off the step starts below it", 44100, vesk::Range(22100, 441000),
                  stepsFrom(22050, 22050, 463100)},
             Case{"a few frames: one frame apart", 44100, vesk::Range(5, 8), stepsFrom(5, 1, 13)},
             Case{"a rate below 2 frames per second: none", 1, vesk::Range(0, 100), {}},
         }) {
        WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, c.rate, 10000000});
        under.view->setRepresentedRange(c.range);
        EXPECT_EQ(under.view->gridOffsets(), c.expected) << c.what;
    }
}

TEST(WaveViewGrid, NextAndPreviousStepAlongTheGridWithinTheDocument) {
    // At 200 frames per second the step is 100 frames over 1,500 visible frames.
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, 200, 10000});
    ZBWaveView& view = *under.view;
    view.setRepresentedRange(vesk::Range(0, 1500));
    ASSERT_EQ(view.gridOffsets().size(), 16u);
    struct Case {
        vesk::Int64 from, next, previous;
    };
    for (const Case& c : {Case{150, 200, 0}, Case{200, 300, 100}, Case{0, 100, 0}, Case{5000, 5100, 1500}})
        EXPECT_TRUE(view.nextGridPositionForSampleOffset(c.from) == c.next &&
                    view.prevnousGridPositionForSampleOffset(c.from) == c.previous)
            << c.from;
    view.setDocumentLength(160);
    EXPECT_EQ(view.nextGridPositionForSampleOffset(150), 160);
    EXPECT_EQ(view.prevnousGridPositionForSampleOffset(1000), 160);
}

TEST(WaveViewGrid, WithoutGridLinesStepsLeaveTheFrame) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, 1, 10000});
    under.view->setRepresentedRange(vesk::Range(0, 1500));
    EXPECT_EQ(under.view->nextGridPositionForSampleOffset(77), 77);
    EXPECT_EQ(under.view->prevnousGridPositionForSampleOffset(77), 77);
}

TEST(WaveViewGrid, TimeStampTexts) {
    using vesk::utils::math::timeInfoFromSeconds;
    struct Case {
        double seconds;
        ZBWaveRenderingMode mode;
        const char* expected;
    };
    for (const Case& c : {Case{65.25, ZBWaveRenderingMode::Averages, "01:05.250"},
                          Case{3725.5, ZBWaveRenderingMode::PeakLevels, "01:02:05.500"},
                          Case{0.000125, ZBWaveRenderingMode::RawSamples, "00:00.000125"}})
        EXPECT_EQ(ZBWaveView::formatTimeInfoRenderingMode(timeInfoFromSeconds(c.seconds), c.mode),
                  c.expected);
}

TEST(WaveViewGrid, TimeStampsOfLateFramesStayExact) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, 44100, 44100LL * 36000});
    struct Case {
        double frame;
        ZBWaveRenderingMode mode;
        const char* expected;
    };
    // Single precision gives "07:33.514740" for the first and is off by milliseconds for the others.
    for (const Case& c : {Case{20000001, ZBWaveRenderingMode::RawSamples, "07:33.514762"},
                          Case{1585514763, ZBWaveRenderingMode::RawSamples, "09:59:12.715714"},
                          Case{1585514763, ZBWaveRenderingMode::PeakLevels, "09:59:12.716"}})
        EXPECT_EQ(under.view->timestampForFrameRenderingMode(c.frame, c.mode), c.expected);
}

TEST(WaveViewGrid, GridPointCountNeverExceedsTheRepresentedLength) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{1, 44100, 44100});
    ZBWaveView& view = *under.view;
    view.setRepresentedRange(vesk::Range(0, 6));
    EXPECT_DOUBLE_EQ(view.gridPointCount(), 6);
    view.setRepresentedRange(vesk::Range(0, 600));
    EXPECT_DOUBLE_EQ(view.gridPointCount(), 15);
    view.setRepresentedRange(vesk::Range(0, 0));
    EXPECT_FLOAT_EQ(view.xposForSampleLoc(300), 0);
}
