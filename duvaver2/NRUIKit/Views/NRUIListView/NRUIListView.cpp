/*
 * Shows a delegate's rows as a column of cell views in a scrolled document view and handles their
 * selection by mouse and keyboard. A cell's index in m_cells is its row, and the selected and
 * disabled sets hold row numbers. Changes raise flags for frames, states and data and lead to
 * updateContent, which matches the cells to the row count and then runs the passes asked for.
 * Clicks arrive as actions from the cells and change the sets, from which the states pass updates
 * the cells. Document coordinates have y up, so row 0 has the highest y, while the scroll bar
 * counts from the top.
 */
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListScrollPosition.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewContainerCell.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewTextCell.h"
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollView.h"
#include "platform/ui/PopUpMenu.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The constructor registers handlers under these names and createCellViews gives the same names to
// the cells; a click is handled only if the two match.
constexpr char kActionFromCell[] = "actionFromCell:";
constexpr char kRightActionFromCell[] = "rightActionFromCell:";
constexpr double kCellMoveDuration = 1.0;
constexpr double kScrollDuration = static_cast<float>(0.35);

// The scrolled content; the scroll area places it as the scroll position says.
class DocumentView : public NRUIView {
public:
    explicit DocumentView(const QRectF& frame) : NRUIView(frame) {}
};

bool isContainerCell(const uip::View* view) {
    return dynamic_cast<const NRUIListViewContainerCell*>(view) != nullptr;
}

} // namespace

NRUIListView::NRUIListView(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    const QRectF content(0, 0, frame.width(), frame.height());
    m_documentView = uip::View::create<DocumentView>(content);
    m_scrollView = new NRUIScrollView(this);
    m_scrollView->setGeometry(content.toRect());
    m_scrollView->setWidget(m_documentView);
    m_scrollView->setInnerShadow(m_drawsInnerShadow);
    m_scrollView->setInnerShadowHeight(3.0);
    m_scrollView->setInnerShadowOpacity(static_cast<float>(0.15));
    m_scrollView->setBrightness(brightness());

    m_scrollView->verticalScroller()->setBackgroundColor(m_scrollView->backgroundColor());

    setAllowsSelection(true);
    respondTo(kActionFromCell, [this](QObject* sender) { actionFromCell(sender); });
    respondTo(kRightActionFromCell, [this](QObject* sender) { rightActionFromCell(sender); });
}

void NRUIListView::setAllowsSelection(bool allows) {
    m_allowsSelection = allows;
    // Tab focus does not include clicks, so mouseUp asks for the focus itself.
    setFocusPolicy(allows ? Qt::TabFocus : Qt::NoFocus);
}

void NRUIListView::setDelegate(const std::weak_ptr<NRListViewDelegate>& delegate) {
    m_delegate = delegate;
    // Cells already made are kept when the new delegate reports the same number of rows; they are
    // then only given its data. The pass runs later, so the delegate is not questioned during this
    // call.
    m_framesNeedUpdate = m_dataNeedsUpdate = m_cellStatesNeedUpdate = true;
    scheduleUpdatePass();
}

void NRUIListView::awakeFromNib() {
    if (m_drawsBorder) {
        m_scrollView->setBorderType(NRUIScrollView::LineBorder);
        m_scrollView->setBorderColor(m_borderColor);
    }
    // The constructor used the value the member had then; this applies what has been set since.
    m_scrollView->setInnerShadow(m_drawsInnerShadow);
}

// Data ------------------------------------------------------------------------------------------

int64_t NRUIListView::numRows() {
    // The locked pointer keeps the delegate alive until the call returns. A negative count is
    // taken as 0.
    const auto delegate = m_delegate.lock();
    return delegate ? std::max<int64_t>(0, delegate->numRowsInListView(*this)) : 0;
}

uip::View* NRUIListView::cellForIndex(int64_t row) {
    const auto delegate = m_delegate.lock();
    uip::View* cell = delegate ? delegate->cellForIndexInListView(row, *this) : nullptr;
    return cell ? cell : uip::View::create<NRUIListViewTextCell>();
}

NRListViewCellData NRUIListView::cellDataForIndex(int64_t row) {
    const auto delegate = m_delegate.lock();
    // Without a delegate, a temporary base-class object supplies the default answer, so the
    // defaults are written in one place only.
    return delegate ? delegate->cellDataForIndexInListView(row, *this)
                    : NRListViewDelegate().cellDataForIndexInListView(row, *this);
}

double NRUIListView::cellHeightForIndex(int64_t row) {
    const auto delegate = m_delegate.lock();
    return delegate ? delegate->cellHeightForIndexInListView(row, *this)
                    : NRListViewDelegate().cellHeightForIndexInListView(row, *this);
}

