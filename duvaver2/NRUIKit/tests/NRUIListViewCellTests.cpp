/*
 * Covers the list view cells: state changes with their colour fades, pointer events and actions,
 * the layout of tags and title columns, and the header cells that react to single titles. Tests
 * call the event handlers directly, move the animation clock with advance(), and compare colours,
 * rectangles or received actions. Cells must be shown for a fade to run, since a cell outside a
 * window takes its new state at once. Some types behave differently when made without a frame, so
 * the way a cell is created matters in several tests.
 */
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewCell.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedMultiTextCell.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedTextCell.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewContainerCell.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewHeaderCell.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewSeperatorCell.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUISimpleListViewHeader.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "duvaver2/NRUIKit/tests/ContainerTestSupport.h"
#include "duvaver2/NRUIKit/tests/ControlTestSupport.h"
#include "duvaver2/NRUIKit/tests/ListTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <cmath>
#include <memory>

using listtest::ListTest;
using uip::Color;

namespace {

// Showing the cell is what lets its state changes fade. The caller owns the cell, which has no
// parent.
template <class T> std::unique_ptr<T> shownCell(double width = 240, double height = 22) {
    std::unique_ptr<T> cell(uip::View::create<T>(QRectF(0, 0, width, height)));
    cell->show();
    return cell;
}

} // namespace

TEST_F(ListTest, ASecondStateChangeMidFadeStartsFromTheBlendShown) {
    auto cell = shownCell<NRUIListViewTextCell>();
    cell->animateToState(NRListViewCell::Active);
    advance(0.1);
    // Remembers the blended colours in the middle of the fade, to compare them with the first ones
    // of the next fade.
    const Color background = cell->backgroundColorForIndex(0);
    const Color text = cell->textColorForIndex(0);
    // Confirms that the first fade is still under way, as the comparison below would otherwise
    // prove nothing about blends.
    EXPECT_NE(background, cell->colorForKey(kNRUIBackgroundColorActive));

    cell->animateToState(NRListViewCell::Hover);
    // No time has passed since the new state was set, so the colours must not jump. The new fade
    // starts from what is on screen, not from the full active colour.
    EXPECT_EQ(cell->backgroundColorForIndex(0), background);
    EXPECT_EQ(cell->textColorForIndex(0), text);
    advance(0.25);
    EXPECT_EQ(cell->backgroundColorForIndex(0), cell->colorForKey(kNRUIBackgroundColorHover));
    EXPECT_EQ(cell->textColorForIndex(0), cell->colorForKey(kNRUITextColorHover));
}

TEST_F(ListTest, ACellOutOfAnyWindowChangesStateAtOnce) {
    // Made without show(), unlike the cells of the other fade tests. The value is 1 straight away
    // and no advance() is needed.
    std::unique_ptr<NRUIListViewTextCell> cell(
        uip::View::create<NRUIListViewTextCell>(QRectF(0, 0, 100, 22)));
    cell->animateToState(NRListViewCell::Active);
    EXPECT_EQ(cell->animationValue(), 1);
    EXPECT_EQ(cell->backgroundColorForIndex(0), cell->colorForKey(kNRUIBackgroundColorActive));
}

TEST_F(ListTest, HoverComesAndGoesOnlyForNormalCells) {
    auto cell = shownCell<NRUIListViewTextCell>();
    cell->mouseEntered(at(5, 5));
    EXPECT_EQ(cell->state(), NRListViewCell::Hover);
    cell->mouseExited(at(5, 5));
    EXPECT_EQ(cell->state(), NRListViewCell::Normal);

    // Entering must not turn these states into Hover, and leaving must not reset them to Normal. A
    // selected or disabled cell thus survives the pointer passing over it.
    for (uint64_t state : {NRListViewCell::Active, NRListViewCell::Disabled}) {
        cell->setState(state);
        cell->mouseEntered(at(5, 5));
        EXPECT_EQ(cell->state(), state);
        cell->mouseExited(at(5, 5));
        EXPECT_EQ(cell->state(), state);
    }
}

