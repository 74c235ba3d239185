// Selecting, marker editing, muting and the context menus of the waveform view, driven by mouse
// events and checked against what its delegate hears, in order.
#include "morva/waveform/tests/WaveViewMouseFixture.h"
#include "platform/ui/Responder.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace wavetest;
using Log = std::vector<std::string>;

namespace {

// Answers the three select-between-markers actions at the end of every responder chain.
class ActionRecorder : public QObject, public uip::Responder {
public:
    ActionRecorder() {
        // Each lambda copies the pointer to its action name, which stays valid after the loop
        // because the names are string literals. The handlers share one list, so a test sees the
        // order of the actions as well as their names.
        for (const char* action :
             {"selectVisibleRangeBetweenMarkers:", "selectVisibleRangeChannel0BetweenMarkers:",
              "selectVisibleRangeChannel1BetweenMarkers:"})
            respondTo(action, [this, action](QObject*) { performed.push_back(action); });
        // This setting is global and the destructor clears it whoever is registered by then, so
        // keep one recorder alive at a time.
        uip::setApplicationResponder(this);
    }
    // Without this the application would keep a pointer to a recorder that has gone out of scope,
    // and the next action would reach it.
    ~ActionRecorder() override { uip::setApplicationResponder(nullptr); }
    std::vector<std::string> performed;
};

// Takes a begin and an end, while vesk::Range takes a begin and a length: 3000 and 4000 become
// Range(3000, 1000).
std::vector<vesk::Selection> oneSelection(vesk::Int64 begin, vesk::Int64 end) {
    return {{vesk::Range(begin, end - begin)}};
}

} // namespace

// x 50 is frame 500. The cursor report comes before the selection report, and a selection report
// is expected just where there was something to clear.
TEST_F(WaveViewMouseTest, ClicksMoveTheCursorAndClearTheSelectionsByModifier) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool withSelection;
        Log expected;
        // Whether the selection made before the click is still there after it; false also covers
        // the case that starts with none.
        bool selectionKept;
    };
    const Case cases[] = {
        {"plain", {}, true, {"cursor 500", "selections []"}, false},
        {"plain with nothing selected", {}, false, {"cursor 500"}, false},
        {"Option", Qt::AltModifier, true, {"cursor 500"}, true},
        {"Command", Qt::ControlModifier, true, {}, true},
        {"Option and Shift",
         Qt::AltModifier | Qt::ShiftModifier,
         true,
         {"cursor 500", "selections []"},
         false},
    };
    for (const Case& c : cases) {
        make();
        // Setting selections from code is not reported to the delegate, so the log compared below
        // holds the click's own reports.
        if (c.withSelection) view->setSelections(oneSelection(3000, 4000));
        click(50, kInner0, c.modifiers);
        EXPECT_EQ(takeLog(), c.expected) << c.name;
        EXPECT_EQ(view->selections().size(), c.selectionKept ? 1u : 0u) << c.name;
        // Back to 0 after the release: no gesture is left half open for the next press to run
        // into.
        EXPECT_EQ(view->eventState(), 0) << c.name;
    }
}

// The selection is 1000-2000. A press at 1200 is 200 from the start and 800 from the end, so the
// start moves; at 1700 the end is nearer and moves. At 1500 both are 500 away and the start gives
// way.
TEST_F(WaveViewMouseTest, ShiftPressMovesTheNearerEndOfTheLastSelection) {
    struct Case {
        double x;
        std::string extended;
    };
    for (const Case& c : {Case{120, "1200-2000"}, Case{170, "1000-1700"}, Case{150, "1500-2000"}}) {
        make();
        press(100, kInner0);
        drag(200, kInner0);
        release(200, kInner0);
        // Drops the reports of the drag that made the selection, so that what follows shows the
        // Shift press alone.
        takeLog();

        press(c.x, kInner0, Qt::ShiftModifier);
        // A Shift press does its work at once: both the proposal and the final selection come at
        // the press, without a drag. The release after it must then stay silent, or the delegate
        // would get the same change twice.
        EXPECT_EQ(takeLog(), (Log{"proposed " + c.extended, "selections [" + c.extended + "]"})) << c.x;
        release(c.x, kInner0, Qt::ShiftModifier);
        EXPECT_TRUE(takeLog().empty()) << c.x;
    }
}

