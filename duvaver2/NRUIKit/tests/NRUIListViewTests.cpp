/*
 * Drives a list of rows with clicks, keys, wheel turns and resizes, then compares the active index
 * set, the calls noted by a recording delegate, and the cells' frames, states and colours. The
 * fixture holds both list and delegate, so a test that needs other rows changes the delegate
 * before it calls makeList. Document coordinates have y up while Qt events and images count down
 * from the top, so points are converted in between. Frames and states change over time, which is
 * why advance comes before checks of settled results. Twelve rows of 22 points make the usual
 * document 264 points high.
 */
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"

#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListScrollPosition.h"
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollView.h"
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUITransparentScroller.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "duvaver2/NRUIKit/tests/ListTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

using listtest::ListTest;

namespace {

// Clicks a point of the list's document view (y up) with the modifier keys held.
void clickDocument(NRUIListView& list, const QPointF& point, Qt::KeyboardModifiers modifiers = {}) {
    // The click is sent straight to a widget, so the child under the point has to be looked up
    // first. Where no cell lies there, the document view itself takes the click, which is how the
    // space beside the rows is reached. The point is converted twice: from y up to widget
    // coordinates, then into those of the target.
    uip::View& document = *list.documentView();
    QWidget* target = document.childAt(document.mapFromBounds(point).toPoint());
    if (!target) target = &document;
    QTest::mouseClick(target, Qt::LeftButton, modifiers,
                      target->mapFrom(&document, document.mapFromBounds(point).toPoint()));
}

// Aims at the centre of the cell's current frame, so the row must already have a cell and the
// frame must be up to date.
void clickRow(NRUIListView& list, int64_t row, Qt::KeyboardModifiers modifiers = {}) {
    clickDocument(list, list.allCells().at(row)->frame().center(), modifiers);
}

// Carries only a type and a key code. Tests pass it directly to keyDown, which leaves Qt's own
// event delivery out of the check.
uip::Event key(int code) {
    uip::Event event;
    event.type = uip::EventType::KeyDown;
    event.keyCode = code;
    return event;
}

// One click on a list prepared with the given active rows and flags, and the active rows expected
// afterwards. The name becomes part of the test's name, so it must be unique and free of spaces
// and punctuation.
struct SelectionCase {
    const char* name;
    NRUIIndexSet before;
    bool allowsMultiSelection;
    bool allowsEmptySelection;
    Qt::KeyboardModifiers modifiers;
    int64_t row;
    NRUIIndexSet after;
};

class NRUIListViewSelection : public ListTest, public ::testing::WithParamInterface<SelectionCase> {};

} // namespace

// Each case runs the same sequence: set the flags, activate the rows in before, click once, then
// compare. The list is 300 points high, more than the 264 its rows need, so each row can be
// clicked without scrolling.
TEST_P(NRUIListViewSelection, ClickChangesTheSelectionAfterReportingTheClick) {
    const SelectionCase& c = GetParam();
    NRUIListView& list = makeList(200, 300);
    list.setAllowsMultiSelection(c.allowsMultiSelection);
    list.setAllowsEmptySelection(c.allowsEmptySelection);
    list.setCellsInIndexSetActive(c.before);
    // Starts the record afresh, because the comparison below is exact and must hold only what the
    // click adds.
    delegate->calls.clear();

    clickRow(list, c.row, c.modifiers);

    EXPECT_EQ(list.activeCellIndexes(), c.after);
    // The delegate noted the selection while it was handling the click. Finding the old set there
    // proves that the click is reported before the selection changes.
    EXPECT_EQ(delegate->selectionAtClick, c.before);
    // "changed" is expected even where the set ends as it began, as in the case that clicks row 4
    // with {4} active and empty selection not allowed.
    EXPECT_EQ(delegate->calls,
              QStringList({QStringLiteral("click %1").arg(c.row), QStringLiteral("changed")}));
    EXPECT_EQ(list.clickedIndex(), c.row);
    advance(0.25);
    // The index set and the cells' own states are separate, so both are checked: a row in the set
    // must show Active and the others Normal.
    for (int64_t row = 0; row < 12; ++row)
        EXPECT_EQ(cell(row).state(), c.after.contains(row) ? NRListViewCell::Active : NRListViewCell::Normal)
            << row;
}

