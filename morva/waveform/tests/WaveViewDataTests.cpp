// What the view draws from: the kind of data for a range, the pyramid level and its slice, the
// intake of data sets and the refresh's background load.
#include "morva/waveform/tests/WaveViewFixture.h"

#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace wavetest;

// Both limits belong to the finer mode. At 428 points, 4 * 428 = 1712 frames are still drawn from
// raw samples and 1713 from averages; 5 * 44100 = 220500 frames still use averages and 220501 the
// pyramid. An empty range falls under the first limit.
TEST(WaveViewData, RenderingModeBoundaries) {
    struct Case {
        const char* what;
        vesk::Int64 length;
        ZBWaveRenderingMode expected;
    };
    // A 428-point view at 44.1 kHz.
    for (const Case& c :
         {Case{"four frames per point", 4 * 428, ZBWaveRenderingMode::RawSamples},
          Case{"one frame more", 4 * 428 + 1, ZBWaveRenderingMode::Averages},
          Case{"five seconds", 5 * 44100, ZBWaveRenderingMode::Averages},
          Case{"one frame more than five seconds", 5 * 44100 + 1, ZBWaveRenderingMode::PeakLevels},
          Case{"nothing", 0, ZBWaveRenderingMode::RawSamples}})
        EXPECT_EQ(ZBWaveRenderingModeFor(c.length, 428, 44100), c.expected) << c.what;
}

TEST(WaveViewData, LevelChoiceTakesTheNearestCountAndTheLowerIndexOnATie) {
    const auto level = [](size_t peaks, size_t channels = 1) {
        return ZBPeakLevel(channels, std::vector<vesk::Peak>(peaks));
    };
    // Half the document is visible, so 220 peaks count as 110, nearer to the width of 100 than 50
    // or 500. In the tie, 100 and 300 peaks count as 50 and 150, both 50 away, and the lower index
    // wins. The level without channels would fit exactly with 200 peaks but is passed over for
    // 210. If the first level has no channels the answer is -1, even though a later one would fit.
    const vesk::Range half(0, 500);
    struct Case {
        const char* what;
        ZBPeakPyramid pyramid;
        int64_t expected;
    };
    // Half of a 1,000-frame document against a width of 100: a level's peaks count half.
    for (const Case& c :
         {Case{"nearest", {level(100), level(220), level(1000)}, 1},
          Case{"tie: the lower index", {level(100), level(300)}, 0},
          Case{"levels without channels are skipped", {level(100), level(200, 0), level(210)}, 2},
          Case{"empty pyramid", {}, -1},
          Case{"first level without channels", {level(100, 0), level(200)}, -1}})
        EXPECT_EQ(
            ZBWaveView::findMipMapIndexRepresentedRangeDocumentLengthBoundsWidth(c.pyramid, half, 1000, 100),
            c.expected)
            << c.what;
}

// 100 peaks over 1000 frames make ten frames per peak. Both ends are rounded down on their own: 19
// to 41 gives peaks 1 to 4, so three peaks, where dividing the length of 22 would give two. An end
// past the last peak is cut off, and a document length of 0 gives an empty slice.
TEST(WaveViewData, SliceIsTheLevelsPeaksInsideTheRange) {
    const std::vector<vesk::Peak> peaks(100);
    struct Case {
        const char* what;
        vesk::Range range;
        vesk::Int64 documentLength;
        size_t first, count;
    };
    for (const Case& c : {Case{"middle half", vesk::Range(250, 500), 1000, 25, 50},
                          Case{"truncated ends", vesk::Range(19, 22), 1000, 1, 3},
                          Case{"past the end", vesk::Range(900, 500), 1000, 90, 10},
                          Case{"beyond the document", vesk::Range(2000, 10), 1000, 0, 0},
                          Case{"no document length", vesk::Range(0, 10), 0, 0, 0}}) {
        const std::span<const vesk::Peak> slice = ZBWaveView::mipMapSlice(peaks, c.range, c.documentLength);
        EXPECT_EQ(slice.size(), c.count) << c.what;
        // An empty slice has no meaningful start, so the address is compared only when there are
        // peaks.
        if (c.count > 0) {
            EXPECT_EQ(slice.data(), peaks.data() + c.first) << c.what; // a view, not a copy
        }
    }
    EXPECT_TRUE(ZBWaveView::mipMapSlice({}, vesk::Range(0, 10), 10).empty());
}