// The first drag starts at frame 1000. The Option press at 3000 does not start a new selection
// there, so the drag to 3500 gives 1000-3500 and not 3000-3500. No cursor report appears either,
// since the press turned into a drag.
TEST_F(WaveViewMouseTest, OptionPressKeepsThePreviousAnchorForTheDragThatFollows) {
    make();
    press(100, kInner0);
    drag(200, kInner0);
    release(200, kInner0);
    takeLog();
    press(300, kInner0, Qt::AltModifier);
    drag(350, kInner0, Qt::AltModifier);
    release(350, kInner0, Qt::AltModifier);
    EXPECT_EQ(takeLog(), (Log{"proposed 1000-3500", "selections [1000-3500]"}));
}

TEST_F(WaveViewMouseTest, ShiftPressWithNothingSelectedActsAsAPlainPress) {
    make();
    click(50, kInner0, Qt::ShiftModifier);
    EXPECT_EQ(takeLog(), (Log{"cursor 500"}));
    // Shift is held at the press and let go before the drag. With nothing to extend, the press
    // sets its own anchor at 500, and the drag runs from there to 800.
    press(50, kInner0, Qt::ShiftModifier);
    drag(80, kInner0);
    release(80, kInner0);
    EXPECT_EQ(takeLog(), (Log{"proposed 500-800", "selections [500-800]"}));
}

TEST_F(WaveViewMouseTest, DragReplacesOrWithCommandAddsAndTheReleaseReportsOnce) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::string finalList;
    };
    // With Command the new selection goes to the end of the list, behind 5000-6000, although it
    // lies earlier in the document. The list keeps the order of adding, not of position.
    for (const Case& c : {Case{{}, "[300-800]"}, Case{Qt::ControlModifier, "[5000-6000, 300-800]"}}) {
        make();
        view->setSelections(oneSelection(5000, 6000));
        press(30, kInner0, c.modifiers);
        drag(60, kInner0, c.modifiers);
        // The autoscroll timer is running from the first move on, even with the pointer well
        // inside the waveform, and is gone after the release.
        EXPECT_TRUE(view->autoscrolling());
        drag(80, kInner0, c.modifiers);
        release(80, kInner0, c.modifiers);
        // Each move sends a proposal, and the final list comes once, at the release. No cursor
        // report is sent, because moving the cursor belongs to a click without a drag.
        EXPECT_EQ(takeLog(), (Log{"proposed 300-600", "proposed 300-800", "selections " + c.finalList}));
        EXPECT_EQ(describe(view->selections()), c.finalList);
        EXPECT_FALSE(view->autoscrolling());
    }
}

TEST_F(WaveViewMouseTest, OuterBandsSelectOneChannelAndTheMiddleWidensToAll) {
    make();
    // The channel follows where the pointer is now, not where it was pressed: y 270 is channel 0's
    // outer band, y 100 lies between the bands and means all channels, y 30 is channel 1's outer
    // band. The release keeps the last of these.
    press(100, kOuter0);
    drag(150, kOuter0);
    drag(200, kInner1);
    drag(250, kOuter1);
    release(250, kOuter1);
    EXPECT_EQ(takeLog(), (Log{"proposed 1000-1500 on 0", "proposed 1000-2000", "proposed 1000-2500 on 1",
                              "selections [1000-2500 on 1]"}));

    // Mono: the outer band is no band.
    make(1);
    press(100, 290);
    drag(150, 290);
    EXPECT_EQ(takeLog(), (Log{"proposed 1000-1500"}));
}