TEST_F(ListTest, CellsSendTheirActionsUnlessDisabledOrWithoutARightAction) {
    auto cell = shownCell<NRUIListViewTextCell>();
    Recorder click({"click:"}), menu({"menu:"});
    cell->setTarget(&click);
    cell->setAction("click:");
    // No right action is set yet, so this press sends nothing and does not fall back to the
    // ordinary action. The single event received comes from the left press.
    cell->rightMouseDown(at(5, 5));
    cell->mouseDown(at(5, 5));
    EXPECT_EQ(click.received.size(), 1u);

    // The right action goes to the same target as the ordinary one, so the target is replaced
    // before the menu press.
    cell->setTarget(&menu);
    cell->setRightAction("menu:");
    cell->rightMouseDown(at(5, 5));
    EXPECT_EQ(menu.received.size(), 1u);

    cell->setState(NRListViewCell::Disabled);
    cell->mouseDown(at(5, 5));
    cell->rightMouseDown(at(5, 5));
    EXPECT_EQ(menu.received.size(), 1u);
}

TEST_F(ListTest, ColourTaggedCellInATwentyTwoPointRow) {
    containertest::inEachStyle([](const QString& style) {
        // The cell is made inside the loop over the styles, so that it is built while the style
        // under test is in force.
        auto cell = shownCell<NRUIListViewColorTaggedTextCell>(200, 22);
        cell->setData({QStringLiteral("Built-in Output"), NRUIColor::uiGreenColorWithLevel(0), std::nullopt});
        // The tag starts at y = 1, above the 1-point line along the bottom, and fills the
        // remaining 22 - 1 = 21 points.
        EXPECT_EQ(cell->bezierPathForKey(kNRUIColorPath).bounds(), QRectF(0, 1, 6, 21));
        EXPECT_EQ(cell->bezierPathForKey(kNRUIStrokePath).bounds(), QRectF(0, 0, 200, 1));
        const QRectF title = cell->titleRect();
        EXPECT_EQ(title.x(), 19);
        EXPECT_EQ(title.right(), 200) << "ends at the cell's edge, where its ellipsis shows";
        EXPECT_NEAR(title.center().y(), 11, 1);
        EXPECT_EQ(cell->numEntries(), 2);
        EXPECT_EQ(cell->classForEntryIndex(0), NRListViewCellEntryClass::Color);

        const QImage image = uitest::display(*cell);
        uitest::saveSnapshot(image, QStringLiteral("list-cell-colour-tagged-") + style);
        // The three samples lie in the tag, on the bottom line where it passes below the tag, and
        // on the background near the right edge.
        EXPECT_TRUE(containertest::near(uitest::pixelYUp(image, 3, 10), NRUIColor::uiGreenColorWithLevel(0)));
        EXPECT_TRUE(
            containertest::near(uitest::pixelYUp(image, 3, 0), NRUIColor::uiStrokeColorWithLevel(-2)));
        EXPECT_TRUE(
            containertest::near(uitest::pixelYUp(image, 190, 20), NRUIColor::uiBackgroundColorWithLevel(0)));
    });
}

TEST_F(ListTest, MissingDataLeavesTheTitleAndTagEmpty) {
    auto cell = shownCell<NRUIListViewColorTaggedTextCell>(200, 22);
    // With no field given, the title reads as empty and the colour has no value, rather than some
    // default colour.
    cell->setData({});
    EXPECT_TRUE(cell->title().isEmpty());
    EXPECT_FALSE(cell->color().has_value());
}

