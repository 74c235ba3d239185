/*
 * Tests the palette's grid of colour cells: its layout, the way cells grow, selection with
 * modifiers and the action messages. The palette turns a list of colours into one layer per
 * colour, laid row by row from the top, with y pointing up. Mouse events on a cell change its
 * hover, press and active state, and from these follow its inset, stacking and shadow. A click
 * updates the selection and sends one action.
 */
#include "duvaver2/NRUIKit/Views/NRUIColorPicker/NRUIPaletteView.h"

#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"

#include <QStringList>

#include <set>
#include <vector>

namespace {

// Shared by the namespace because a Qt message handler is a plain function and cannot carry state;
// a test clears it before use.
QStringList logged;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged << message;
}

std::vector<NRUIPaletteColor> greys(int count) {
    std::vector<NRUIPaletteColor> colors;
    // Steps of 1 / count from black, so the shades differ and index 9 of 10 is 0.9. A count of 0
    // gives an empty palette.
    for (int i = 0; i < count; ++i)
        colors.emplace_back(uip::Color::white(static_cast<float>(i) / static_cast<float>(count)));
    return colors;
}

class NRUIPaletteViewTest : public ControlTest {
protected:
    // The order of these members matters: the palette is shown in the window, and the counter is
    // attached to the palette.
    ActiveWindow window;
    // Five 20 x 10 cells per row, four rows shown, 1-point gaps.
    NRUIPaletteView* palette = shownIn<NRUIPaletteView>(window, QRectF(0, 0, 104, 43));
    ActionCounter actions{*palette};

    // Cells grow evenly on all sides, so the centre stays put whatever state the cell is in.
    QPointF centreOf(uint64_t index) const { return palette->colorLayers()[index]->frame().center(); }
    void clickCell(uint64_t index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse::click(*palette, centreOf(index), Qt::LeftButton, modifiers);
    }
};

} // namespace

TEST_F(NRUIPaletteViewTest, FifteenColoursInThreeRowsLayFiveCellsPerRow) {
    EXPECT_EQ(palette->numColors(), 15u);
    EXPECT_EQ(palette->numColorsInRow(), 5u);
    EXPECT_EQ(palette->colorLayers().size(), 15u);
    EXPECT_EQ(palette->colorLayers()[0]->frame(), QRectF(0, 33, 20, 10));
    // Index 6 is the second cell of the second row: x = 20 + 1 and y = 43 - 10 - 11 = 22.
    EXPECT_EQ(palette->colorLayers()[6]->frame(), QRectF(21, 22, 20, 10));

    palette->setPalette(greys(16));
    EXPECT_EQ(palette->numColorsInRow(), 5u) << "integer division";
    // 16 / 3 gives 5 per row, so the sixteenth colour wraps to a row at 43 - 10 - 3 x 11 = 0.
    EXPECT_EQ(palette->colorLayers()[15]->frame(), QRectF(0, 0, 20, 10)) << "a fourth row";

    palette->setPalette(greys(10));
    EXPECT_EQ(palette->colorLayers().size(), 10u);
    // The layers of the former, longer palette must be gone from the view as well as from the
    // list.
    EXPECT_EQ(palette->layer().sublayers().size(), 10u);
    EXPECT_EQ(palette->colorAtIndex(9), uip::Color::white(0.9f));
    // An index past the end gives a clear colour instead of failing.
    EXPECT_TRUE(palette->colorAtIndex(10).isClear());
}