TEST_F(WaveViewMouseTest, SelectionEdgesResizeAndNarrowToAChannel) {
    make();
    view->setSelections(oneSelection(3000, 4000));
    // The edges stand at x 300 and 400. An edge can be caught from a few points away on either
    // side: 305 and 295 both count as the left one.
    hover(305, kInner0);
    EXPECT_EQ(view->cursor().shape(), Qt::SizeHorCursor);
    press(295, kInner0);
    // The edge jumps to the pointer and does not keep the distance at which it was caught: caught
    // at 295 and dragged to 250, it lands on 2500, not 2550. Marker handles behave differently and
    // keep that distance.
    drag(250, kInner0);
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    release(250, kInner0);
    press(402, kInner0);
    drag(450, kOuter1);
    release(450, kOuter1);
    EXPECT_EQ(takeLog(), (Log{"proposed 2500-4000", "selections [2500-4000]", "proposed 2500-4500 on 1",
                              "selections [2500-4500 on 1]"}));
    // The release brings the arrow back although the pointer still stands on the new right edge at
    // 4500.
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WaveViewMouseTest, ASelectionDraggedDownToNothingGoesAndPlacesTheCursor) {
    // No selection of no length stays behind (no outline, no "Selection:" label of 0 s); a
    // selection added beside others takes only itself away.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int pressX;
        std::vector<int> dragXs;
        Log log;
        std::string left;
    };
    // In each case the moving end meets the fixed one, as when the right edge at 4000 is pulled to
    // x 300 and leaves 3000-3000. The selection report then comes before the cursor report, the
    // other way round from a plain click.
    const Case cases[] = {
        {"an edge dragged onto the other",
         {},
         402,
         {300},
         Log{"proposed 3000-3000", "selections []", "cursor 3000"},
         "[]"},
        {"a new drag back to its start",
         {},
         100,
         {150, 100},
         Log{"proposed 1000-1500", "proposed 1000-1000", "selections []", "cursor 1000"},
         "[]"},
        {"an added drag back to its start",
         Qt::ControlModifier,
         100,
         {150, 100},
         Log{"proposed 1000-1500", "proposed 1000-1000", "selections [3000-4000]", "cursor 1000"},
         "[3000-4000]"},
    };
    for (const Case& c : cases) {
        make();
        view->setSelections(oneSelection(3000, 4000));
        press(c.pressX, kInner0, c.modifiers);
        for (const int x : c.dragXs)
            drag(x, kInner0, c.modifiers);
        // Released where the last move ended, so the release itself adds no further change of
        // length.
        release(c.dragXs.back(), kInner0, c.modifiers);
        EXPECT_EQ(takeLog(), c.log) << c.name;
        EXPECT_EQ(describe(view->selections()), c.left) << c.name;
    }
}

// The actions name channel 0, channel 1 or no channel at all. An outer band of either channel
// picks its own action, and anywhere between the bands means all channels; a channel without an
// action of its own sends nothing.
TEST_F(WaveViewMouseTest, DoubleClicksSendTheSelectBetweenMarkersActionForTheChannelsAimedAt) {
    struct Case {
        int channels;
        double y;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {2, kInner0, {"selectVisibleRangeBetweenMarkers:"}},
        {2, kOuter0, {"selectVisibleRangeChannel0BetweenMarkers:"}},
        {2, kOuter1, {"selectVisibleRangeChannel1BetweenMarkers:"}},
        {1, 275, {"selectVisibleRangeBetweenMarkers:"}},
        {3, 150, {"selectVisibleRangeBetweenMarkers:"}},
        {3, 25, {}}, // the outer band of channel 2: no action
    };
    for (const Case& c : cases) {
        make(c.channels);
        // Made anew for each case, so its list starts empty, and it unregisters itself at the end
        // of the pass.
        ActionRecorder recorder;
        doubleClick(50, c.y);
        EXPECT_EQ(recorder.performed, c.actions) << c.channels << " channels at y " << c.y;
    }
}