TEST_F(ListTest, MultiTitleColumnsInsetColumnZeroTwiceAndRunPastTheCell) {
    auto cell = std::unique_ptr<NRUIListViewColorTaggedMultiTextCell>(
        NRUIListViewColorTaggedMultiTextCell::createWithEmptyFrame());
    cell->setFrame(QRectF(0, 0, 300, 22));
    cell->setTexts({"Name", "Rate", "Channels"});
    // r = (6, 2, 288, 18), s = 16, first width 0.33 x 272, the others (288 - first) / 3.
    struct Column {
        double left, right;
    };
    // The widths come to 0.33 x 272 = 89.76 and (288 - 89.76) / 3 = 66.08. The float literal is
    // kept so that the product matches one computed with a float share.
    const double first = 0.33f * 272.0;
    const double other = (288 - first) / 3;
    // Rounded, the columns run from 26 to 106, from 182 to 238 and from 248 to 304. Each left edge
    // includes the text margin of 10.
    const Column expected[] = {{16 + 10, 16 + first},
                               {16 + first + other + 10, 16 + first + 2 * other},
                               {16 + first + 2 * other + 10, 16 + first + 3 * other}};
    for (int i = 0; i < 3; ++i) {
        const QRectF rect = cell->textRectForTextAtIndex(i);
        EXPECT_EQ(rect.left(), std::round(expected[i].left)) << i;
        EXPECT_EQ(rect.right(), std::round(expected[i].right)) << i;
    }
    // The last right edge of 304 lies beyond the inset content, which ends at 294, and beyond the
    // cell's own 300.
    EXPECT_GT(cell->textRectForTextAtIndex(2).right(), 300 - 6) << "the last column runs past the cell";
}

TEST_F(ListTest, MultiTitleCellMadeWithoutAFrameHasATagAndNoHover) {
    // The way of creation decides three things: with a frame the cell has no tag, a margin of 9
    // and hover; without one it has a tag 6 wide, a margin of 10 and no hover.
    auto framed = shownCell<NRUIListViewColorTaggedMultiTextCell>();
    EXPECT_EQ(framed->colorWidth(), 0);
    EXPECT_EQ(framed->textLeftMargin(), 9);
    framed->mouseEntered(at(5, 5));
    EXPECT_EQ(framed->state(), NRListViewCell::Hover);

    auto plain = std::unique_ptr<NRUIListViewColorTaggedMultiTextCell>(
        NRUIListViewColorTaggedMultiTextCell::createWithEmptyFrame());
    plain->setFrame(QRectF(0, 0, 240, 22));
    plain->show();
    EXPECT_EQ(plain->colorWidth(), 6);
    EXPECT_EQ(plain->textLeftMargin(), 10);
    plain->mouseEntered(at(5, 5));
    EXPECT_EQ(plain->state(), NRListViewCell::Normal);

    // The colour is present but its alpha is 0, which is not the same as having no colour. The
    // pixel inside the tag's 6 points must show the plain background.
    plain->setData({std::nullopt, Color::rgb(1, 0, 0, 0), QStringList{"A", "B"}});
    const QImage image = uitest::display(*plain);
    uitest::saveSnapshot(image, QStringLiteral("list-cell-multi-title"));
    EXPECT_TRUE(containertest::near(uitest::pixelYUp(image, 3, 10), NRUIColor::uiBackgroundColorWithLevel(0)))
        << "a transparent tag is not drawn";
}

TEST_F(ListTest, MultiTitleTextColoursDeriveFromTheFontColour) {
    auto cell = shownCell<NRUIListViewColorTaggedMultiTextCell>();
    const Color font = Color::rgb(0.2f, 0.4f, 0.6f);
    // One call sets the colours of the four states. Hover moves a quarter of the way to the
    // theme's active colour, and disabled moves halfway to the cell's normal background.
    cell->setFontColor(font);
    const Color themeActive = NRUIColor::uiControlFontActiveColorWithLevel(0);
    EXPECT_EQ(cell->colorForKey(kNRUITextColorNormal), font);
    EXPECT_EQ(cell->colorForKey(kNRUITextColorHover), font.blended(0.25f, themeActive));
    // The order matters: the font colour is first taken to level 1, and the result is then blended
    // by 0.35. Blending first would give another colour.
    EXPECT_EQ(cell->colorForKey(kNRUITextColorActive),
              NRUIColor::nsColorWithLevel(font, 1).blended(0.35f, themeActive));
    EXPECT_EQ(cell->colorForKey(kNRUITextColorDisabled),
              font.blended(0.5f, cell->colorForKey(kNRUIBackgroundColorNormal)));
}

