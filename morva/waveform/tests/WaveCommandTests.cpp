// The waveform controller's menu commands: zoom presets, scrolling, grid stepping, selection
// between markers, the range sheet and the silence detector's previews.
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/TimePositionField.h"
#include "morva/panels/ZBCustomRangeWindowController.h"
#include "morva/waveform/tests/WaveCommandFixture.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Beep.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "vesk/support/SelectionManager.h"

#include <QTest>

#include <future>

namespace wavetest {
namespace {

using vesk::Range;
using vesk::Selection;

using WaveCommands = WaveCommandTest;

// Each row gives a document length, a cursor and a shown range, runs one zoom command and checks
// the resulting range. Together the rows pin centring on the cursor, clamping to the document's
// two ends and a shortest view of six frames.
TEST_F(WaveCommands, ZoomPresetsFrameTheCursor) {
    struct Case {
        const char* name;
        Int64 length;
        Int64 cursor;
        // A Range here is a first frame and a length, not two ends: Range(1000, 100) covers frames
        // 1000 to 1099.
        Range shown;
        // A callable rather than a member pointer, since some of the commands take arguments.
        std::function<void(ZBWaveViewController&)> command;
        Range expected;
    };
    const auto tenPercent = [](ZBWaveViewController& c) { c.setDisplayRangeTo10Percent(); };
    const auto zoomIn = [](ZBWaveViewController& c) { c.zoomIn(); };
    const auto zoomOut = [](ZBWaveViewController& c) { c.zoomOut(); };
    const auto fiveSeconds = [](ZBWaveViewController& c) { c.setDisplayRangeToNSeconds(5.0); };
    // The later time comes first on purpose: the row expects the range from 1 s to 2 s all the
    // same, so the order of the two times must not matter.
    const auto secondsOneToTwo = [](ZBWaveViewController& c) { c.setDisplayRangeToEnd(2.0, 1.0); };
    const auto sameSeconds = [](ZBWaveViewController& c) { c.setDisplayRangeToEnd(1.0, 1.0); };
    const auto whole = [](ZBWaveViewController& c) { c.setDisplayRangeTo100Percent(); };
    // A tenth of 1,000,000 frames is 100,000, so around cursor 500,000 it starts at 450,000. At
    // 990,000 it would run to 1,040,000, so it is moved back to start at 900,000 with its length
    // kept. A tenth of 30 frames is 3 and is raised to 6, but a document of 5 frames can show no
    // more than 5. Zooming moves each edge by a twentieth: 100 frames lose 5 at each side, 10
    // frames lose one, and 7 frames lose only one in all, to stop at six.
    const std::vector<Case> cases{
        {"10 % around the cursor", 1000000, 500000, Range(0, 1000), tenPercent, Range(450000, 100000)},
        {"10 % at the start", 1000000, 10000, Range(0, 1000), tenPercent, Range(0, 100000)},
        {"10 % at the end", 1000000, 990000, Range(0, 1000), tenPercent, Range(900000, 100000)},
        {"10 % of a short document", 30, 0, Range(0, 30), tenPercent, Range(0, 6)},
        {"10 % needs six frames", 5, 0, Range(0, 5), tenPercent, Range(0, 5)},
        {"in by a twentieth", 1000000, 0, Range(1000, 100), zoomIn, Range(1005, 90)},
        {"in by one frame", 1000000, 0, Range(1000, 10), zoomIn, Range(1001, 8)},
        {"in to six frames", 1000000, 0, Range(1000, 7), zoomIn, Range(1000, 6)},
        {"out by a twentieth", 1000000, 0, Range(1000, 100), zoomOut, Range(995, 110)},
        {"out at the start", 1000000, 0, Range(2, 100), zoomOut, Range(0, 110)},
        {"5 s from near the start", 1000000, 1000, Range(0, 1000), fiveSeconds, Range(0, 220500)},
        {"5 s of a shorter document", 100000, 1000, Range(0, 1000), fiveSeconds, Range(0, 100000)},
        {"2 s to 1 s", 1000000, 0, Range(0, 1000), secondsOneToTwo, Range(44100, 44100)},
        {"equal times", 1000000, 0, Range(0, 1000), sameSeconds, Range(44100, 6)},
        {"whole document", 1000000, 0, Range(5, 1000), whole, Range(0, 1000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows differ in document length, so each binds its own document; this also keeps one
        // row's range and cursor out of the next.
        bindDocument(c.length);
        m_controller->changeDisplayRange(c.shown);
        m_project->moveCursorToPosition(c.cursor);
        c.command(*m_controller);
        // The range is kept both by the project and by the view, and a command has to leave the
        // two in agreement.
        EXPECT_EQ(m_project->visibleRange(), c.expected);
        EXPECT_EQ(m_view->representedRange(), c.expected);
    }
}

TEST_F(WaveCommands, ShowingTimesAfterTheEndBeepsAndChangesNothing) {
    bindDocument(1000000); // 22.7 s
    m_controller->changeDisplayRange(Range(10, 1000));
    // The beep counter runs on through the test, so a beep is checked as a difference from a count
    // taken just before the command.
    const auto beeps = uip::beepCount();
    // At 44.1 kHz, 30 s is frame 1,323,000, past the last of the 1,000,000 frames, so no part of
    // the requested range exists.
    m_controller->setDisplayRangeToEnd(30.0, 31.0);
    EXPECT_EQ(uip::beepCount(), beeps + 1);
    EXPECT_EQ(m_project->visibleRange(), Range(10, 1000));
}

// The waveform is the view's width less the level scale: one frame per point of it.
TEST_F(WaveCommands, OneToOneShowsAFramePerPointAndNothingOnAWaveformUnderAPoint) {
    bindDocument(1000000);
    // The cast drops a fraction of a point, so the expected range holds whole frames only.
    const auto width = static_cast<Int64>(m_view->waveFormRect().width());
    m_project->moveCursorToPosition(500000);
    m_controller->setDisplayRangeTo1to1();
    // The cursor ends up in the middle: half the width, rounded down, lies before frame 500,000.
    EXPECT_EQ(m_project->visibleRange(), Range(500000 - width / 2, width));

    // The first width leaves the waveform half a point beside the level scale, which comes to zero
    // whole frames; the second leaves the view no width at all. Both values are worked out before
    // the loop first resizes the view, so they rest on the original bounds.
    for (const double viewWidth : {m_view->bounds().width() - width + 0.5, 0.0}) {
        SCOPED_TRACE(viewWidth);
        m_view->setFrame(QRectF(0, 0, viewWidth, 300));
        // Sets a known range after the resize, so the check below sees only what the one-to-one
        // command does.
        m_controller->changeDisplayRange(Range(100, 1000));
        m_controller->setDisplayRangeTo1to1();
        EXPECT_EQ(m_project->visibleRange(), Range(100, 1000));
    }
}

TEST_F(WaveCommands, ScrollingBringsTheSelectionOrTheCursorIntoView) {
    struct Case {
        const char* name;
        Int64 length;
        // Empty in the cursor rows, which then run without a selection.
        std::optional<Range> selection;
        Int64 cursor;
        bool toCursor;
        Range expected;
    };
    // A selection of 500 frames gets a margin of 50 at each side, hence 950 and 600. At the end
    // the margin is cut off: 98,900 to 100,000 is 1,100 frames, not 1,200. The cursor rows keep
    // the shown length of 1,000 and shift instead: around 99,900 the range would end at 100,400,
    // so it starts at 99,000.
    const std::vector<Case> cases{
        {"a tenth around the selection", 100000, Range(1000, 500), 0, false, Range(950, 600)},
        {"a short selection shows six frames", 100000, Range(10, 3), 0, false, Range(8, 6)},
        {"at the start", 100000, Range(1, 2), 0, false, Range(0, 6)},
        {"cut at the end", 100000, Range(99000, 1000), 0, false, Range(98900, 1100)},
        {"cursor in the middle", 100000, std::nullopt, 50000, true, Range(49500, 1000)},
        {"cursor near the start", 100000, std::nullopt, 100, true, Range(0, 1000)},
        {"cursor near the end", 100000, std::nullopt, 99900, true, Range(99000, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bindDocument(c.length);
        // This range overlaps none of the expected ones, so a command that did nothing would fail
        // every row.
        m_controller->changeDisplayRange(Range(20000, 1000));
        if (c.selection) m_project->selectRange(*c.selection);
        // Lets main queue work left by the selection run before the command that depends on it.
        morva::test::pumpMainQueue();
        m_project->moveCursorToPosition(c.cursor);
        if (c.toCursor)
            m_controller->scrollToCursor();
        else
            m_controller->scrollToSelectionVisible();
        EXPECT_EQ(m_project->visibleRange(), c.expected);
    }

    const auto beeps = uip::beepCount();
    // Still the last row's document; with nothing selected there is nowhere to scroll to, and the
    // command is expected to beep.
    m_project->deselectAll();
    morva::test::pumpMainQueue();
    m_controller->scrollToSelectionVisible();
    EXPECT_EQ(uip::beepCount(), beeps + 1) << "no selection";
}

// 1,000 frames at 44.1 kHz put a grid line every 86 frames.
TEST_F(WaveCommands, GridSteppingMovesTheCursorAndTheSelectVariantsBeepAtTheEnds) {
    bindDocument(1000);
    struct Case {
        const char* name;
        void (ZBWaveViewController::*command)();
        Int64 cursor;
        Int64 after;
        // The empty Range() in the plain rows only means that no beep is expected; it is not
        // compared with a selection.
        std::optional<Range> selected; // nothing: a beep
    };
    // Grid lines lie at 0, 86, 172 and so on up to 860 and 946. From 950 the next would be 1,032,
    // so the step stops at the document's end, 1,000. Stepping back passes the line just behind
    // the cursor: from 1,000 it passes 946 and lands on 860, and from 100 it passes 86 and lands
    // on 0.
    const std::vector<Case> cases{
        {"next", &ZBWaveViewController::next, 0, 86, Range()},
        {"next stops at the end", &ZBWaveViewController::next, 950, 1000, Range()},
        {"previous", &ZBWaveViewController::previous, 100, 0, Range()},
        {"previous from the end", &ZBWaveViewController::previous, 1000, 860, Range()},
        {"next and select", &ZBWaveViewController::nextAndSelect, 100, 172, Range(100, 72)},
        {"next and select to the end", &ZBWaveViewController::nextAndSelect, 950, 1000, Range(950, 50)},
        {"next and select at the end", &ZBWaveViewController::nextAndSelect, 1000, 1000, std::nullopt},
        {"previous and select", &ZBWaveViewController::previousAndSelect, 100, 0, Range(0, 100)},
        {"previous and select at the start", &ZBWaveViewController::previousAndSelect, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one document, so the selection of the row before has to go first.
        m_project->deselectAll();
        m_project->moveCursorToPosition(c.cursor);
        morva::test::pumpMainQueue();
        // Counted after the setup, so only a beep of the command itself is measured.
        const auto beeps = uip::beepCount();
        (m_controller.get()->*c.command)();
        morva::test::pumpMainQueue();
        EXPECT_EQ(m_project->cursorPosition(), c.after);
        EXPECT_EQ(uip::beepCount(), beeps + (c.selected ? 0 : 1));
        const bool selects = c.command == &ZBWaveViewController::nextAndSelect ||
                             c.command == &ZBWaveViewController::previousAndSelect;
        // Plain steps, and select steps that were refused with a beep, must both leave the
        // selection empty.
        if (selects && c.selected)
            EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{*c.selected}}));
        else
            EXPECT_TRUE(m_project->allSelections().empty());
    }

    // The steps go from 100 to 172 and on to 258, and the two pieces must join into one selection
    // of 158 frames.
    m_project->moveCursorToPosition(100);
    m_controller->nextAndSelect();
    m_controller->nextAndSelect();
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(100, 158)}}))
        << "a second step adds to the selection";
}