TEST_F(WaveViewMouseTest, MarkerCaptionsPickAndDoubleClicksSelectARangeMarker) {
    make();
    // A marker is given as ID, location, length and name. Marker 1 has no length and stands at x
    // 100; marker 2 covers 3000 to 4000, so it starts at x 300.
    view->setMarkers({{1, 1000, 0, "Point"}, {2, 3000, 1000, "Range"}});
    hover(302, 275);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);

    // Two presses but one report, since the second finds the marker already selected. A marker
    // without length has no range to select, so no selection report follows.
    doubleClick(102, 275);
    EXPECT_EQ(takeLog(), (Log{"select marker 1"}));
    // y 125 is in channel 1's lane: captions can be picked there as well as at the top. The
    // marker's frames 3000 to 4000 become the selection.
    doubleClick(302, 125, Qt::ControlModifier);
    EXPECT_EQ(takeLog(), (Log{"select marker 2 adding", "selections [3000-4000]"}));
    // Pressing a selected marker again changes nothing.
    click(302, 275);
    EXPECT_TRUE(takeLog().empty());

    // With markers selected the top strip deselects them; without, it is waveform.
    press(600, 275);
    release(600, 275);
    EXPECT_EQ(takeLog(), (Log{"deselect markers"}));
    // The same press as before, now with no markers selected, starts an ordinary drag. y 275 lies
    // in channel 0's outer band, hence "on 0".
    press(600, 275);
    drag(700, 275);
    EXPECT_EQ(takeLog(), (Log{"proposed 6000-7000 on 0"}));
}

TEST_F(WaveViewMouseTest, MarkerMovesAndResizesStayInsideTheDocumentAndReportOnceAtTheRelease) {
    struct Case {
        const char* name;
        vesk::Marker marker;
        QPointF from, to;
        std::string expected;
    };
    // The document is 10,000 frames long and shown whole.
    const Case cases[] = {
        {"left handle past the right end", {3, 3000, 1000, "C"}, {297, 225}, {450, 225}, "markers 3:4000+0"},
        {"right handle past the end", {3, 9000, 500, "C"}, {950, 225}, {1020, 225}, "markers 3:9000+1000"},
        {"right handle past its left end", {3, 3000, 1000, "C"}, {401, 225}, {100, 225}, "markers 3:3000+0"},
    };
    for (const Case& c : cases) {
        make(2, 10000);
        view->setMarkers({c.marker});
        press(c.from.x(), c.from.y());
        drag((c.from.x() + c.to.x()) / 2, c.to.y());
        drag(c.to.x(), c.to.y());
        EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor) << c.name;
        // The marker already follows the pointer in the view, but the delegate hears nothing until
        // the release, so a whole drag becomes one change.
        EXPECT_TRUE(takeLog().empty()) << c.name;
        release(c.to.x(), c.to.y());
        EXPECT_EQ(takeLog(), (Log{c.expected})) << c.name;
    }

    // Two selected markers pushed against the start each stop there, keeping their lengths.
    make(2, 100000, vesk::Range(2000, 10000));
    view->setMarkers({{1, 2100, 0, "B"}, {2, 2500, 500, "A"}});
    // Delegate and view are given the same two IDs, so the press on marker 2's caption finds both
    // selected and moves them together.
    delegate->selectedMarkers = {1, 2};
    view->setSelectedMarkerIDs({1, 2});
    press(52, 275);
    drag(-100, 275);
    // From 52 to -300 is 3520 frames to the left, more than either marker has before it. Each
    // stops at 0 by itself, so the 400 frames between them are lost while the length of 500 stays.
    drag(-300, 275);
    release(-300, 275);
    EXPECT_EQ(takeLog(), (Log{"markers 1:0+0 2:0+500"}));
}