TEST_F(ListTest, SeparatorStaysDisabledAndContainerNeverHoversOrClicks) {
    auto separator = shownCell<NRUIListViewSeperatorCell>();
    Recorder counter({"click:"});
    separator->setTarget(&counter);
    separator->setAction("click:");
    // Tries the ways into another state one after the other: a direct request, the pointer
    // entering and a press.
    separator->animateToState(NRListViewCell::Active);
    separator->mouseEntered(at(5, 5));
    separator->mouseDown(at(5, 5));
    EXPECT_EQ(separator->state(), NRListViewCell::Disabled);
    EXPECT_FALSE(separator->isSwitch());
    EXPECT_EQ(separator->backgroundColorForIndex(0), NRUIColor::uiBackgroundColorWithLevel(1));

    auto container = shownCell<NRUIListViewContainerCell>();
    container->setTarget(&counter);
    container->setAction("click:");
    container->setBackgroundColor(Color::rgb(0, 0, 1));
    container->mouseEntered(at(5, 5));
    container->mouseDown(at(5, 5));
    EXPECT_EQ(container->state(), NRListViewCell::Normal);
    // The separator and the container share this counter, so a zero here covers the presses on
    // both.
    EXPECT_EQ(counter.received.size(), 0u);
    // The background colour set above also serves as the active colour, so an active container
    // would look no different.
    EXPECT_EQ(container->colorForKey(kNRUIBackgroundColorActive), Color::rgb(0, 0, 1));
}

