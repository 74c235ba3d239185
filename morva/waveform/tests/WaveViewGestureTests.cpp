// Zooming and panning the waveform view with the wheel, the trackpad and a pinch: the frame under
// the pointer stays there, also far into a 10-hour document at one frame per point.
#include "morva/waveform/tests/WaveViewMouseFixture.h"

#include <gtest/gtest.h>

using namespace wavetest;
using Log = std::vector<std::string>;

namespace {

constexpr vesk::Int64 kTenHours = 44100LL * 36000;
// Qt's wheel deltas: one notch is 120 eighths of a degree; positive y is turned away from the user.
const QPoint kNotchAway(0, 120), kNotchTowards(0, -120);

} // namespace

TEST_F(WaveViewMouseTest, WheelZoomKeepsTheFrameUnderThePointer) {
    struct Case {
        const char* name;
        vesk::Int64 documentLength;
        vesk::Range shown;
        double x;
        QPoint pixels, notches;
    };
    const Case cases[] = {
        {"left edge, notch", 100000, {20000, 10000}, 0, {}, kNotchTowards},
        {"middle, notch", 100000, {20000, 10000}, 500, {}, kNotchTowards},
        {"middle, zoom out", 100000, {20000, 10000}, 500, {}, kNotchAway},
        {"trackpad, off centre", 100000, {20000, 10000}, 737, {0, -40}, {}},
        // One frame per point near the end of a 10-hour document: a float would put it tens of frames off.
        {"ten hours, one frame per point", kTenHours, {kTenHours - 5000, 1000}, 333, {0, -25}, {}},
        {"ten hours, trackpad zoom out", kTenHours, {kTenHours - 50000, 1000}, 871, {0, 25}, {}},
    };
    for (const Case& c : cases) {
        make(2, c.documentLength, c.shown);
        const vesk::Int64 anchor = view->pointToSampleOffset({c.x, kInner0});
        wheel(c.x, kInner0, c.pixels, c.notches);
        const vesk::Range shown = view->representedRange();
        EXPECT_NE(shown.length(), c.shown.length()) << c.name;
        EXPECT_EQ(view->pointToSampleOffset({c.x, kInner0}), anchor) << c.name;
        EXPECT_EQ(takeLog(), (Log{"range " + describe(shown)})) << c.name;
    }

    // At the left edge the begin stays; one notch on this 300-point view zooms by a thirtieth.
    make(2, 100000, {20000, 9000});
    wheel(0, kInner0, {}, kNotchTowards);
    EXPECT_EQ(view->representedRange().begin(), 20000);
    EXPECT_NEAR(static_cast<double>(view->representedRange().length()), 8700, 1);
}

TEST_F(WaveViewMouseTest, WheelEdgeCases) {
    // Both deltas zero: a zoom by nothing, still reported.
    make(2, 100000, {20000, 10000});
    wheel(500, kInner0, {}, {});
    EXPECT_EQ(takeLog(), (Log{"range 20000-30000"}));

    // The whole document shown: zooming out does nothing.
    make(2, 100000, {0, 100000});
    wheel(500, kInner0, {}, kNotchAway);
    EXPECT_TRUE(takeLog().empty());

    // An empty document: zooming in shows it whole, zooming out and panning do nothing.
    make(2, 0, {0, 0});
    wheel(500, kInner0, {}, kNotchTowards);
    wheel(500, kInner0, {}, kNotchAway);
    wheel(500, kInner0, {}, {120, 0});
    EXPECT_EQ(takeLog(), (Log{"range 0-0"}));

    // Recording without the waveform, or locked: nothing.
    make(2, 100000, {20000, 10000});
    view->switchMode(ZBWaveDisplayMode::RecordingHidden);
    wheel(500, kInner0, {}, kNotchTowards);
    make(2, 100000, {20000, 10000});
    view->lock();
    wheel(500, kInner0, {}, kNotchTowards);
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(WaveViewMouseTest, HorizontalScrollsPan) {
    struct Case {
        const char* name;
        vesk::Range shown;
        QPoint pixels, notches;
        Log expected;
    };
    const Case cases[] = {
        {"a notch shows 5 % earlier", {20000, 10000}, {}, {120, 0}, {"range 19500-29500"}},
        {"a notch the other way, later", {20000, 10000}, {}, {-120, 0}, {"range 20500-30500"}},
        {"at the start nothing moves", {0, 10000}, {}, {120, 0}, {}},
        {"at the end nothing moves", {90000, 10000}, {}, {-120, 0}, {}},
        {"trackpad at one frame per point", {20000, 1000}, {7, 0}, {}, {"range 19993-20993"}},
        {"trackpad at ten frames per point", {20000, 10000}, {-3, 1}, {}, {"range 20097-30097"}},
    };
    for (const Case& c : cases) {
        make(2, 100000, c.shown);
        wheel(500, kInner0, c.pixels, c.notches);
        EXPECT_EQ(takeLog(), c.expected) << c.name;
    }
}

TEST_F(WaveViewMouseTest, PinchZoomsAroundTheFrameUnderThePointerAtItsBeginning) {
    make(2, kTenHours, {kTenHours / 2, 100000});
    const vesk::Int64 anchor = view->pointToSampleOffset({300, kInner0});
    pinch(Qt::BeginNativeGesture, 300, kInner0);
    pinch(Qt::ZoomNativeGesture, 640, kInner0, 0.2);
    pinch(Qt::ZoomNativeGesture, 640, kInner0, 0.3);
    pinch(Qt::EndNativeGesture, 640, kInner0);
    // Two steps of 10 % and 15 %, the anchor now under the pointer where it has moved to.
    EXPECT_NEAR(static_cast<double>(view->representedRange().length()), 76500, 2);
    EXPECT_EQ(view->pointToSampleOffset({640, kInner0}), anchor);
    EXPECT_EQ(takeLog().size(), 2u);

    // Spreading out past the whole document stops there.
    make(2, 100000, {0, 100000});
    pinch(Qt::BeginNativeGesture, 300, kInner0);
    pinch(Qt::ZoomNativeGesture, 300, kInner0, -0.5);
    EXPECT_TRUE(takeLog().empty());
}