TEST_F(WaveViewMouseTest, ChannelLabelClicksFlipTheMuteOnce) {
    make();
    uitest::display(*view); // the labels are measured as they are drawn
    // x 1014 is to the right of the 1000 points of waveform. y 75 and y 225 are the middles of the
    // lanes of channels 1 and 0. Each click must give one report, not one for the press and
    // another for the release.
    click(1014, 75);
    click(1014, 75);
    click(1014, 225);
    EXPECT_EQ(takeLog(), (Log{"mute 1 on", "mute 1 off", "mute 0 on"}));
}

TEST_F(WaveViewMouseTest, SecondaryClicksOpenTheMarkerMenuOnACaptionAndTheGeneralMenuElsewhere) {
    make();
    view->setMarkers({{1, 1000, 0, "Point"}});
    QMenu markerMenu, generalMenu;
    markerMenu.addAction("Delete Marker");
    generalMenu.addAction("Select All");
    delegate->markerMenu = &markerMenu;
    delegate->menu = &generalMenu;

    struct Case {
        const char* name;
        double x;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        Log expected;
        QMenu* shown;
    };
    const Case cases[] = {
        {"right click on a caption",
         102,
         Qt::RightButton,
         {},
         {"context marker 1", "marker menu?"},
         &markerMenu},
        {"Meta-click on a caption",
         102,
         Qt::LeftButton,
         Qt::MetaModifier,
         {"context marker 1", "marker menu?"},
         &markerMenu},
        {"right click elsewhere", 500, Qt::RightButton, {}, {"menu?"}, &generalMenu},
        {"Meta-click elsewhere", 500, Qt::LeftButton, Qt::MetaModifier, {"menu?"}, &generalMenu},
    };
    for (const Case& c : cases) {
        QMenu* open = nullptr;
        vesk::Int64 contextWhileOpen = 0;
        // The click does not return while a menu is open, so the timer is set beforehand and fires
        // in the menu's own event loop. It looks at the state there and closes the menu with
        // Escape; without that the test would hang. It refers to locals of this pass, so it has to
        // run before the click returns.
        QTimer::singleShot(0, [&] {
            open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            contextWhileOpen = view->contextMarkerID();
            if (open) QTest::keyClick(open, Qt::Key_Escape);
        });
        click(c.x, 275, c.modifiers, c.button);
        EXPECT_EQ(takeLog(), c.expected) << c.name;
        EXPECT_EQ(open, c.shown) << c.name;
        // The view holds the marker's ID just while the marker menu is open; -1 stands for no
        // marker, both for the general menu and after closing.
        EXPECT_EQ(contextWhileOpen, c.shown == &markerMenu ? 1 : -1) << c.name;
        EXPECT_EQ(view->contextMarkerID(), -1) << c.name;
        EXPECT_TRUE(view->selections().empty()) << c.name;
    }

    // Without a menu the context marker is reported empty again.
    delegate->markerMenu = nullptr;
    // With a menu, the ID went back to -1 without a report; here "none" is reported. No "menu?"
    // follows, so the general menu does not step in for the absent one, although the delegate
    // still has it.
    click(102, 275, {}, Qt::RightButton);
    EXPECT_EQ(takeLog(), (Log{"context marker 1", "marker menu?", "context marker none"}));
}