TEST_F(ListTest, HeaderHoverTakesTheLaterOfOverlappingTitles) {
    // Ten columns in 30 points are narrower than their text margin, so neighbouring titles overlap.
    auto header = shownCell<NRUIListViewHeaderCell>(30, 22);
    header->setTexts({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    // The text margin pushes a narrow column's left edge past its right one, giving a negative
    // width. Normalizing swaps the edges, so the overlap is taken between proper rectangles.
    const QRectF overlap = header->textRectForTextAtIndex(1).normalized().intersected(
        header->textRectForTextAtIndex(2).normalized());
    ASSERT_FALSE(overlap.isEmpty());
    header->mouseMoved(at(overlap.center().x(), overlap.center().y()));
    // Not an exact 2, because with columns this narrow still later titles may cover the same
    // point, and the last of them wins.
    EXPECT_GE(header->hoverIndex(), 2);
    EXPECT_EQ(header->animationIndex(), header->hoverIndex());
}

TEST_F(ListTest, HeaderFadesInTheTitleUnderThePointerAndOutWhenLeft) {
    auto header = shownCell<NRUIListViewHeaderCell>(300, 22);
    header->setTexts({"Name", "Rate", "Channels"});
    const QPointF first = header->textRectForTextAtIndex(0).center();
    const QPointF second = header->textRectForTextAtIndex(1).center();
    header->mouseEntered(at(first.x(), first.y()));
    EXPECT_EQ(header->state(), NRListViewCell::Hover) << "made with a frame, the header hovers";
    // Long enough for the fade to finish, so the title can be compared with the full active
    // colour.
    advance(0.25);
    uitest::saveSnapshot(uitest::display(*header), QStringLiteral("list-header-cell-first-title-hovered"));
    EXPECT_EQ(header->textColorForIndex(0), header->colorForKey(kNRUITextColorActive));
    EXPECT_EQ(header->textColorForIndex(1), header->colorForKey(kNRUITextColorNormal));

    header->mouseMoved(at(second.x(), second.y()));
    // One animation value serves the whole header. Moving to another title restarts it at 0, and
    // the title left behind is back at its normal colour without a fade.
    EXPECT_EQ(header->animationValue(), 0) << "the new title fades in from the start";
    EXPECT_TRUE(containertest::near(header->textColorForIndex(0).toQColor(),
                                    header->colorForKey(kNRUITextColorNormal)));

    header->mouseExited(at(0, 0));
    // An index of -1 means that no title is being animated, so the title just left shows its
    // normal colour.
    EXPECT_EQ(header->animationIndex(), -1);
    EXPECT_EQ(header->state(), NRListViewCell::Normal);
    advance(0.1);
    EXPECT_TRUE(containertest::near(header->textColorForIndex(1).toQColor(),
                                    header->colorForKey(kNRUITextColorNormal)))
        << "nothing fades out";
}

TEST_F(ListTest, HeaderClicksOnTitlesSendTheTitleActionAndClicksBesideThemNothing) {
    auto header = shownCell<NRUIListViewHeaderCell>(300, 22);
    header->setTexts({"Name", "Rate", "Channels"});
    Recorder titles({"sortBy:"}), rows({"actionFromCell:"});
    header->setTarget(&rows);
    header->setAction("actionFromCell:");
    const QPointF second = header->textRectForTextAtIndex(1).center();

    header->mouseDown(at(second.x(), second.y()));
    // The index is stored before there is anyone to tell. This first press is not delivered later
    // either, as the count of one further down shows.
    EXPECT_EQ(header->clickedTitleIndex(), 1) << "recorded even without a target";
    header->setTextClickTarget(&titles);
    header->setTextClickAction("sortBy:");
    // A press beside the titles sends no title action, and it does not turn into the row action
    // set above.
    header->mouseDown(at(1, 1));
    header->mouseDown(at(header->textRectForTextAtIndex(0).center().x(), 11));
    EXPECT_EQ(header->clickedTitleIndex(), 0);
    EXPECT_EQ(titles.received.size(), 1u);
    EXPECT_EQ(rows.received.size(), 0u);

    // Sweeps the whole width one point above the bottom edge, which lies below the titles, so that
    // even the x positions of titles count as beside them.
    for (double x = 0; x < 300; x += 1) {
        const uip::Event beside = at(x, 1);
        header->mouseDown(beside);
    }
    EXPECT_EQ(titles.received.size(), 1u);
    EXPECT_EQ(header->clickedTitleIndex(), 0);
}

TEST_F(ListTest, HeaderCellMadeWithoutAFrameDoesNotHover) {
    // The creation function is shared with the multi-text cell and takes the header type as its
    // template argument. The frame set afterwards gives the cell a size but does not turn hover
    // on.
    auto header = std::unique_ptr<NRUIListViewHeaderCell>(
        NRUIListViewColorTaggedMultiTextCell::createWithEmptyFrame<NRUIListViewHeaderCell>());
    header->setFrame(QRectF(0, 0, 200, 22));
    header->show();
    header->mouseEntered(at(1, 1));
    EXPECT_EQ(header->state(), NRListViewCell::Normal);
}

TEST_F(ListTest, SimpleHeaderDrawsItsLinesAndACapitalTitleNearTheLeft) {
    containertest::inEachStyle([](const QString& style) {
        auto header = shownCell<NRUISimpleListViewHeader>(200, 30);
        EXPECT_EQ(header->title(), "Header Title");
        const QRectF title = header->titleRect();
        EXPECT_EQ(title.x(), 9);
        // The title's middle lies 1 point above the middle of the 30-point header, at 16.
        EXPECT_NEAR(title.center().y(), 15 + 1, 0.5);

        const QImage plain = uitest::display(*header);
        uitest::saveSnapshot(plain, QStringLiteral("list-simple-header-") + style);
        EXPECT_TRUE(
            containertest::near(uitest::pixelYUp(plain, 190, 0), NRUIColor::uiStrokeColorWithLevel(-2)));
        EXPECT_TRUE(
            containertest::near(uitest::pixelYUp(plain, 190, 15), NRUIColor::uiBackgroundColorWithLevel(1)));
        header->setInnerShadow(true);
        // Asks for a repaint, so that the second image shows the header with the inner shadow.
        header->setNeedsDisplay();
        const QImage shadowed = uitest::display(*header);
        // With y counted upwards, row 29 is the topmost of 30. The shadow has to change it and
        // leave the middle of the header at row 15 as it was.
        EXPECT_NE(uitest::pixelYUp(shadowed, 190, 29), uitest::pixelYUp(plain, 190, 29));
        EXPECT_EQ(uitest::pixelYUp(shadowed, 190, 15), uitest::pixelYUp(plain, 190, 15));
    });
}
