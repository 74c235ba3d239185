// The overview strip's gestures through real Qt events: what each press, drag, release and scroll
// reports, the zones that decide between moving and resizing the box, and how the box and the
// cursor follow what the controller hands in.
#include "morva/waveform/tests/MiniMapFixture.h"
#include "morva/waveform/tests/WaveViewFixture.h"
#include "platform/ui/Animator.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace wavetest {
namespace {

using vesk::Int64;
using vesk::Range;

// 1000 points over 100,000 frames: 100 frames a point; the box (40,000 + 10,000) lies at 400 ... 500.
class MiniMapGestures : public ::testing::Test {
protected:
    // Tests that need another document length or box call show() again, which replaces this view.
    void SetUp() override { show(100000, Range(40000, 10000)); }

    // Builds a new view on each call, so no gesture state carries over from one table case to the
    // next. The strip is always 1000 points wide, so documentLength / 1000 is the number of frames
    // a point covers.
    void show(Int64 documentLength, const Range& range) {
        view.reset(uip::View::create<TestMiniMapView>(QRectF(0, 0, 1000, 40)));
        view->setDelegate(delegate);
        view->setDataDisplayRangeCursorPositionDocumentLenght(envelope(2, 1000, 60), range, 0,
                                                              documentLength);
        // One delegate serves every view made here, so what it recorded earlier must go; the tests
        // count reports from zero.
        delegate->reports.clear();
    }

    std::vector<Report>& reports() { return delegate->reports; }