TEST_F(WaveViewMouseTest, LockedViewsRecordingModesAndPressesOutsideTheWaveformChangeNothing) {
    struct Case {
        const char* name;
        bool locked;
        ZBWaveDisplayMode mode;
        double pressX;
    };
    const Case cases[] = {
        {"locked", true, ZBWaveDisplayMode::Normal, 100},
        {"recording with the waveform", false, ZBWaveDisplayMode::RecordingLive, 100},
        {"recording without the waveform", false, ZBWaveDisplayMode::RecordingHidden, 100},
        {"press on the scale after a gesture", false, ZBWaveDisplayMode::Normal, 1010},
    };
    for (const Case& c : cases) {
        make();
        view->setMarkers({{1, 3000, 1000, "Range"}});
        view->setSelections(oneSelection(5000, 6000));
        if (c.locked) view->lock();
        view->switchMode(c.mode);
        ActionRecorder recorder;
        // The last case takes part in a normal gesture first, the others must ignore every kind of
        // click.
        const bool interactive = !c.locked && c.mode == ZBWaveDisplayMode::Normal;
        if (interactive) {
            // A finished click on a caption comes first, so that the press on the scale would show
            // if anything of that gesture were still in force.
            click(302, 275);
            takeLog();
        } else {
            // Tries marker picking, the marker menu and the double-click action in turn. None may
            // leave a trace in the log or in the recorder.
            doubleClick(302, 275);
            click(302, 275, {}, Qt::RightButton);
            doubleClick(50, kInner0);
        }
        press(c.pressX, kInner0);
        drag(c.pressX + 100, kInner0);
        release(c.pressX + 100, kInner0);
        EXPECT_TRUE(takeLog().empty()) << c.name;
        EXPECT_TRUE(recorder.performed.empty()) << c.name;
        EXPECT_EQ(describe(view->selections()), "[5000-6000]") << c.name;
    }
}

TEST_F(WaveViewMouseTest, DraggingPastAnEdgeScrollsAndTheMovingEndFollowsTheVisibleEdge) {
    // The view shows 10000 to 20000, so x 500 is frame 15000, the anchor of the drag.
    make(2, 100000, vesk::Range(10000, 10000));
    press(500, kInner0);
    drag(990, kInner0);
    takeLog();
    ASSERT_TRUE(view->autoscrolling());

    view->autoscrollTick({500, kInner0}); // inside the waveform: nothing
    // Ticks are called directly, without waiting for the timer. 100 points past the edge scrolls
    // by 500 frames, 300 points by 1000. The moving end sits on the new visible edge, 20500 and
    // then 21500; to the left it crosses the anchor and gives 11000-15000. The proposal is
    // reported before the range.
    view->autoscrollTick({1100, kInner0});
    view->autoscrollTick({1300, kInner0});
    view->autoscrollTick({-100, kInner0});
    EXPECT_EQ(takeLog(), (Log{"proposed 15000-20500", "range 10500-20500", "proposed 15000-21500",
                              "range 11500-21500", "proposed 11000-15000", "range 11000-21000"}));

    // At the document's end nothing moves and nothing is said.
    view->setRepresentedRange(vesk::Range(90000, 10000));
    view->autoscrollTick({1300, kInner0});
    EXPECT_TRUE(takeLog().empty());
    release(990, kInner0);
    EXPECT_FALSE(view->autoscrolling());
}

TEST_F(WaveViewMouseTest, AGestureWhoseSelectionWasReplacedEndsWritingNothing) {
    make();
    view->setSelections(oneSelection(3000, 4000));
    press(402, kInner0); // the right edge
    // The selection whose edge was caught disappears between the press and the first move. The
    // drag must notice that and not write to, or bring back, a selection that is no longer in the
    // list.
    view->setSelections({});
    drag(450, kInner0);
    release(450, kInner0);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_TRUE(view->selections().empty());
    EXPECT_FALSE(view->autoscrolling());
}