// A shift click selects from the clicked row to the highest active row: with {5, 7} active, a
// click on 2 gives 2 to 7, filling in the inactive row 6. With nothing active the range starts at
// row 0, so a click on 3 gives 0 to 3. Control toggles one row and may empty the selection even
// when empty selection is not allowed, whereas a plain click respects that flag. Without multiple
// selection both modifiers count as a plain click.
INSTANTIATE_TEST_SUITE_P(
    Cases, NRUIListViewSelection,
    ::testing::Values(
        SelectionCase{
            "ShiftWithNothingActiveSelectsFromRowZero", {}, true, true, Qt::ShiftModifier, 3, {0, 1, 2, 3}},
        SelectionCase{"ShiftBelowTheAnchorExtendsToTheHighestActiveRow",
                      {5, 7},
                      true,
                      true,
                      Qt::ShiftModifier,
                      2,
                      {2, 3, 4, 5, 6, 7}},
        SelectionCase{"CommandTogglesEvenTheOnlyActiveRow", {4}, true, false, Qt::ControlModifier, 4, {}},
        SelectionCase{"CommandAddsARow", {4}, true, true, Qt::ControlModifier, 6, {4, 6}},
        SelectionCase{"PlainClickOnTheOnlyActiveRowDeselectsIt", {4}, true, true, {}, 4, {}},
        SelectionCase{
            "PlainClickOnTheOnlyActiveRowKeepsItWithoutEmptySelection", {4}, true, false, {}, 4, {4}},
        SelectionCase{"PlainClickOnOneOfSeveralActiveRowsKeepsOnlyIt", {1, 2}, true, true, {}, 2, {2}},
        SelectionCase{"ShiftWithOptionActsAsAPlainClick",
                      {1, 2},
                      true,
                      true,
                      Qt::ShiftModifier | Qt::AltModifier,
                      5,
                      {5}},
        SelectionCase{
            "ShiftWithoutMultiSelectionActsAsAPlainClick", {1}, false, true, Qt::ShiftModifier, 5, {5}},
        SelectionCase{
            "CommandWithoutMultiSelectionActsAsAPlainClick", {1}, false, true, Qt::ControlModifier, 5, {5}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two refusals differ: a disabled row swallows the click entirely, while a list that does not
// allow selection still reports the click but sends no "changed".
TEST_F(ListTest, ClickWithoutSelectionOrOnADisabledRowIsReportedButSelectsNothing) {
    NRUIListView& list = makeList(200, 300);
    list.setCellStatesInIndexSetToStateUpdateDelegate({2}, NRListViewCell::Disabled, true);
    clickRow(list, 2);
    EXPECT_TRUE(delegate->calls.isEmpty()) << "a disabled cell sends nothing";

    list.setAllowsSelection(false);
    clickRow(list, 3);
    EXPECT_EQ(delegate->calls, QStringList{"click 3"});
    EXPECT_TRUE(list.activeCellIndexes().empty());
}

// With nothing active, either arrow selects row 0. A key that cannot move the selection any
// further must stay silent, so the call record is checked along with the index set.
TEST_F(ListTest, ArrowKeysMoveASingleSelectionAndStopAtTheEnds) {
    NRUIListView& list = makeList();
    list.keyDown(key(Qt::Key_Up));
    EXPECT_EQ(list.activeCellIndexes(), NRUIIndexSet{0});
    EXPECT_EQ(delegate->calls, QStringList{"changed"});

    delegate->calls.clear();
    list.keyDown(key(Qt::Key_Up));
    EXPECT_EQ(list.activeCellIndexes(), NRUIIndexSet{0});
    EXPECT_TRUE(delegate->calls.isEmpty());

    // Down continues from the highest active row and collapses the selection to one: {4, 6}
    // becomes 6 + 1 = 7.
    list.setCellsInIndexSetActive({4, 6});
    list.keyDown(key(Qt::Key_Down));
    EXPECT_EQ(list.activeCellIndexes(), NRUIIndexSet{7});
    list.deselectAllCells();
    list.keyDown(key(Qt::Key_Down));
    EXPECT_EQ(list.activeCellIndexes(), NRUIIndexSet{0});

    list.setCellsInIndexSetActive({11});
    list.deselectAllCells();
    list.setCellsInIndexSetActive({11});
    // The earlier Down keys have left their own entries, which would hide whether the key at the
    // last row, 11, reports anything.
    delegate->calls.clear();
    list.keyDown(key(Qt::Key_Down));
    EXPECT_EQ(list.activeCellIndexes(), NRUIIndexSet{11});
    EXPECT_TRUE(delegate->calls.isEmpty());
}

// Escape has to pass two conditions, and it stays silent when either fails. The first key finds
// nothing active, the second finds rows 2 and 3 but no permission to clear them, and the third
// clears both with one "changed".
TEST_F(ListTest, EscapeDeselectsOnlyWhenEmptySelectionIsAllowedAndSomethingIsActive) {
    NRUIListView& list = makeList();
    list.keyDown(key(Qt::Key_Escape));
    EXPECT_TRUE(delegate->calls.isEmpty());

    // Activating rows from code does not reach the delegate: the record is still empty when it is
    // checked after the next Escape.
    list.setCellsInIndexSetActive({2, 3});
    list.setAllowsEmptySelection(false);
    list.keyDown(key(Qt::Key_Escape));
    EXPECT_EQ(list.activeCellIndexes(), (NRUIIndexSet{2, 3}));
    EXPECT_TRUE(delegate->calls.isEmpty());

    list.setAllowsEmptySelection(true);
    list.keyDown(key(Qt::Key_Escape));
    EXPECT_TRUE(list.activeCellIndexes().empty());
    EXPECT_EQ(delegate->calls, QStringList{"changed"});
}

// Rows run from 0 to 11, so 12 is one past the end. The valid row 1 is dropped with it; a set is
// applied whole or not at all.
TEST_F(ListTest, ActivatingARowThatDoesNotExistIgnoresTheWholeSet) {
    NRUIListView& list = makeList();
    list.setCellsInIndexSetActive({1, 12});
    EXPECT_TRUE(list.activeCellIndexes().empty());
}

// refreshData keeps the cells and their selection, reloadData replaces the cells and drops the
// selection. Disabled rows are remembered by index and outlive both.
TEST_F(ListTest, ReloadClearsTheSelectionAndRefreshKeepsItWhileDisabledRowsStay) {
    NRUIListView& list = makeList();
    list.setCellsInIndexSetActive({1});
    list.setCellStatesInIndexSetToStateUpdateDelegate({2}, NRListViewCell::Disabled, true);
    // Kept only to compare addresses. After reloadData it must not be dereferenced, since that
    // call replaces the cells.
    const uip::View* firstCell = list.allCells().front();

    list.refreshData();
    EXPECT_EQ(list.activeCellIndexes(), NRUIIndexSet{1});
    EXPECT_EQ(list.disabledCellIndexes(), NRUIIndexSet{2});
    EXPECT_EQ(list.allCells().front(), firstCell);

    list.reloadData();
    EXPECT_TRUE(list.activeCellIndexes().empty());
    EXPECT_EQ(list.disabledCellIndexes(), NRUIIndexSet{2});
    EXPECT_NE(list.allCells().front(), firstCell);
    // The new cell for row 2 starts out disabled because the remembered index is applied to it,
    // while row 1 comes back without its former active state.
    EXPECT_EQ(cell(2).state(), NRListViewCell::Disabled);
    EXPECT_EQ(cell(1).state(), NRListViewCell::Normal);
}

// Four rows need 4 * 22 = 88 points, fewer than the 120 of the list, so the document is stretched
// to 120 and the rows hang from its top. With y up, row 0 starts at 120 - 22 = 98 and row 3 at 120
// - 88 = 32.
TEST_F(ListTest, RowsStackFromTheTopAndRemovingRowsFromAShortListLeavesNoGap) {
    delegate->rows = 4;
    NRUIListView& list = makeList(200, 120);
    EXPECT_EQ(list.documentView()->frame().height(), 120);
    EXPECT_EQ(list.allCells().at(0)->frame(), QRectF(0, 98, 200, 22));
    EXPECT_EQ(list.allCells().at(3)->frame(), QRectF(0, 32, 200, 22));

    delegate->rows = 2;
    list.updateContent();
    // Waits out the one second that cells in sight take to reach new frames, so the exact
    // comparisons below see settled values.
    advance(1.0);
    ASSERT_EQ(list.allCells().size(), 2u);
    EXPECT_EQ(list.documentView()->frame().height(), 120);
    EXPECT_EQ(list.allCells().at(0)->frame(), QRectF(0, 98, 200, 22));
    EXPECT_EQ(list.allCells().at(1)->frame(), QRectF(0, 76, 200, 22));

    delegate->rows = 0;
    list.updateContent();
    EXPECT_EQ(list.allCells().size(), 2u) << "a count of 0 without a reload leaves the cells";
}

// A resize alone starts nothing visible here; updateContent sets the new frames. Cells in sight
// glide there, those out of sight jump, and a live resize skips the animation so that the rows
// keep up with the window edge.
TEST_F(ListTest, ShownCellsMoveToTheirNewFramesOverOneSecondButAtOnceInALiveResize) {
    // The rows overflow the list: they end where the scroller begins.
    constexpr int kScroller = NRUITransparentScroller::kThickness;
    NRUIListView& list = makeList(200, 120);
    list.setFrame(QRectF(0, 0, 260, 120));
    list.updateContent();
    // Half of the second has passed, so the width must lie strictly between the old and the new
    // one. Row 11 is at the bottom of the 264 point document, outside the 120 points in sight, and
    // already has its final width.
    advance(0.5);
    const double middle = list.allCells().at(0)->frame().width();
    EXPECT_GT(middle, 200 - kScroller);
    EXPECT_LT(middle, 260 - kScroller);
    EXPECT_EQ(list.allCells().at(11)->frame().width(), 260 - kScroller)
        << "a cell out of sight moves at once";
    advance(0.5);
    // Row 0 ends at the top of the document, so its y is 264 - 22 = 242.
    EXPECT_EQ(list.allCells().at(0)->frame(), QRectF(0, 242, 260 - kScroller, 22));

    list.setInLiveResize(true);
    list.setFrame(QRectF(0, 0, 180, 120));
    list.updateContent();
    EXPECT_EQ(list.allCells().at(0)->frame(), QRectF(0, 242, 180 - kScroller, 22));
}

// A changed height in the delegate has no effect on existing cells: after the refresh the row
// still measures 22, and only the cells made by the reload measure 40.
TEST_F(ListTest, RowHeightsAreAskedOnlyWhenCellsAreMade) {
    NRUIListView& list = makeList();
    delegate->rowHeight = 40;
    list.refreshData();
    advance(1.0);
    EXPECT_EQ(list.allCells().at(0)->frame().height(), 22);
    list.reloadData();
    advance(1.0);
    EXPECT_EQ(list.allCells().at(0)->frame().height(), 40);
}

TEST_F(ListTest, AMouseUpBesideTheCellsDeselectsWithoutTellingTheDelegate) {
    delegate->rows = 2;
    NRUIListView& list = makeList(200, 120);
    list.setCellsInIndexSetActive({1});
    delegate->calls.clear();
    // Two rows fill the document from y 76 up to 120, so y 10 lies in the empty space below them
    // and the click goes to the document view. Unlike Escape, this way of clearing the selection
    // leaves the record empty.
    clickDocument(list, QPointF(100, 10));
    EXPECT_TRUE(list.activeCellIndexes().empty());
    EXPECT_TRUE(delegate->calls.isEmpty());
}

// The delegate hears "changed" even when there is no row to activate, so a handler for it must
// cope with an empty selection.
TEST_F(ListTest, BecomingFirstResponderActivatesRowZeroAndAlwaysTellsTheDelegate) {
    NRUIListView& list = makeList();
    EXPECT_TRUE(list.becomeFirstResponder());
    EXPECT_EQ(list.activeCellIndexes(), NRUIIndexSet{0});
    EXPECT_EQ(delegate->calls, QStringList{"changed"});

    delegate->rows = 0;
    delegate->calls.clear();
    // A full reload is needed to get rid of the cells, because updateContent with a count of 0
    // would leave them in place.
    list.reloadData();
    EXPECT_TRUE(list.becomeFirstResponder());
    EXPECT_TRUE(list.activeCellIndexes().empty());
    EXPECT_EQ(delegate->calls, QStringList{"changed"});
}

// Sends real Qt key events to the widget instead of calling keyDown, which covers the conversion
// from Qt's events too. The first Down selects row 0, the second row 1.
TEST_F(ListTest, KeysTypedIntoTheListReachTheSelection) {
    NRUIListView& list = makeList();
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.activeCellIndexes(), NRUIIndexSet{1});
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_TRUE(list.activeCellIndexes().empty());
}

TEST_F(ListTest, ARightClickRecordsTheRowAndAsksForAMenuWithoutSelecting) {
    class MenuAsking : public listtest::RecordingDelegate {
    public:
        // Returning null means there is no menu to open, so the test runs on without waiting for a
        // popup to close.
        QMenu* listViewContextMenuForCellAtIndex(NRUIListView&, int64_t row) override {
            calls << QStringLiteral("menu %1").arg(row);
            return nullptr;
        }
    };
    // Replaced before makeList so that the list is set up with this delegate from the start.
    delegate = std::make_shared<MenuAsking>();
    NRUIListView& list = makeList();
    uip::View& row = *list.allCells().at(2);
    QTest::mouseClick(&row, Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_EQ(delegate->calls, QStringList{"menu 2"});
    EXPECT_EQ(list.clickedIndex(), 2);
    EXPECT_TRUE(list.activeCellIndexes().empty());
}

// Setting the delegate only schedules the load. The list stays empty until the event loop runs, so
// code that needs the cells at once cannot rely on setDelegate alone.
TEST_F(ListTest, SettingTheDelegateLoadsTheRowsOnceTheEventIsDone) {
    list.reset(uip::View::create<NRUIListView>(QRectF(0, 0, 200, 120)));
    list->setDelegate(delegate);
    EXPECT_TRUE(list->allCells().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(list->allCells().size(), 12u);
    EXPECT_EQ(dynamic_cast<NRUIListViewTextCell&>(*list->allCells().at(4)).title(), "Device 4");
}

TEST_F(ListTest, RowsMadeByTheResizePassGetTheirDataAndStates) {
    list.reset(uip::View::create<NRUIListView>(QRectF(0, 0, 200, 120)));
    // Disables a row before there is a delegate or a single cell. The state has to wait under its
    // index until the cell for row 2 is made.
    list->setCellStatesInIndexSetToStateUpdateDelegate({2}, NRListViewCell::Disabled, true);
    list->setDelegate(delegate);
    // Resized before the loading pass has run: that pass is the one that makes the cells.
    list->setFrame(QRectF(0, 0, 240, 120));
    QCoreApplication::processEvents();
    ASSERT_EQ(list->allCells().size(), 12u);
    EXPECT_EQ(dynamic_cast<NRUIListViewTextCell&>(*list->allCells().at(4)).title(), "Device 4");
    EXPECT_EQ(cell(2).state(), NRListViewCell::Disabled);
}

// A missing delegate counts as zero rows, and the list still accepts the focus.
TEST_F(ListTest, ListWithoutADelegateShowsNoRows) {
    list.reset(uip::View::create<NRUIListView>(QRectF(0, 0, 200, 120)));
    list->reloadData();
    EXPECT_TRUE(list->allCells().empty());
    EXPECT_TRUE(list->becomeFirstResponder());
}

// The position is a fraction of the whole document measured from its bottom, so the value is (1 -
// position) * document, limited to document - visible. 0.5 of 300 gives 150, while 0.1 gives 270
// and is cut to 300 - 100 = 200. When the document just fits, the limit is 0 and so is each
// result.
TEST(NRUIListScrollPosition, FractionsFromTheBottomBecomeScrollValuesFromTheTop) {
    struct Case {
        double position, document, visible, value;
    };
    for (const Case& c : {Case{1.0, 300, 100, 0}, Case{0.0, 300, 100, 200}, Case{0.5, 300, 100, 150},
                          Case{0.1, 300, 100, 200}, Case{0.5, 120, 120, 0}, Case{0.0, 120, 120, 0}}) {
        EXPECT_EQ(NRUIListScrollValueForPosition(c.position, c.document, c.visible), c.value)
            << c.position << " of " << c.document << " in " << c.visible;
    }
}

TEST_F(ListTest, ShowPositionJumpsAndScrollToPositionAnimates) {
    NRUIListView& list = makeList(200, 120);
    QScrollBar& scroller = *list.scrollView()->verticalScrollBar();
    EXPECT_EQ(scroller.value(), 0) << "a new list shows its first rows";
    list.showPosition(0.0);
    // The largest value is 264 - 120 = 144. The document view moves up by the same amount, hence
    // its negative y.
    EXPECT_EQ(scroller.value(), 264 - 120);
    EXPECT_EQ(list.documentView()->y(), -(264 - 120));

    list.scrollToPosition(1.0);
    // Half of the 0.35 second scroll must land between the two ends. The extra hundredth further
    // down carries the clock just past the finish.
    advance(0.35 / 2);
    EXPECT_GT(scroller.value(), 0);
    EXPECT_LT(scroller.value(), 144);
    advance(0.35 / 2 + 0.01);
    EXPECT_EQ(scroller.value(), 0);
    EXPECT_EQ(list.documentView()->y(), 0);
}

// The inset depends on the size across the scrolling direction. From 15 points on, four come off
// either side, so 16 leaves 8 and 15 leaves 7; a knob of 14.5 is drawn at its full width. For a
// horizontal knob the height is the size that counts.
TEST(NRUITransparentScroller, KnobsFromFifteenPointsAcrossAreInsetFourPointsAtEitherSide) {
    struct Case {
        QRectF knob;
        Qt::Orientation orientation;
        QRectF drawn;
    };
    for (const Case& c : {Case{{0, 10, 16, 40}, Qt::Vertical, {4, 10, 8, 40}},
                          Case{{0, 10, 15, 40}, Qt::Vertical, {4, 10, 7, 40}},
                          Case{{0, 10, 14.5, 40}, Qt::Vertical, {0, 10, 14.5, 40}},
                          Case{{10, 0, 40, 15}, Qt::Horizontal, {10, 4, 40, 7}}}) {
        EXPECT_EQ(NRUITransparentScroller::drawnKnobRect(c.knob, c.orientation), c.drawn) << c.knob.width();
    }
}

TEST_F(ListTest, SnapshotOfALongTitleBesideTheToolkitsKnobAndADisabledRowInBothStyles) {
    containertest::inEachStyle([this](const QString& style) {
        // Each style begins with its own delegate and list, so nothing carries over from the style
        // before.
        delegate = std::make_shared<listtest::RecordingDelegate>();
        delegate->titles[1] = QStringLiteral("Built-in Audio Analog Stereo Output (a very long device name)");
        NRUIListView& list = makeList(220, 120);
        list.setCellStatesInIndexSetToStateUpdateDelegate({2}, NRListViewCell::Disabled, true);
        advance(0.25);
        const QImage image = containertest::render(list);
        uitest::saveSnapshot(image, QStringLiteral("list-long-title-knob-") + style);

        // The toolkit's scroller, not the style's bar, along the right edge; the rows end where it begins.
        NRUITransparentScroller& scroller = *list.scrollView()->verticalScroller();
        EXPECT_TRUE(scroller.isVisible());
        EXPECT_FALSE(list.scrollView()->verticalScrollBar()->isVisible());
        EXPECT_EQ(scroller.geometry(), QRect(205, 0, 15, 120));
        EXPECT_EQ(cell(1).width(), 205);

        // The knob is at the top, seven points wide: four points of slot on either side of it.
        const uip::Color slot = list.scrollView()->backgroundColor();
        const uip::Color knob = slot.blended(0.5f, uip::Color::white(1.0f));
        // knobRect has y up and the image counts down from the top, so the centre is subtracted
        // from the list's height of 120.
        const int knobMiddle = 120 - static_cast<int>(scroller.knobRect().center().y());
        EXPECT_GT(scroller.knobRect().height(), 40);
        for (int x = 0; x < 15; ++x) {
            // Columns 4 to 10 are the knob: 4 + 7 + 4 makes up the 15 points of the scroller.
            const bool inKnob = x >= 4 && x < 11;
            EXPECT_TRUE(containertest::near(image.pixelColor(205 + x, knobMiddle), inKnob ? knob : slot))
                << style.toStdString() << " column " << x;
        }

        // The long title ends in an ellipsis inside its row, not cut off at the scroller.
        const uip::Color rowBackground = NRUIColor::uiBackgroundColorWithLevel(0);
        for (int y = 22 + 3; y < 44 - 3; ++y)
            EXPECT_TRUE(containertest::near(image.pixelColor(204, y), rowBackground)) << y;
        EXPECT_GE(NRUIColor::contrastRatio(cell(2).colorForKey(kNRUITextColorDisabled),
                                           cell(2).colorForKey(kNRUIBackgroundColorDisabled)),
                  3.0);
    });
}

TEST_F(ListTest, TheScrollerFollowsTheWheelPagesOnAClickBesideTheKnobAndDragsItsKnob) {
    NRUIListView& list = makeList(200, 120);
    NRUITransparentScroller& scroller = *list.scrollView()->verticalScroller();
    QScrollBar& position = scroller.model();
    // Turns the knob's upper edge, which is bottom() in a rectangle with y up, into a distance
    // from the top of the widget as mouse events use it.
    const auto knobTop = [&] { return scroller.height() - scroller.knobRect().bottom(); };

    QWheelEvent wheel(QPointF(50, 50), list.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120), Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
    // Goes to the viewport, where a scroll area receives its wheel events. The negative angle
    // delta scrolls towards the later rows.
    QApplication::sendEvent(list.scrollView()->viewport(), &wheel);
    EXPECT_GT(position.value(), 0);
    EXPECT_EQ(list.documentView()->y(), -position.value());
    EXPECT_GT(knobTop(), 0);

    position.setValue(0);
    QTest::mouseClick(&scroller, Qt::LeftButton, {}, QPoint(7, 110)); // below the knob: a page down
    EXPECT_EQ(position.value(), position.pageStep());

    // Five points below the knob's upper edge, so that the press takes hold of the knob and does
    // not page.
    const QPoint grab(7, static_cast<int>(knobTop()) + 5);
    QTest::mousePress(&scroller, Qt::LeftButton, {}, grab);
    // Drags to the lowest pixel line of the 120 point scroller, which is further than the knob can
    // go. The value must stop at its maximum, with the knob resting on the bottom edge.
    QTest::mouseMove(&scroller, QPoint(7, 119));
    QTest::mouseRelease(&scroller, Qt::LeftButton, {}, QPoint(7, 119));
    EXPECT_EQ(position.value(), position.maximum());
    EXPECT_EQ(list.documentView()->y(), -(264 - 120));
    EXPECT_DOUBLE_EQ(scroller.knobRect().y(), 0);
}

// Four rows take 88 of 120 points, so no strip is reserved for a scroller and the cells get the
// full 200.
TEST_F(ListTest, RowsThatFitShowNoScrollerAndTakeTheWholeWidth) {
    delegate->rows = 4;
    NRUIListView& list = makeList(200, 120);
    EXPECT_FALSE(list.scrollView()->verticalScroller()->isVisible());
    EXPECT_EQ(cell(3).width(), 200);
}

TEST_F(ListTest, SnapshotOfColourTaggedRowsWithSelectedHoveredAndDisabledRows) {
    containertest::inEachStyle([this](const QString& style) {
        delegate = std::make_shared<listtest::RecordingDelegate>();
        // Exactly as high as twelve rows, so nothing scrolls and a row's place in the image
        // follows from its index alone.
        NRUIListView& list = makeList(220, 12 * 22);
        list.setCellsInIndexSetActive({3});
        list.setCellStatesInIndexSetToStateUpdateDelegate({7}, NRListViewCell::Disabled, true);
        cell(5).animateToState(NRListViewCell::Hover);
        advance(0.25);
        const QImage image = containertest::render(list);
        uitest::saveSnapshot(image, QStringLiteral("list-view-") + style);

        // Samples the middle of a row, counted from the bottom: row 3 is at 264 - 66 - 11 = 187.
        // Row 8 was left alone and gives the normal colour to hold the others against.
        const auto rowBackground = [&](int row) { return uitest::pixelYUp(image, 150, 264 - row * 22 - 11); };
        EXPECT_TRUE(containertest::near(rowBackground(3), NRUIColor::uiControlActiveColorWithLevel(0)));
        EXPECT_TRUE(containertest::near(rowBackground(5), NRUIColor::uiBackgroundColorWithLevel(1)));
        EXPECT_TRUE(containertest::near(rowBackground(7), NRUIColor::uiBackgroundColorWithLevel(-1)));
        EXPECT_TRUE(containertest::near(rowBackground(8), NRUIColor::uiBackgroundColorWithLevel(0)));
        EXPECT_TRUE(
            containertest::near(uitest::pixelYUp(image, 2, 264 - 11), NRUIColor::uiGreenColorWithLevel(0)));
    });
}