    std::shared_ptr<RecordingMiniMapDelegate> delegate = std::make_shared<RecordingMiniMapDelegate>();
    std::unique_ptr<TestMiniMapView> view;
};

// Writes a range as begin+length, for instance 40000+10000, so a failed comparison prints both
// numbers.
std::string describe(const Range& range) {
    return std::to_string(range.begin()) + "+" + std::to_string(range.length());
}

TEST_F(MiniMapGestures, DragsReportTheBoxTheyAskFor) {
    struct Case {
        const char* what;
        Int64 documentLength;
        Range shown;
        double pressX, dragX;
        Range reported;
    };
    // At 100 frames a point, 420 to 620 is 200 points, so the begin moves by 20,000 to 60,000.
    // From 450 to 990 it would reach 94,000, but is held at 100,000 - 10,000 - 128 = 89,872. A
    // dragged left side keeps the right end at 50,000, hence 49,872 + 128. In the 100-frame
    // document a point is a tenth of a frame and the box starts at 500; 100 - 128 would be
    // negative, so the begin is 0 and the length 100.
    const Case cases[] = {
        // The grabbed middle follows the pointer with the offset of the press.
        {"box follows the pointer", 100000, Range(40000, 10000), 420, 620, Range(60000, 10000)},
        {"box stops 128 frames before the end", 100000, Range(40000, 10000), 450, 990, Range(89872, 10000)},
        {"box stops at 0", 100000, Range(40000, 10000), 450, 10, Range(0, 10000)},
        {"left side past the right keeps 128, right end fixed", 100000, Range(40000, 10000), 390, 700,
         Range(49872, 128)},
        {"right side past the left keeps 128 from the begin", 100000, Range(40000, 10000), 510, 100,
         Range(40000, 128)},
        {"left side past the view's edge begins at 0", 100000, Range(40000, 10000), 390, -50,
         Range(0, 50000)},
        {"right side past the end stops at the end", 100000, Range(40000, 10000), 510, 1200,
         Range(40000, 60000)},
        // A document shorter than the shortest box used to get a negative begin.
        {"left side on a 100-frame document begins at 0", 100, Range(50, 50), 490, 700, Range(0, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case releases its drag, so each one needs the new view.
        show(c.documentLength, c.shown);
        press(*view, c.pressX);
        drag(*view, c.dragX);
        // Fatal on purpose: back() on an empty vector is undefined.
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(describe(reports().back().range), describe(c.reported));
        EXPECT_FALSE(reports().back().isFinal);
        EXPECT_EQ(view->displayRange(), c.shown) << "the view waits for its controller";
    }
}

TEST_F(MiniMapGestures, PressZonesChooseBetweenResizingMovingAndJumping) {
    // 10 points left of the box: the left side.
    press(*view, 390);
    // A resize also keeps the offset of the press: 10 points left of the press moves the begin by
    // 1,000 frames to 39,000, not to the pointer's own 38,000. The right end stays at 50,000.
    drag(*view, 380);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(describe(reports().back().range), describe(Range(39000, 11000)));
    // The release reports too, so the list is cleared before the next gesture is counted.
    release(*view, 380);
    reports().clear();

    // The box's first 8 points also lie in the left zone, but move the whole box.
    press(*view, 404);
    // Ten points right moves the begin to 41,000. The unchanged length tells a move from a resize,
    // which would give 41000+9000.
    drag(*view, 414);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(describe(reports().back().range), describe(Range(41000, 10000)));
    release(*view, 414);
    reports().clear();

    // 20 points left of it: the box's middle jumps to the click at once, and the gesture is over.
    press(*view, 380);
    // Point 380 is frame 38,000; less half the box's 10,000 frames, the begin is 33,000.
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(describe(reports().back().range), describe(Range(33000, 10000)));
    EXPECT_TRUE(reports().back().isFinal);
    drag(*view, 300);
    release(*view, 300);
    EXPECT_EQ(reports().size(), 1u) << "a drag after a jump does nothing";
}

TEST_F(MiniMapGestures, EveryDragStepReportsAndTheReleaseOnceMoreAsFinal) {
    press(*view, 450);
    drag(*view, 500);
    drag(*view, 550);
    release(*view, 560);
    // Two drags and the release make three; the press inside the box reports nothing by itself.
    ASSERT_EQ(reports().size(), 3u);
    EXPECT_FALSE(reports()[0].isFinal);
    EXPECT_FALSE(reports()[1].isFinal);
    EXPECT_TRUE(reports()[2].isFinal);
    // The release counts with its own position: 560 is 110 points from the press, so 51,000, where
    // the last drag at 550 gave 50,000.
    EXPECT_EQ(describe(reports()[2].range), describe(Range(51000, 10000)));
}

TEST_F(MiniMapGestures, ALockedViewSendsNothing) {
    // The gestures below cover a box drag, a jump, a pan and a zoom, each of which would report on
    // an unlocked view.
    view->lock();
    press(*view, 450);
    drag(*view, 600);
    release(*view, 600);
    press(*view, 100);
    wheel(*view, 30, 0);
    wheel(*view, 0, -6);
    EXPECT_TRUE(reports().empty());
    view->unlock();
    // The same press at 100 that was ignored above now jumps. Exactly one report also shows that
    // nothing from the locked time is sent late.
    press(*view, 100);
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(MiniMapGestures, WheelZoomsAroundTheBoxMiddleAndPansByPoints) {
    struct Case {
        const char* what;
        Range shown;
        double dx, dy;
        Range reported;
    };
    // The strip is 40 points high: 10 points of vertical scroll zoom by a quarter.
    const Case cases[] = {
        {"zoom in keeps the middle", Range(40000, 10000), 0, -10, Range(41250, 7500)},
        {"zoom out keeps the middle", Range(40000, 10000), 0, 10, Range(38750, 12500)},
        {"zoom out at the start stays inside", Range(0, 10000), 0, 10, Range(0, 12500)},
        {"pan right", Range(40000, 10000), 30, 0, Range(43000, 10000)},
        {"pan left", Range(40000, 10000), -30, 5, Range(37000, 10000)},
        {"pan stops at the end", Range(88000, 10000), 30, 0, Range(90000, 10000)},
    };
    // Zooming in, 10,000 becomes 7,500 around the middle 45,000, so the begin is 45,000 - 3,750 =
    // 41,250. Zooming out at the start would begin at 5,000 - 6,250, which is held at 0. With -30
    // across and 5 down the larger part decides, so the length stays. A pan may reach the very
    // end, 90,000 + 10,000, while a drag stops 128 frames short.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(100000, c.shown);
        wheel(*view, c.dx, c.dy);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(describe(reports().back().range), describe(c.reported));
        EXPECT_FALSE(reports().back().isFinal);
    }
}

// Both scrolls are limited back to the range already shown, and an unchanged range is not
// reported.
TEST_F(MiniMapGestures, WheelSendsNothingWhenTheRangeStays) {
    show(100000, Range(0, 100000));
    wheel(*view, 0, 6);
    EXPECT_TRUE(reports().empty()) << "zooming out with the whole document in the box";
    show(100000, Range(90000, 10000));
    wheel(*view, 30, 0);
    EXPECT_TRUE(reports().empty()) << "panning past the end";
}

TEST_F(MiniMapGestures, AMomentumSwipeEndsWithOneFinalReport) {
    wheel(*view, 10, 0, Qt::ScrollBegin);
    wheel(*view, 20, 0, Qt::ScrollUpdate);
    wheel(*view, 15, 0, Qt::ScrollMomentum);
    wheel(*view, 5, 0, Qt::ScrollMomentum);
    wheel(*view, 2, 0, Qt::ScrollEnd);
    // Every event reports, the ending one included; the change from finger scrolling to momentum
    // must not count as the end.
    ASSERT_EQ(reports().size(), 5u);
    // Written as i + 1 < size() to leave out the last report without subtracting from an unsigned
    // size.
    for (size_t i = 0; i + 1 < reports().size(); ++i)
        EXPECT_FALSE(reports()[i].isFinal) << i;
    EXPECT_TRUE(reports().back().isFinal);
}

TEST_F(MiniMapGestures, AnEmptyDocumentTakesEveryPressAsAJumpToTheStart) {
    // With no frames there is no scale between points and frames, yet the press must still give a
    // valid range, 0+0.
    show(0, Range(0, 0));
    press(*view, 500);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(describe(reports().back().range), describe(Range(0, 0)));
    EXPECT_TRUE(reports().back().isFinal);
}

TEST_F(MiniMapGestures, WithoutADelegateGesturesChangeNothing) {
    view->setDelegate({});
    press(*view, 450);
    drag(*view, 600);
    release(*view, 600);
    wheel(*view, 30, 0);
    // A gesture only asks; the shown range changes when the controller sets it, so without a
    // delegate it stays.
    EXPECT_EQ(view->displayRange(), Range(40000, 10000));
}

class MiniMapIntake : public MiniMapGestures {
protected:
    void SetUp() override {
        // Set before the view exists, so that time moves only through advance() from the first
        // layer change on.
        uip::Animator::shared().useTestClock(true);
        MiniMapGestures::SetUp();
    }
    // The animator is shared by the whole process; left on, the test clock would stall animations
    // in later tests.
    void TearDown() override { uip::Animator::shared().useTestClock(false); }
};

// A range narrower than the box can show (a long document at close zoom) keeps a box of the least
// width, centred on the range and inside the strip, that follows it; 100 frames a point here.
TEST_F(MiniMapIntake, TheBoxKeepsAVisibleWidthCentredOnTheRangeAndFollowsIt) {
    EXPECT_EQ(view->boxLayerFrame(), QRectF(400, 0, 100, 41));
    const double least = ZBMiniMapView::kLeastBoxWidth;
    // 69,990 + 20 is 0.2 points wide with its middle at 70,000, so the box is centred on 700. Near
    // either end a centred box would stick out, so it is pushed to 0 or to 1000 - least. The last
    // range is 100 points wide and keeps its own width.
    const struct {
        Range range;
        QRectF box;
    } cases[] = {
        {Range(69990, 20), QRectF(700 - least / 2, 0, least, 41)},
        {Range(79950, 100), QRectF(800 - least / 2, 0, least, 41)},
        {Range(0, 30), QRectF(0, 0, least, 41)},
        {Range(99970, 30), QRectF(1000 - least, 0, least, 41)},
        {Range(70000, 10000), QRectF(700, 0, 100, 41)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.range));
        // Drawing clears the pending redraw, so the check after setDisplayRange() can only see one
        // that call asked for.
        uitest::display(*view);
        ASSERT_FALSE(view->waveNeedsDisplay());
        view->setDisplayRange(c.range);
        EXPECT_EQ(view->boxLayerFrame(), c.box);
        EXPECT_TRUE(view->waveNeedsDisplay()) << "the envelope is recoloured under the box";
    }
    view->setDisplayRange(Range(69990, 20));
    uitest::saveSnapshot(uitest::display(*view, 2), QStringLiteral("MiniMap.leastBox"));
}

TEST_F(MiniMapIntake, TheCursorSlidesOnlyWhenContentChangesAnimateAndTheCallAsks) {
    struct Case {
        bool animateContentChanges, asked, slides;
    };
    Int64 cursor = 10000;
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.animateContentChanges << c.asked);
        // Lets the previous case's slide run out; otherwise the layer could still be moving when
        // this case is checked.
        uip::Animator::shared().advance(1000);
        view->setAnimateContentChanges(c.animateContentChanges);
        cursor += 20000;
        view->setCursorPositionAnimated(cursor, c.asked);
        // The layer's frame is already the target while its presentation frame shows where it is
        // now. The clock is not advanced after the call, so a slide is still visible as a
        // difference between the two.
        const QRectF target = view->cursorLayerFrame();
        EXPECT_NEAR(target.x(), static_cast<double>(cursor) / 100 - 1.5, 1.0);
        EXPECT_EQ(view->cursorLayerPresentationFrame() != target, c.slides);
    }
    view->setDisplayRange(Range(10000, 10000));
    EXPECT_EQ(view->boxLayerPresentationFrame(), view->boxLayerFrame()) << "the box never slides";
}