void NRUIListView::reloadData() {
    for (uip::View* cell : m_cells) {
        // Later: the cell may be the one whose click is being handled.
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    // The disabled rows are not cleared, so the same row numbers are disabled again in the new
    // cells.
    m_selectedCells.clear();
    m_framesNeedUpdate = m_dataNeedsUpdate = m_cellStatesNeedUpdate = true;
    updateContent();
}

void NRUIListView::refreshData() {
    // With an unchanged count the cells and the selection survive; otherwise everything is rebuilt
    // and the selection is lost.
    if (static_cast<int64_t>(m_cells.size()) != numRows()) return reloadData();
    m_framesNeedUpdate = m_dataNeedsUpdate = m_cellStatesNeedUpdate = true;
    updateContent();
}

void NRUIListView::scheduleUpdatePass() {
    // Several changes before control returns to the event loop share one pass.
    if (m_updatePassScheduled) return;
    m_updatePassScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a change made during the pass can schedule another.
        // Since the timer is bound to this object, Qt drops the call if the list is destroyed
        // first.
        m_updatePassScheduled = false;
        updateContent();
    });
}

void NRUIListView::updateContent() {
    const int64_t rows = numRows();
    // Returning here leaves the flags as they are for a later pass that finds rows.
    if (rows == 0) return;
    // Comes first because it sizes the document, from which the frames are worked out, and raises
    // all three flags.
    if (rows != static_cast<int64_t>(m_cells.size())) createCellViews(rows);
    if (m_framesNeedUpdate) updateCellFrames();
    if (m_cellStatesNeedUpdate) updateCellStates();
    if (m_dataNeedsUpdate) {
        updateCellData();
    } else {
        // A false flag skips the data for one pass only; callers that want states or frames alone
        // clear it each time.
        m_dataNeedsUpdate = true;
    }
}

void NRUIListView::createCellViews(int64_t count) {
    const int64_t before = static_cast<int64_t>(m_cells.size());
    if (before == 0) m_documentViewHeight = 0;
    if (count > before) {
        for (int64_t row = before; row < count; ++row) {
            uip::View* cell = cellForIndex(row);
            const double height = cellHeightForIndex(row);
            // A container cell keeps the frame it came with. The others get their height here, and
            // updateCellFrames later reads it back from the frame instead of asking the delegate
            // again.
            if (!isContainerCell(cell))
                cell->setFrame(QRectF(0, 0, m_documentView->bounds().width(), height));
            cell->setTarget(this);
            cell->setAction(kActionFromCell);
            if (auto* listCell = dynamic_cast<NRListViewCell*>(cell))
                listCell->setRightAction(kRightActionFromCell);
            m_cells.push_back(cell);
            cell->setParent(m_documentView);
            cell->show();
            m_documentViewHeight += height;
        }
        // The document is at least as high as the list, so that a few rows sit at the top: three
        // rows of 29 add up to 87, but in a list 200 high the document gets 200. The member keeps
        // the 87 for later resizing.
        setDocumentViewHeight(std::max(m_documentViewHeight, bounds().height()));
        // New cells need their states and data even in a pass asked for frames or states only.
        m_framesNeedUpdate = m_dataNeedsUpdate = m_cellStatesNeedUpdate = true;
        // Only the first fill goes to the first row; rows added later leave the scroll position
        // alone.
        if (before == 0) showPosition(1.0);
        return;
    }
    // Cells are removed from the end, so the index of each remaining cell is still its row.
    while (static_cast<int64_t>(m_cells.size()) > count) {
        uip::View* cell = m_cells.back();
        m_cells.pop_back();
        cell->hide();
        cell->deleteLater();
    }
    // From the rows that remain: the document view may have been raised to the list's height.
    m_documentViewHeight = 0;
    for (const uip::View* cell : m_cells)
        m_documentViewHeight += cell->frame().height();
    setDocumentViewHeight(std::max(m_documentViewHeight, bounds().height()));
    m_framesNeedUpdate = m_dataNeedsUpdate = m_cellStatesNeedUpdate = true;
}

void NRUIListView::setDocumentViewHeight(double height) {
    const double scrollable = std::max(0.0, height - bounds().height());
    QScrollBar& position = *m_scrollView->verticalScrollBar();
    // Rounded up so that the last fraction of a point can be reached: 287.4 gives a maximum of
    // 288.
    position.setRange(0, static_cast<int>(std::ceil(scrollable)));
    // The rows end where the scroller begins, so that their titles end in sight.
    const QRectF frame = m_documentView->frame();
    m_documentView->setFrame(QRectF(frame.x(), 0, m_scrollView->uncoveredContentWidth(), height));
    // setRange may have lowered the value and setFrame has just set the origin, so the document
    // must be moved to the bar's value again.
    setScrollValue(position.value());
}

