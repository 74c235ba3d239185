#pragma once
// The toolkit's vertical list: one cell view per row, stacked from the top of a document view
// inside the list's own scroll view, fed by a delegate (rows, cells, data, heights) and keeping
// the selection and the disabled rows as index sets. It owns the selection model (plain click,
// Shift for a range, Command to toggle, up and down arrows, Escape, focus) and tells its delegate
// of clicks, selection changes and context menus. Three flags decide what an update pass does:
// lay the cells out (new rows slide into place over a second), hand them their data, bring their
// states in line with the index sets; a state change runs a pass that touches states only.
// Made with uip::View::create(frame, parent); owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIListView/NRListViewDelegate.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

class NRUIScrollView;

using NRUIIndexSet = std::set<int64_t>;

class NRUIListView : public NRUIView {
public:
    explicit NRUIListView(const QRectF& frame = {}, QWidget* parent = nullptr);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows);
    bool allowsMultiSelection() const { return m_allowsMultiSelection; }
    void setAllowsMultiSelection(bool allows) { m_allowsMultiSelection = allows; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    bool drawsBorder() const { return m_drawsBorder; }
    void setDrawsBorder(bool draws) { m_drawsBorder = draws; }
    bool drawsFocusRing() const { return m_drawsFocusRing; }
    void setDrawsFocusRing(bool draws) { m_drawsFocusRing = draws; }
    bool drawsInnerShadow() const { return m_drawsInnerShadow; }
    void setDrawsInnerShadow(bool draws) { m_drawsInnerShadow = draws; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    const std::optional<uip::Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(const std::optional<uip::Color>& color) { m_borderColor = color; }

    std::shared_ptr<NRListViewDelegate> delegate() const { return m_delegate.lock(); }
    // Marks everything for update; the pass runs once the current event is done.
    void setDelegate(const std::weak_ptr<NRListViewDelegate>& delegate);

    NRUIView* documentView() const { return m_documentView; }
    NRUIScrollView* scrollView() const { return m_scrollView; }

    // The border and the shadow as an interface file's settings ask for them.
    void awakeFromNib();

    // Drops every cell and the selection (the disabled rows stay) and builds the rows anew.
    void reloadData();
    // Keeps the cells and the selection when the row count is unchanged; else reloadData.
    void refreshData();
    // One update pass.
    void updateContent();

    int64_t numRows();
    uip::View* cellForIndex(int64_t row);
    NRListViewCellData cellDataForIndex(int64_t row);
    double cellHeightForIndex(int64_t row);

    const NRUIIndexSet& activeCellIndexes() const { return m_selectedCells; }
    const NRUIIndexSet& disabledCellIndexes() const { return m_disabledCells; }
    const std::vector<uip::View*>& allCells() const { return m_cells; }
    // The row of the cell last clicked or right-clicked; -1 when that cell is not in the list.
    int64_t clickedIndex() const { return m_clickedIndex; }

    // State 0 takes the rows out of both sets, 1 makes them active, 3 disabled; with
    // updateDelegate NO the sets stay as they are. The delegate is not told.
    void setCellStatesInIndexSetToStateUpdateDelegate(const NRUIIndexSet& rows, uint64_t state,
                                                      bool updateDelegate);
    // Ignored entirely when any index is not a row.
    void setCellsInIndexSetActive(const NRUIIndexSet& rows);
    void deselectAllCells();

    // Scrolls to a fraction of the content: 1.0 shows the first rows, 0.0 the last; at once, or
    // animated over 0.35 seconds.
    void showPosition(double position);
    void scrollToPosition(double position);

    // The cells' action and right action (the list is their target).
    void actionFromCell(QObject* sender);
    void rightActionFromCell(QObject* sender);
    // Whether a point of the list lies on one of the cells.
    bool eventInsideAnyCell(const uip::Event& event) const;

    bool acceptsFirstResponder() const { return m_allowsSelection; }
    bool canBecomeKeyView() const { return m_allowsSelection; }
    // With nothing active, activates row 0 and tells the delegate.
    bool becomeFirstResponder();
    void keyDown(const uip::Event& event) override;
    void cancelOperation();
    void mouseDown(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

    bool isOpaque() const { return true; }
    // Empty when no focus ring is drawn.
    QRectF focusRingMask() const { return m_drawsFocusRing ? bounds() : QRectF(); }
    QRectF focusRingMaskBounds() const { return bounds(); }

protected:
    void frameDidChange() override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void createCellViews(int64_t count);
    void updateCellFrames();
    void updateCellData();
    void updateCellStates();
    void setDocumentViewHeight(double height);
    double scrollValueForPosition(double position) const;
    // Sets the scroll bar and places the document view to match it.
    void setScrollValue(double value);
    // Runs an update pass once the current event has been handled; repeated asks run one pass.
    void scheduleUpdatePass();
    int64_t rowOfCell(QObject* cell) const;
    void notifySelectionChanged();
    // The part of the document view the scroll view shows, in its y-up coordinates.
    QRectF visibleDocumentRect() const;

    std::vector<uip::View*> m_cells;
    NRUIIndexSet m_selectedCells;
    NRUIIndexSet m_disabledCells;
    double m_documentViewHeight = 0;
    bool m_framesNeedUpdate = true;
    bool m_dataNeedsUpdate = true;
    bool m_cellStatesNeedUpdate = true;
    bool m_updatePassScheduled = false;
    int64_t m_clickedIndex = -1;

    bool m_allowsSelection = true;
    bool m_allowsMultiSelection = true;
    bool m_allowsEmptySelection = true;
    bool m_drawsBorder = false;
    bool m_drawsFocusRing = false;
    bool m_drawsInnerShadow = true;
    double m_cornerRadius = 0;
    std::optional<uip::Color> m_borderColor;
    std::weak_ptr<NRListViewDelegate> m_delegate;

    NRUIView* m_documentView = nullptr;
    NRUIScrollView* m_scrollView = nullptr;
};