TEST_F(MiniMapIntake, TheCursorLineStaysInsideTheStrip) {
    struct Case {
        Int64 documentLength, cursor;
        double x;
    };
    // The line is one point wide and starts one point left of the cursor's place, held within 0
    // ... 999: frame 50,000 is at 500 and gives 499, frame 250,000 gives 999, and a document
    // without frames gives 0.
    for (const Case& c : {Case{100000, 0, 0}, Case{100000, 100000, 999}, Case{100000, 250000, 999},
                          Case{100000, 50000, 499}, Case{0, 10, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.cursor << " of " << c.documentLength);
        view->setDataDisplayRangeCursorPositionDocumentLenght({}, Range(0, c.documentLength), c.cursor,
                                                              c.documentLength);
        EXPECT_EQ(view->cursorRect(), QRectF(c.x, 1, 1, 45));
    }
}

TEST_F(MiniMapIntake, ModeTwoHidesTheBoxAndTheCursorAndDrawsNoEnvelope) {
    view->switchMode(ZBWaveDisplayMode::RecordingHidden);
    EXPECT_TRUE(view->boxHidden());
    EXPECT_TRUE(view->cursorHidden());
    const QImage hidden = uitest::display(*view);
    // Point 450 lies inside the box, so the plain background here rules out the envelope in its
    // under-box colour as well.
    EXPECT_TRUE(sameColor(colorAt(hidden, 450, 20), hexColor("f6f6f6")));
    // No data is handed in again: leaving the mode alone must bring both layers back.
    view->switchMode(ZBWaveDisplayMode::RecordingLive);
    EXPECT_FALSE(view->boxHidden());
    EXPECT_FALSE(view->cursorHidden());
}

} // namespace
} // namespace wavetest