QRectF NRUIListView::visibleDocumentRect() const {
    // A hidden list shows nothing, which makes updateCellFrames place its cells without gliding
    // and updateCellData request no redraw.
    if (!isVisible()) return {};
    const double documentHeight = m_documentView->frame().height();
    const double top = m_scrollView->verticalScrollBar()->value();
    // Turns the scroll value into y-up coordinates: in a document 1000 high, a list of 200
    // scrolled to 100 shows y from 1000 - 100 - 200 = 700 up to 900.
    const QRectF shown(0, documentHeight - top - bounds().height(), m_documentView->frame().width(),
                       bounds().height());
    return shown.intersected(m_documentView->bounds());
}

void NRUIListView::updateCellFrames() {
    const double width = m_documentView->bounds().width();
    const QRectF visible = visibleDocumentRect();
    // Works down from the document's top edge: at a height of 200, rows of 29 get y 171, 142 and
    // so on.
    double y = m_documentView->frame().height();
    for (uip::View* cell : m_cells) {
        const QRectF current = cell->frame();
        y -= current.height();
        const QRectF target(current.x(), y, width, current.height());
        if (current == target) continue;
        const QRectF shownPart = current.intersected(visible);
        // A cell glides only if the part of it now in view overlaps its target; otherwise, and
        // during a live resize, it is placed with a duration of 0.
        if (inLiveResize() || !shownPart.intersects(target)) {
            cell->animateValue("frame", 1, 1, 0, [cell, target](double) { cell->setFrame(target); });
            continue;
        }
        // The frames are captured by value because the steps outlive this loop. Halfway from y 142
        // to 171 the cell stands at 156.5.
        cell->animateValue("frame", 0, 1, kCellMoveDuration, [cell, current, target](double t) {
            const auto mix = [t](double a, double b) { return a + (b - a) * t; };
            cell->setFrame(QRectF(mix(current.x(), target.x()), mix(current.y(), target.y()),
                                  mix(current.width(), target.width()),
                                  mix(current.height(), target.height())));
        });
    }
    m_framesNeedUpdate = false;
}

void NRUIListView::updateCellData() {
    const QRectF visible = visibleDocumentRect();
    for (size_t row = 0; row < m_cells.size(); ++row) {
        auto* cell = dynamic_cast<NRListViewCell*>(m_cells[row]);
        if (!cell) continue;
        // Cells out of view get their data too, since scrolling does not run this pass; only those
        // in view are asked to redraw.
        cell->setData(cellDataForIndex(static_cast<int64_t>(row)));
        if (m_cells[row]->frame().intersects(visible)) m_cells[row]->setNeedsDisplay();
    }
}

void NRUIListView::updateCellStates() {
    for (size_t index = 0; index < m_cells.size(); ++index) {
        auto* cell = dynamic_cast<NRListViewCell*>(m_cells[index]);
        if (!cell) continue;
        const int64_t row = static_cast<int64_t>(index);
        const uint64_t state = cell->state();
        // Tested first, so a row in both sets is shown as disabled.
        if (m_disabledCells.contains(row)) {
            if (state != NRListViewCell::Disabled) cell->animateToState(NRListViewCell::Disabled);
        } else if (m_selectedCells.contains(row)) {
            if (state != NRListViewCell::Active) cell->animateToState(NRListViewCell::Active);
        } else if (state != NRListViewCell::Hover) {
            cell->animateToState(NRListViewCell::Normal);
        }
    }
    m_cellStatesNeedUpdate = false;
}

// Selection -------------------------------------------------------------------------------------

void NRUIListView::setCellStatesInIndexSetToStateUpdateDelegate(const NRUIIndexSet& rows, uint64_t state,
                                                                bool updateDelegate) {
    // This flag sends nothing to the delegate: it decides whether the sets follow the new state.
    // When false, the pass below shows the sets as they stand.
    if (updateDelegate) {
        for (const int64_t row : rows) {
            // Normal, Active and Disabled each leave the row in at most one set, so selecting a
            // row also enables it. Any other state, such as Hover, changes neither set.
            switch (state) {
            case NRListViewCell::Normal:
                m_selectedCells.erase(row);
                m_disabledCells.erase(row);
                break;
            case NRListViewCell::Active:
                m_selectedCells.insert(row);
                m_disabledCells.erase(row);
                break;
            case NRListViewCell::Disabled:
                m_selectedCells.erase(row);
                m_disabledCells.insert(row);
                break;
            default:
                break;
            }
        }
    }
    // Selection alters neither the place nor the data of a row, so only the states pass is asked
    // for; creating cells would raise the other flags again.
    m_cellStatesNeedUpdate = true;
    m_dataNeedsUpdate = false;
    m_framesNeedUpdate = false;
    updateContent();
}