TEST_F(NRUIPaletteViewTest, CellsGrowWhenHoveredAndActiveAndShrinkBackWhilePressed) {
    const QRectF plain = palette->colorLayers()[6]->frame();
    // The steps build on one another, each starting from the state the last one left. A negative
    // inset enlarges the cell, and hover and active add up: -2 and -2 make -4. The float literals
    // matter, as 0.15f widened to double is not 0.15.
    const struct {
        const char* state;
        std::function<void()> act;
        double inset, duration;
    } steps[] = {
        {"hovered", [&] { mouse::move(*palette, centreOf(6)); }, -2, 0.15f},
        {"pressed", [&] { mouse::press(*palette, centreOf(6)); }, -1, 0.07f},
        {"active and hovered", [&] { mouse::release(*palette, centreOf(6)); }, -4, 0.15f},
        {"active", [&] { mouse::leave(*palette); }, -2, 0.25},
    };
    for (const auto& step : steps) {
        step.act();
        SCOPED_TRACE(step.state);
        EXPECT_EQ(palette->insetForCellWithIndex(6), step.inset);
        EXPECT_EQ(palette->colorLayers()[6]->frame(),
                  plain.adjusted(step.inset, step.inset, -step.inset, -step.inset));
        // The more a cell grows over the gaps of 1, the higher it must lie to cover its
        // neighbours.
        EXPECT_EQ(palette->colorLayers()[6]->zPosition(), -step.inset);
        EXPECT_EQ(palette->colorLayers()[6]->shadowOpacity(), 0.35);
        EXPECT_DOUBLE_EQ(palette->animationDurationForCellWithIndex(6), step.duration);
    }
    EXPECT_EQ(palette->colorLayers()[5]->shadowOpacity(), 0);
    EXPECT_EQ(palette->lastClickedCell(), 6u);
    EXPECT_EQ(actions.sent(), 1);
}

TEST_F(NRUIPaletteViewTest, ModifiersExtendOrAddToTheSelectionWithMultiselection) {
    // Shift fills the range between the clicked cell and the highest active one in these cases:
    // {2, 8} and a click on 4 adds 4 to 8 but not 3. Shift together with Command counts as a plain
    // click.
    const struct {
        bool multiselection;
        std::set<uint64_t> before;
        uint64_t cell;
        Qt::KeyboardModifiers modifiers;
        std::set<uint64_t> after;
    } cases[] = {
        {true, {2, 3, 4}, 7, Qt::ShiftModifier, {2, 3, 4, 5, 6, 7}},
        {true, {5, 6}, 1, Qt::ShiftModifier, {1, 2, 3, 4, 5, 6}},
        {true, {2, 8}, 4, Qt::ShiftModifier, {2, 4, 5, 6, 7, 8}},
        {true, {2, 3}, 9, Qt::ControlModifier, {2, 3, 9}}, // Command
        {true, {2, 3}, 9, Qt::MetaModifier, {2, 3, 9}},    // Control
        {true, {2, 3}, 9, Qt::NoModifier, {9}},
        {true, {2, 3}, 9, Qt::ShiftModifier | Qt::ControlModifier, {9}},
        {true, {}, 5, Qt::ShiftModifier, {5}}, // nothing active to extend from
        {false, {2, 3}, 7, Qt::ShiftModifier, {7}},
        {false, {2}, 7, Qt::ControlModifier, {7}},
    };
    for (const auto& c : cases) {
        palette->setMultiselection(c.multiselection);
        // Sets the starting selection afresh for the case; it sends no action, so the count below
        // is one per click.
        palette->setActiveIndices(c.before);
        clickCell(c.cell, c.modifiers);
        EXPECT_EQ(palette->selectedIndices(), c.after) << c.cell << " multiselection " << c.multiselection;
    }
    EXPECT_EQ(actions.sent(), 10);
}

TEST_F(NRUIPaletteViewTest, DoubleClickOnlyLogs) {
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    mouse::press(*palette, centreOf(3));
    mouse::send(*palette, QEvent::MouseButtonDblClick, centreOf(3), Qt::LeftButton, Qt::LeftButton);
    mouse::release(*palette, centreOf(3));
    // Put back before the checks, so that messages from here on are no longer swallowed by the
    // recorder.
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged, QStringList{"DoubleClick"});
    EXPECT_EQ(palette->selectedIndices(), std::set<uint64_t>{3});
}

TEST_F(NRUIPaletteViewTest, ZeroRowsLayTheColoursOutInOneRow) {
    palette->setNumShownRows(0);
    palette->setNumRows(0);
    // Zero rows must not end in a division by zero; the 15 colours share one row, and the number
    // of shown rows is raised to 1.
    EXPECT_EQ(palette->numColorsInRow(), 15u);
    EXPECT_EQ(palette->numShownRows(), 1u);
    for (const auto& cell : palette->colorLayers())
        EXPECT_TRUE(palette->paletteBounds().contains(cell->frame().center()));
    palette->setPalette({});
    EXPECT_TRUE(palette->colorLayers().empty());
    // With no cells there is nothing to hit, so the click sends no action.
    mouse::click(*palette, {10, 10});
    EXPECT_EQ(actions.sent(), 0);
}
