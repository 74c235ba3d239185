// Layout of the waveform view and the mapping between frames and points.
#include "morva/waveform/ZBWaveViewLayout.h"
#include "morva/waveform/tests/WaveViewFixture.h"

#include <gtest/gtest.h>

using namespace wavetest;

namespace {

// A 400-point-wide waveform area (plus the 28-point scale) 300 points high.
const QRectF kFrame(0, 0, 428, 300);

// The tolerance only absorbs floating-point noise, so a layout that is off by a fraction of a
// point still fails; `what` names the case in the message.
void expectRect(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

} // namespace

TEST(WaveViewGeometry, ChannelRectanglesAreSlotsInsetAtTopAndBottom) {
    WaveViewUnderTest under(kFrame, Document{3, 44100, 44100});
    const ZBWaveView& view = *under.view;
    struct Case {
        const char* what;
        vesk::Int64 index, count;
        QRectF expected;
    };
    // The 300 points are split into equal slots, and each slot loses 20 points at its top and its
    // bottom. Stereo slots are 150 high, which leaves 110; three channels have slots of 100, which
    // leave 60. As y runs upwards, channel 0 is the top slot, at 150 + 20 = 170. An index outside
    // 0 to count - 1 gives the full area without insets.
    for (const Case& c :
         {Case{"mono", 0, 1, {0, 20, 400, 260}}, Case{"stereo left", 0, 2, {0, 170, 400, 110}},
          Case{"stereo right", 1, 2, {0, 20, 400, 110}}, Case{"third of three", 2, 3, {0, 20, 400, 60}},
          Case{"index 2 of stereo: the whole area", 2, 2, {0, 0, 400, 300}},
          Case{"negative index: the whole area", -1, 2, {0, 0, 400, 300}}})
        expectRect(view.channelRectWithChannelCount(c.index, c.count), c.expected, c.what);
    expectRect(view.waveFormRect(), {0, 0, 400, 300}, "waveform area");
    expectRect(view.scalaRect(), {400, 0, 28, 300}, "scale");
    // The time stamps take up the 20 points that the inset leaves free above the channel, from 280
    // to 300.
    expectRect(view.timestampRectForChannel(0), {0, 280, 400, 20}, "time stamps above channel 0");
}

TEST(WaveViewGeometry, SelectionRectangleSpansItsChannels) {
    WaveViewUnderTest under(kFrame, Document{3, 44100, 44100});
    ZBWaveView& view = *under.view;
    // 4000 frames over 400 points make ten frames per point, so frames 1000 to 2000 cover x from
    // 100 to 200.
    view.setRepresentedRange(vesk::Range(0, 4000));
    struct Case {
        const char* what;
        vesk::Selection selection;
        QRectF expected;
    };
    // A selection without a channel list takes the full height of 300, while a listed channel
    // counts with its inset rectangle. Channels 0 and 2 therefore run from the bottom of channel 2
    // at 20 to the top of channel 0 at 280, which is 260 high. The last case ends at frame 12000,
    // far past the visible 4000, and is cut at x 400.
    for (const Case& c :
         {Case{"all channels", {vesk::Range(1000, 1000)}, {100, 0, 100, 300}},
          Case{"channels 0 and 2 span channel 1 too", {vesk::Range(1000, 1000, {0, 2})}, {100, 20, 100, 260}},
          Case{"channel 1 only", {vesk::Range(1000, 1000, {1})}, {100, 120, 100, 60}},
          Case{"no channels: no area", {vesk::Range(1000, 1000, {})}, {100, 0, 100, 0}},
          Case{"beyond the visible end stops at the edge", {vesk::Range(3000, 9000)}, {300, 0, 100, 300}}})
        expectRect(view.rectForSelection(c.selection), c.expected, c.what);
}

TEST(WaveViewGeometry, CaptionBoxIsAsWideAsItsTextAndAtLeastFifteenHigh) {
    WaveViewUnderTest under(kFrame, Document{1, 44100, 44100});
    ZBWaveView& view = *under.view;
    view.setRepresentedRange(vesk::Range(0, 4000));
    const QRectF channel = view.channelRect(0);
    // At ten frames per point the narrow marker is 10 points wide and the wide one 200. The text
    // is wider than the first but not the second, so the two cover both ways the caption's width
    // is chosen.
    const vesk::Marker narrow{1, 1000, 100, "Chorus"};
    const vesk::Marker wide{2, 1000, 2000, "Chorus"};
    const QRectF narrowRect = view.rectForMarkerInsideRect(narrow, channel);
    const QRectF caption = view.captionRectForMarkerInsideRect(narrow, channel);
    expectRect(narrowRect, {100, 20, 10, 260}, "a range marker's rectangle");
    EXPECT_GT(caption.width(), narrowRect.width()); // the caption sticks out of the narrow range
    EXPECT_GE(caption.height(), ZBWaveViewLayout::kCaptionMinimumHeight);
    // With y running upwards, this compares the top edges: the caption hangs from the top of the
    // marker's rectangle.
    EXPECT_DOUBLE_EQ(caption.y() + caption.height(), narrowRect.y() + narrowRect.height());
    EXPECT_DOUBLE_EQ(view.captionRectForMarkerInsideRect(wide, channel).width(), 200);
    // A marker of length 0 still gets a line one point wide, so that there is something to draw.
    expectRect(view.rectForMarkerInsideRect({3, 2000, 0, "point"}, channel), {200, 20, 1, 260},
               "a point marker");
    // At the document's end the line stays inside the wave, and the flag hangs to its left.
    for (const vesk::Int64 end : {vesk::Int64(3999), vesk::Int64(4000)}) {
        // These frames map to 399.9 and 400, and a line starting there would reach past the area's
        // right edge at 400. Both are expected at 399.
        const vesk::Marker last{4, end, 0, "Marker #1"};
        const QRectF lastLine = view.rectForMarkerInsideRect(last, channel);
        const QRectF lastCaption = view.captionRectForMarkerInsideRect(last, channel);
        expectRect(lastLine, {399, 20, 1, 260}, "a point marker at the end");
        // The flag's right edge lies at 395, five points short of the area's edge.
        EXPECT_DOUBLE_EQ(lastCaption.x() + lastCaption.width() + 5, 400);
    }
    // The handles sit outside the marker, 6 points wide, and are centred on its height: 20 + (260
    // - 48) / 2 = 126.
    expectRect(ZBWaveView::leftHandleRectForMarkerRect({100, 20, 10, 260}), {94, 126, 6, 48}, "left handle");
    expectRect(ZBWaveView::rightHandleRectForMarkerRect({100, 20, 10, 260}), {110, 126, 6, 48},
               "right handle");
}

TEST(WaveViewGeometry, CursorLineStaysInsideTheWaveformArea) {
    WaveViewUnderTest under(kFrame, Document{2, 44100, 44100 * 10});
    TestWaveView& view = *under.view;
    view.setRepresentedRange(vesk::Range(10000, 4000));
    struct Case {
        const char* what;
        vesk::Int64 cursor;
        double x;
    };
    // The view shows frames 10000 to 14000 at ten frames per point. Frame 12000 is 200 points in,
    // and the line is expected at 199; at the right edge it is 399, so its one point of width
    // still fits below 400.
    for (const Case& c :
         {Case{"before the visible begin: left edge", 0, 0}, Case{"at the begin", 10000, 0},
          Case{"in the middle", 12000, 199}, Case{"at the visible end: right edge", 14000, 399},
          Case{"after the end: right edge", 99999, 399}}) {
        // The layer's frame is read straight after the call, so the move must not be animated.
        view.setCursorPositionAnimated(c.cursor, false);
        expectRect(view.cursorRect(), {c.x, 0, 1, 300}, c.what);
        expectRect(view.cursorLayerFrame(), {c.x, 0, 1, 300}, c.what);
    }
}

TEST(WaveViewGeometry, PointsMapToFramesWithinTheDocument) {
    WaveViewUnderTest under(kFrame, Document{2, 44100, 5000});
    ZBWaveView& view = *under.view;
    view.setRepresentedRange(vesk::Range(1000, 4000));
    struct Case {
        double x;
        vesk::Int64 frame;
    };
    // A point maps to 1000 + 10 * x, with the fraction dropped: 100.05 gives 2000.5 and then 2000.
    // Points outside the area are still converted, so -50 gives frame 500, left of the visible
    // range. The limits are those of the document, not of the range: -200 would be frame -1000 and
    // is held at 0, and 428 would be 5280 and is held at 5000.
    for (const Case& c : {Case{0, 1000}, Case{100, 2000}, Case{100.05, 2000}, Case{-200, 0}, Case{-50, 500},
                          Case{399, 4990}, Case{428, 5000}, Case{9000, 5000}})
        EXPECT_EQ(view.pointToSampleOffset({c.x, 17}), c.frame) << c.x;

    EXPECT_DOUBLE_EQ(view.sampleOffsetToPoint(3000).x(), 200);
    EXPECT_DOUBLE_EQ(view.sampleOffsetToPoint(90000).x(), 400); // held at the right edge
    EXPECT_DOUBLE_EQ(view.sampleOffsetToPoint(0).x(), 0);       // held at 0
    view.setRepresentedRange(vesk::Range(1000, 0));
    EXPECT_DOUBLE_EQ(view.sampleOffsetToPoint(3000).x(), 0); // nothing represented: the left edge
    // The right edge does not belong to the area: 399.5 is inside, 400 is not.
    EXPECT_TRUE(view.pointInsideWaveRect({399.5, 299.5}));
    EXPECT_FALSE(view.pointInsideWaveRect({400, 10}));
}

TEST(WaveViewGeometry, WaveformOfNoWidthMapsEveryPointToFrameZero) {
    // The scale takes all 28 points of this frame, so the waveform has no width to divide the
    // range by.
    WaveViewUnderTest under(QRectF(0, 0, 28, 100), Document{1, 44100, 5000});
    under.view->setRepresentedRange(vesk::Range(1000, 4000));
    EXPECT_EQ(under.view->pointToSampleOffset({10, 10}), 0);
}

TEST(WaveViewGeometry, DraggedSelectionRunsFromItsSmallerEnd) {
    struct Case {
        ZBWaveViewSelectionData data;
        vesk::Range expected;
    };
    // A drag to the left from 500 to 200 becomes begin 200 and length 300, and a drag that ends
    // where it began keeps length 0. The last case carries its channel list over into the range.
    for (const Case& c :
         {Case{{500, 200, true, {}}, vesk::Range(200, 300)}, Case{{700, 700, true, {}}, vesk::Range(700, 0)},
          Case{{100, 400, false, {1}}, vesk::Range(100, 300, {1})}})
        EXPECT_EQ(c.data.to_selection().range, c.expected);
}