void NRUIListView::setCellsInIndexSetActive(const NRUIIndexSet& rows) {
    const int64_t count = numRows();
    // One row out of range rejects the whole set, so nothing is selected in part.
    if (std::any_of(rows.begin(), rows.end(), [count](int64_t row) { return row < 0 || row >= count; }))
        return;
    setCellStatesInIndexSetToStateUpdateDelegate(rows, NRListViewCell::Active, true);
}

void NRUIListView::deselectAllCells() {
    // A copy is needed because the call erases from m_selectedCells while it walks through the
    // rows it was given.
    const NRUIIndexSet active = m_selectedCells;
    setCellStatesInIndexSetToStateUpdateDelegate(active, NRListViewCell::Normal, true);
}

void NRUIListView::notifySelectionChanged() {
    if (const auto delegate = m_delegate.lock()) delegate->listViewDidChangeSelection(*this);
}

int64_t NRUIListView::rowOfCell(QObject* cell) const {
    const auto found = std::find_if(m_cells.begin(), m_cells.end(), [cell](const uip::View* view) {
        return static_cast<const QObject*>(view) == cell;
    });
    return found == m_cells.end() ? -1 : found - m_cells.begin();
}

void NRUIListView::actionFromCell(QObject* sender) {
    // The action brings only its sender, so the modifier keys are read from the application here.
    const uip::ModifierFlags modifiers = uip::modifierFlagsFromQt(QGuiApplication::keyboardModifiers());
    const bool multi = m_allowsMultiSelection;
    const int64_t row = rowOfCell(sender);
    m_clickedIndex = row;
    auto* cell = dynamic_cast<NRListViewCell*>(sender);
    if (!cell || row < 0) return notifySelectionChanged();
    if (const auto delegate = m_delegate.lock()) delegate->listViewUserDidClickCellAtIndex(*this, row);
    // The state is read after the delegate has been told, so a delegate that disables the cell in
    // that call prevents the selection. The cell still exists even if the delegate reloaded the
    // list, because reloadData deletes later.
    if (!m_allowsSelection || cell->state() == NRListViewCell::Disabled) return;

    const bool single = uip::hasExactlyOneModifier(modifiers);
    if (multi && single && (modifiers & uip::ShiftKeyMask)) {
        // The range starts at the last selected row, or at row 0 when there is none, and is added
        // to the selection: with 2 and 5 selected, a click on 3 adds 3 to 5 and leaves 2, 3, 4 and
        // 5.
        const int64_t anchor = m_selectedCells.empty() ? 0 : *m_selectedCells.rbegin();
        NRUIIndexSet range;
        for (int64_t r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
            range.insert(r);
        setCellStatesInIndexSetToStateUpdateDelegate(range, NRListViewCell::Active, true);
    } else if (multi && single && (modifiers & uip::CommandKeyMask)) {
        const bool active = m_selectedCells.contains(row);
        setCellStatesInIndexSetToStateUpdateDelegate(
            {row}, active ? NRListViewCell::Normal : NRListViewCell::Active, true);
    } else if (!m_selectedCells.contains(row) || m_selectedCells.size() > 1) {
        // Reached by a plain click and also by Shift or Command when multiple selection is off or
        // several modifiers are held: the clicked row replaces the selection.
        deselectAllCells();
        setCellStatesInIndexSetToStateUpdateDelegate({row}, NRListViewCell::Active, true);
    } else if (m_allowsEmptySelection) {
        // The row is the only one selected, so a further click clears it, provided that the list
        // may be without a selection.
        setCellStatesInIndexSetToStateUpdateDelegate({row}, NRListViewCell::Normal, true);
    }
    notifySelectionChanged();
}

void NRUIListView::rightActionFromCell(QObject* sender) {
    const auto delegate = m_delegate.lock();
    if (!delegate) return;
    m_clickedIndex = rowOfCell(sender);
    QMenu* menu = delegate->listViewContextMenuForCellAtIndex(*this, m_clickedIndex);
    if (!menu) return;
    uip::Event event;
    event.type = uip::EventType::RightMouseDown;
    // The action carries no position, so the menu's event is built from where the pointer is now.
    event.location = mapToBounds(mapFromGlobal(QCursor::pos()));
    uip::popUpContextMenu(*menu, event, *this);
}

bool NRUIListView::eventInsideAnyCell(const uip::Event& event) const {
    // Cell frames are in document coordinates, so the point goes from the list's bounds to widget
    // coordinates, across to the document view and into its bounds; this takes the scroll position
    // into account.
    const QPointF inDocument =
        m_documentView->mapToBounds(m_documentView->mapFrom(this, mapFromBounds(event.location)));
    return std::any_of(m_cells.begin(), m_cells.end(),
                       [inDocument](const uip::View* cell) { return cell->frame().contains(inDocument); });
}

// Keys, focus and mouse -------------------------------------------------------------------------

void NRUIListView::keyDown(const uip::Event& event) {
    if (m_cells.empty()) return NRUIView::keyDown(event);
    if (event.keyCode == Qt::Key_Escape) return cancelOperation();
    // With nothing selected, both arrows go to row 0.
    int64_t target = 0;
    if (event.keyCode == Qt::Key_Down) {
        // Down moves on from the last selected row and Up from the first: with 2 to 5 selected
        // they lead to 6 and 1. At either end the method returns and the selection stays.
        if (!m_selectedCells.empty()) target = *m_selectedCells.rbegin() + 1;
        if (target >= static_cast<int64_t>(m_cells.size())) return;
    } else if (event.keyCode == Qt::Key_Up) {
        if (!m_selectedCells.empty()) {
            if (*m_selectedCells.begin() == 0) return;
            target = *m_selectedCells.begin() - 1;
        }
    } else {
        return NRUIView::keyDown(event);
    }
    // Needed because setCellsInIndexSetActive adds to the selection and would otherwise extend it.
    deselectAllCells();
    setCellsInIndexSetActive({target});
    notifySelectionChanged();
}

void NRUIListView::cancelOperation() {
    if (!m_allowsEmptySelection || m_selectedCells.empty()) return;
    deselectAllCells();
    notifySelectionChanged();
}

bool NRUIListView::becomeFirstResponder() {
    if (!m_allowsSelection) return true;
    if (m_selectedCells.empty()) {
        // In a list without rows, row 0 is out of range and the call selects nothing.
        setCellsInIndexSetActive({0});
        notifySelectionChanged();
    }
    return true;
}

void NRUIListView::focusInEvent(QFocusEvent* event) {
    NRUIView::focusInEvent(event);
    becomeFirstResponder();
}

void NRUIListView::mouseDown(const uip::Event& /*event*/) {
    // Taken, so that the mouse-up beside the cells comes here too.
}

void NRUIListView::mouseUp(const uip::Event& event) {
    if (m_allowsEmptySelection && !eventInsideAnyCell(event)) deselectAllCells();
    if (acceptsFirstResponder()) setFocus(Qt::MouseFocusReason);
}

// Scrolling and resizing ------------------------------------------------------------------------

double NRUIListView::scrollValueForPosition(double position) const {
    return NRUIListScrollValueForPosition(position, m_documentView->bounds().height(), bounds().height());
}

void NRUIListView::setScrollValue(double value) {
    QScrollBar& position = *m_scrollView->verticalScrollBar();
    position.setValue(static_cast<int>(std::lround(value)));
    // Uses the value the bar accepted, which is whole and within its range, so bar and content
    // agree: 100.6 moves the document to -101, or less if the range ends sooner.
    m_documentView->move(0, -position.value());
}

void NRUIListView::showPosition(double position) {
    setScrollValue(scrollValueForPosition(position));
}

void NRUIListView::scrollToPosition(double position) {
    // The target is worked out once, at the start, so a change in the document's height during the
    // scroll does not alter it.
    animateValue("scrollPosition", m_scrollView->verticalScrollBar()->value(),
                 scrollValueForPosition(position), kScrollDuration,
                 [this](double value) { setScrollValue(value); });
}

void NRUIListView::frameDidChange() {
    NRUIView::frameDidChange();
    const QRectF b = bounds();
    m_scrollView->setGeometry(b.toRect());
    // Uses the sum of the row heights, not the document's present height, so the document can
    // shrink again: with rows of 87 in all, it follows the list from 300 back to 200.
    setDocumentViewHeight(std::max(b.height(), m_documentViewHeight));
    // Rows are placed from the document's top edge, so a new height moves them all even though
    // their data and states are unchanged.
    m_framesNeedUpdate = true;
    m_dataNeedsUpdate = false;
    m_cellStatesNeedUpdate = false;
    scheduleUpdatePass();
}