// The wave layer is painted from a cache until something marks it. waveDraws counts the real
// drawings: setMarkers leaves the count alone, while new selections and new selected marker IDs
// each add one at the next paint.
TEST(WaveViewData, MarkersWaitForTheRefreshWhileSelectionsRedrawAtOnce) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{});
    TestWaveView& view = *under.view;
    under.show(vesk::Range(0, 44100));
    under.paint(); // the wave layer's cache filled once, as at any unchanged frame
    const int drawn = view.waveDraws;
    view.setMarkers({{1, 100, 0, "m"}});
    under.paint();
    EXPECT_EQ(view.waveDraws, drawn);
    view.setSelections({{vesk::Range(10, 100)}});
    under.paint();
    EXPECT_EQ(view.waveDraws, drawn + 1);
    view.setSelectedMarkerIDs({1});
    under.paint();
    EXPECT_EQ(view.waveDraws, drawn + 2);
}

TEST(WaveViewData, IgnoringMetadataReplacesOnlyThePyramid) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{});
    TestWaveView& view = *under.view;
    const std::vector<vesk::Selection> selections{{vesk::Range(5, 10)}};
    const std::vector<vesk::Marker> markers{{7, 30, 0, "kept"}};
    // The first call stores everything. The second passes different values for each argument with
    // the ignore flag set, so any metadata it took over would show in the checks below.
    view.setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
        pyramid(1000, 2, 44100), 40, 1000, selections, markers, {7}, {44100, 2, 4}, false);
    view.setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
        pyramid(2000, 1, 8000), 99, 2000, {}, {}, {}, {8000, 1, 2}, true);
    EXPECT_EQ(view.selections(), selections);
    EXPECT_EQ(view.markers(), markers);
    EXPECT_EQ(view.cursorPosition(), 40);
    EXPECT_EQ(view.documentLength(), 1000);
    EXPECT_EQ(view.channelCount(), 2);
}

// The ranges differ only in their channels. The setter compares begin and length, so it treats the
// second as no change and the stored range stays valid for all channels.
TEST(WaveViewData, SameBeginAndLengthOnOtherChannelsChangesNothing) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{});
    ZBWaveView& view = *under.view;
    view.setRepresentedRange(vesk::Range(100, 5000));
    view.setRepresentedRange(vesk::Range(100, 5000, {1}));
    EXPECT_TRUE(view.representedRange().m_validForAllChanels);
}

// Ten minutes are far above the five-second limit, so in normal mode the pyramid is used and the
// delegate is not asked. Live recording asks it for averages at the same length.
TEST(WaveViewData, LongRangeInLiveRecordingAsksForAverages) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{2, 44100, 44100 * 600});
    TestWaveView& view = *under.view;
    under.show(vesk::Range(0, 44100 * 600));
    EXPECT_EQ(under.delegate->averageLoads, 0);        // the pyramid draws it
    view.switchMode(ZBWaveDisplayMode::RecordingLive); // refreshes
    // The load runs in the background, so its count is read only after the refresh has ended.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !view.hasPendingRefresh(); }));
    EXPECT_EQ(under.delegate->averageLoads, 1);
    EXPECT_EQ(under.delegate->rawLoads, 0);
}

// The cursor's visibility follows the display mode in both directions, with no refresh or paint in
// between.
TEST(WaveViewData, BannerModeHidesTheCursorUntilNormalModeReturns) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 200), Document{});
    TestWaveView& view = *under.view;
    view.switchMode(ZBWaveDisplayMode::RecordingHidden);
    EXPECT_TRUE(view.cursorHidden());
    view.switchMode(ZBWaveDisplayMode::Normal);
    EXPECT_FALSE(view.cursorHidden());
}