// Peaks that arrive with the document's state as it was before the press (a pyramid made while the
// drag began) used to end the drag with nothing selected, or put moved markers back.
TEST_F(WaveViewMouseTest, PeaksArrivingDuringADragLeaveItsResultAsWithout) {
    const vesk::Marker marker{3, 3000, 1000, "C"};
    // Runs one gesture on a new view and returns its reports. The peaks, if asked for, come
    // between the two moves and carry no selections and the marker at its old place, so the second
    // move and the release have to give the full result in spite of them.
    const auto gesture = [&](QPointF from, QPointF to, bool peaksArrive) {
        make(2, 10000);
        view->setMarkers({marker});
        press(from.x(), from.y());
        drag((from.x() + to.x()) / 2, to.y());
        if (peaksArrive)
            view->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
                nullptr, 0, 10000, {}, {marker}, {}, vesk::AudioFormat{44100.0f, 2, 4}, false);
        drag(to.x(), to.y());
        release(to.x(), to.y());
        return takeLog();
    };
    // One drag makes a selection from 300 to 800, the other pulls the marker's right handle from x
    // 401 to 500.
    for (const auto& [from, to] :
         {std::pair<QPointF, QPointF>{{30, kInner0}, {80, kInner0}}, {{401, 225}, {500, 225}}}) {
        const Log undisturbed = gesture(from, to, false);
        // Two empty logs would also be equal, so the comparison below proves something only if the
        // plain gesture reports something.
        ASSERT_FALSE(undisturbed.empty());
        EXPECT_EQ(gesture(from, to, true), undisturbed);
    }
}

TEST(WaveViewMouseSnapshot, DraggedChannelSelectionResizedMarkerAndContextMarker) {
    WaveViewUnderTest under(QRectF(0, 0, 1028, 300), Document{2, 44100, 100000});
    auto* view = under.view.get();
    const auto recording = std::make_shared<RecordingWaveDelegate>(2, 44100.0);
    view->setDelegate(recording);
    view->setMarkers({{1, 6000, 1500, "Verse"}, {2, 8500, 0, "Context"}});
    view->setSelectedMarkerIDs({1});
    under.show(vesk::Range(0, 10000));
    // Points are given with y up, as in the view's bounds, and turned into Qt's local and global
    // positions. A move has no button of its own, just the held ones, as Qt sends it.
    const auto send = [&](QEvent::Type type, double x, double y, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        const QPointF local = view->mapFromBounds({x, y});
        QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, {});
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, 100, 30, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, 350, 30, Qt::NoButton, Qt::LeftButton);
    // Painted before the release, to show the selection of 1000-3500 on channel 1 while it is
    // still being dragged.
    uitest::saveSnapshot(under.paint(), "WaveViewMouse.channelSelectionDragged");
    send(QEvent::MouseButtonRelease, 350, 30, Qt::LeftButton, Qt::NoButton);

    send(QEvent::MouseButtonPress, 597, 225, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, 520, 225, Qt::NoButton, Qt::LeftButton);
    uitest::saveSnapshot(under.paint(), "WaveViewMouse.markerLeftHandleDragged");
    // Caught at x 597, 3 points left of the handle at 600, and moved by 77 points: 6000 - 770 is
    // 5230. The view's own marker has moved already, before the release.
    EXPECT_EQ(view->markers().front().location, 5230);
    send(QEvent::MouseButtonRelease, 520, 225, Qt::LeftButton, Qt::NoButton);

    QMenu menu;
    menu.addAction("Delete Marker");
    recording->markerMenu = &menu;
    QImage whileOpen;
    // Set before the click, as the menu holds up the press or release that opens it. The picture
    // has to be taken here, while the context marker is still in force.
    QTimer::singleShot(0, [&] {
        whileOpen = under.paint();
        uitest::saveSnapshot(whileOpen, "WaveViewMouse.contextMarker");
        if (auto* open = QApplication::activePopupWidget()) QTest::keyClick(open, Qt::Key_Escape);
    });
    send(QEvent::MouseButtonPress, 852, 275, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, 852, 275, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(recording->log.back(), "marker menu?");
    // The caption is drawn in the active colour while its menu is open, in the normal one after.
    const QImage closed = under.paint();
    // x 853 is on the caption of "Context" at 8500. x 605 is on the selected "Verse", which now
    // starts at 5230, and serves as the sample of the active colour.
    EXPECT_TRUE(sameColor(colorAt(whileOpen, 853, 272), colorAt(whileOpen, 605, 272)));
    EXPECT_FALSE(sameColor(colorAt(closed, 853, 272), colorAt(whileOpen, 853, 272)));
}