// Markers at 200 and 600 of 1,000 frames; the last press was at 300.
TEST_F(WaveCommands, BetweenMarkersSelectsTheVisibleRangeWithOptionAlone) {
    bindDocument(1000, {{1, 200, 0, "a"}, {2, 600, 0, "b"}});
    m_controller->changeDisplayRange(Range(100, 800));
    // The press at 300 decides which gap is meant: the one from marker 200 to marker 600, which is
    // Range(200, 400).
    m_view->setClickLocation(300);
    // A bare window that only receives the key events; the view itself is not placed in it.
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, uitest::kStateWaitMs));
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        void (ZBWaveViewController::*command)();
        Selection expected;
    };
    const auto both = &ZBWaveViewController::selectVisibleRangeBetweenMarkers;
    // The visible range runs from 100 to 900, wider than the gap between the markers, so the two
    // outcomes cannot be confused. Shift held with Option must give the gap again.
    const std::vector<Case> cases{
        {"no modifier", Qt::NoModifier, both, {Range(200, 400)}},
        {"Option alone", Qt::AltModifier, both, {Range(100, 800)}},
        {"Option and Shift", Qt::AltModifier | Qt::ShiftModifier, both, {Range(200, 400)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The modifiers have to be in place before the command runs, since it takes no argument
        // that says which outcome is wanted.
        holdModifiers(window, c.modifiers);
        (m_controller.get()->*c.command)();
        morva::test::pumpMainQueue();
        EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{c.expected}));
    }
    // The single-channel command follows the same modifier rule, but its selection is valid on the
    // given channel only.
    holdModifiers(window, Qt::AltModifier);
    m_controller->selectVisibleRangeChannelBetweenMarkers(1);
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(100, 800, {1})}}));
    // Going back to no modifier selects the gap, and also keeps Option from staying held after the
    // test.
    holdModifiers(window, Qt::NoModifier);
    m_controller->selectVisibleRangeChannelBetweenMarkers(0);
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(200, 400, {0})}}));
}