// Loads end in any order; the picture must end with the last request's data, which is full
// height where every earlier answer is silence.
TEST(WaveViewData, LastOfManyRefreshesWinsWhateverOrderTheLoadsEndIn) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 140), Document{1, 44100, 44100 * 60});
    TestWaveView& view = *under.view;
    constexpr int kRequests = 1000;
    // The seed is new on each run and is printed with a failure, so that the same latencies can be
    // produced again.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<int> latencies(kRequests);
    for (int& latency : latencies)
        latency = std::uniform_int_distribution<int>(0, 2000)(random);
    std::atomic<int> started{0}, answered{0};
    under.delegate->latency = [&] {
        // Loads may start on several threads at once; the atomic counter gives each its own entry,
        // and the remainder keeps the index inside the table.
        const auto latency = latencies[static_cast<size_t>(started.fetch_add(1) % kRequests)];
        std::this_thread::sleep_for(std::chrono::microseconds(latency));
    };
    const vesk::Int64 last = kRequests - 1;
    // The range's begin doubles as the request's number, so the answer knows whether it serves the
    // last one, 999.
    under.delegate->answer = [&answered, last](const vesk::Range& range) {
        const vesk::Peak peak = range.begin() == last ? vesk::Peak{-1, 1} : vesk::Peak{0, 0};
        ++answered;
        return ZBWaveViewDelegate::ChannelData{std::vector<vesk::Peak>(400, peak)};
    };
    // 44100 frames lie between 1712 and 220500, so each request needs averages from the delegate
    // and starts a load.
    for (vesk::Int64 request = 0; request < kRequests; ++request) {
        view.setRepresentedRange(vesk::Range(request, 44100));
        view.markDirty();
    }
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !view.hasPendingRefresh(); }));
    // No request is dropped or merged: all 1000 loads were answered, and still the last one
    // decides the picture.
    EXPECT_EQ(answered, kRequests);
    // A point well above the centre line is filled only by the last answer.
    EXPECT_TRUE(sameColor(colorAt(under.paint(), 200, 110), hexColor("aee1ff")));
}

TEST(WaveViewData, WithoutADelegateNothingIsLoadedOrDrawn) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 140), Document{1, 44100, 44100 * 60});
    // Only the view lets go of the delegate; the test object still has it, so its load counter can
    // be read.
    under.view->setDelegate({});
    under.show(vesk::Range(0, 44100));
    EXPECT_EQ(under.delegate->averageLoads, 0);
    // The point is the middle of the 428 by 140 view, on the wave's centre line, and it keeps the
    // white background.
    EXPECT_TRUE(sameColor(colorAt(under.paint(), 213, 70), hexColor("ffffff")));
}

// A refresh at a pyramid zoom loads nothing, yet a slow load for the earlier averages range must
// still store nothing once it ends: a later paint of that range (a selection change marks the
// wave layer) would show stale averages.
TEST(WaveViewData, PyramidRefreshKeepsAnEarlierSlowLoadFromStoring) {
    WaveViewUnderTest under(QRectF(0, 0, 428, 140), Document{1, 44100, 44100 * 60});
    TestWaveView& view = *under.view;
    std::atomic<bool> loading{false};
    // The flag tells the test that the load is under way; the sleep then keeps it running while
    // the view moves to the other range.
    under.delegate->latency = [&loading] {
        loading = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    // Full-height peaks, so that stale data would colour a point far from the centre line.
    under.delegate->answer = [](const vesk::Range&) {
        return ZBWaveViewDelegate::ChannelData{std::vector<vesk::Peak>(400, vesk::Peak{-1, 1})};
    };
    // One second needs averages and starts the slow load. The 60 seconds set later are drawn from
    // the pyramid, so that refresh has no load whose result could replace the earlier one.
    const vesk::Range second(0, 44100);
    view.setRepresentedRange(second);
    view.markDirty();
    // The load has read its range before the view moves on.
    while (!loading)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    view.setRepresentedRange(vesk::Range(0, 44100 * 60));
    view.markDirty();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !view.hasPendingRefresh(); }));
    // The single load is the one for the first range; the pyramid range added none.
    EXPECT_EQ(under.delegate->averageLoads, 1);
    // The range is set back without markDirty, so no new load begins, and setSelections marks the
    // wave layer. The paint can therefore show only what is already stored, and a blue point would
    // mean that the late answer had been kept.
    view.setRepresentedRange(second);
    view.setSelections({});
    EXPECT_FALSE(sameColor(colorAt(under.paint(), 200, 110), hexColor("aee1ff")));
}