TEST_F(WaveCommands, TheRangeSheetAppliesOnOKAndChangesNothingOnCancel) {
    bindDocument(441000); // 10 s
    foundation::UserDefaults defaults(m_tempDir / "Defaults.plist");
    m_controller->setUserDefaults(defaults);
    placeViewInWindow();
    m_controller->changeDisplayRange(Range(0, 1000));
    struct Case {
        const char* name;
        void (ZBWaveViewController::*command)();
        bool ok;
        Range visible;
        std::vector<Selection> selections;
    };
    // The rows build on each other: the range shown by the second row is the one the later rows
    // must leave alone. The times typed below, 1 s and 3 s, are frames 44,100 and 132,300, so the
    // length is 88,200.
    const std::vector<Case> cases{
        {"show, cancelled", &ZBWaveViewController::setDisplayRangeToCustom, false, Range(0, 1000), {}},
        {"show", &ZBWaveViewController::setDisplayRangeToCustom, true, Range(44100, 88200), {}},
        {"select, cancelled", &ZBWaveViewController::selectCustomRange, false, Range(44100, 88200), {}},
        {"select",
         &ZBWaveViewController::selectCustomRange,
         true,
         Range(44100, 88200),
         {{Range(44100, 88200)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (m_controller.get()->*c.command)();
        ZBCustomRangeWindowController* sheet = m_controller->customRangeSheet();
        // Fatal, because the lines below use the sheet through this pointer.
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->sampleRate(), 44100.0);
        EXPECT_TRUE(sheet->isSheet());
        // The times are typed in for the cancelled rows too, which shows that cancelling drops
        // them.
        sheet->begin().field->setText("1");
        sheet->end().field->setText("3");
        if (c.ok)
            sheet->ok();
        else
            sheet->cancelOperation();
        morva::test::pumpMainQueue();
        // The controller must let go of the sheet after OK and Cancel alike; the next row then
        // opens another.
        EXPECT_EQ(m_controller->customRangeSheet(), nullptr);
        EXPECT_EQ(m_project->visibleRange(), c.visible);
        EXPECT_EQ(m_project->allSelections(), c.selections);
    }
}

TEST_F(WaveCommands, PreviewsFollowTheDocumentsMarkersAndASecondCallReplacesThem) {
    bindDocument(1000, {{1, 50, 0, "doc"}});
    // The last range is empty and must still give a preview, as a marker of length 0.
    m_controller->addFakeMarkersForRanges({Range(100, 10), Range(300, 20), Range(700, 0)});
    // Previews take IDs counting down from -1, which keeps them apart from the document's marker
    // 1, while their names count up from 1.
    const std::vector<vesk::Marker> three{{1, 50, 0, "doc"},
                                          {-1, 100, 10, "Detected Marker #1"},
                                          {-2, 300, 20, "Detected Marker #2"},
                                          {-3, 700, 0, "Detected Marker #3"}};
    EXPECT_EQ(m_view->markers(), three);
    EXPECT_TRUE(m_controller->isRefreshRequested());

    // Numbering starts afresh with each call, so the new preview is again -1 and #1.
    m_controller->addFakeMarkersForRanges({Range(400, 5)});
    EXPECT_EQ(m_view->markers(),
              (std::vector<vesk::Marker>{{1, 50, 0, "doc"}, {-1, 400, 5, "Detected Marker #1"}}));

    m_controller->clearFakeMarkers();
    EXPECT_EQ(m_view->markers(), (std::vector<vesk::Marker>{{1, 50, 0, "doc"}}));
}

// Moving a document marker while previews show used to write the previews into the document.
TEST_F(WaveCommands, AlteringMarkersWhilePreviewsShowLeavesThePreviewsOutOfTheDocument) {
    bindDocument(1000, {{1, 50, 0, "doc"}});
    m_controller->addFakeMarkersForRanges({Range(100, 10), Range(300, 20)});
    // This list holds the document's marker first and then the two previews, so the front one is
    // the marker to move.
    auto markers = m_view->markers();
    markers.front().location = 80;
    m_view->setMarkers(markers);
    // Setting the view's markers and then reporting the change stands for a finished drag; the
    // controller reads the new places from the view.
    m_controller->waveViewDidAlterMarkers(*m_view);
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_project->allMarkers(), (std::vector<vesk::Marker>{{1, 80, 0, "doc"}}));
    EXPECT_EQ(m_view->markers().size(), 3u) << "the previews still show";
    EXPECT_EQ(m_view->markers().back(), (vesk::Marker{-2, 300, 20, "Detected Marker #2"}));

    // Index 1 is the first preview, with ID -1; a preview can be selected although the document
    // does not hold it.
    m_controller->waveViewDidSelectMarkerAddToExistingSelection(m_view->markers()[1], false);
    EXPECT_EQ(m_project->selectionManager()->selectedMarkerIDs(), (std::vector<Int64>{-1}))
        << "one preview is selected alone";
}

// A marker drag is a document command: while a long command is queued it is refused with the
// beep and the marker goes back, rather than ending in the project's busy error.
TEST_F(WaveCommands, AMarkerDraggedWhileALongCommandIsQueuedGoesBack) {
    bindDocument(1000, {{1, 50, 0, "doc"}});
    std::promise<void> release;
    // The command waits on the promise, so it cannot finish before the test lets it. The future is
    // shared because a plain one can only be moved, which would make the lambda impossible to
    // copy.
    m_project->enqueueLongCommand([held = release.get_future().share()](MorvaProject::RevisionID) {
        held.wait();
        return std::function<void()>();
    });
    auto markers = m_view->markers();
    markers.front().location = 80;
    m_view->setMarkers(markers);
    const int64_t refusals = uip::beepCount();
    m_controller->waveViewDidAlterMarkers(*m_view);
    // Checked without pumping the main queue: the refusal and the marker's return must both happen
    // within the call.
    EXPECT_EQ(uip::beepCount(), refusals + 1);
    EXPECT_EQ(m_view->markers(), (std::vector<vesk::Marker>{{1, 50, 0, "doc"}}));
    // This has to come before the wait below, since the long command cannot end until it is
    // released.
    release.set_value();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !m_project->isRunningLongCommand(); }));
    // A last pump gives a wrongly delayed marker change the chance to show up before the document
    // is checked.
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_project->allMarkers(), (std::vector<vesk::Marker>{{1, 50, 0, "doc"}}));
}

// A view still holding a longer document's length for a moment after an edit handed back a marker
// past the end, which the project refused with an error window.
TEST_F(WaveCommands, MarkersTheViewMovesPastTheEndReachTheDocumentClippedToIt) {
    bindDocument(1000, {{1, 50, 0, "a"}, {2, 900, 50, "b"}});
    // Marker 2 would now end at 1,030, 30 frames past the document's end.
    m_view->setMarkers({{1, 50, 0, "a"}, {2, 980, 50, "b"}});
    m_controller->waveViewDidAlterMarkers(*m_view);
    morva::test::pumpMainQueue();
    // The marker keeps its new start of 980 and only its length is cut, from 50 to 20.
    EXPECT_EQ(m_project->allMarkers(), (std::vector<vesk::Marker>{{1, 50, 0, "a"}, {2, 980, 20, "b"}}));
}

} // namespace
} // namespace wavetest
