#pragma once
// The data source and observer of an NRUIListView. Every method has the answer the list uses when
// a delegate does not give one, so a delegate overrides only what it knows; without a delegate the
// list shows no rows and sends nothing.
// Held weakly by the list; called on the main thread only.

#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRListViewCell.h"

#include <cstdint>

class NRUIListView;
class QMenu;
namespace uip {
class View;
}

class NRListViewDelegate {
public:
    virtual ~NRListViewDelegate() = default;

    virtual int64_t numRowsInListView(NRUIListView& /*listView*/) { return 0; }
    // The view of a new row; the list takes ownership. A view that is no NRListViewCell is shown
    // but never selected. Null: the list makes a text cell.
    virtual uip::View* cellForIndexInListView(int64_t /*row*/, NRUIListView& /*listView*/) { return nullptr; }
    virtual NRListViewCellData cellDataForIndexInListView(int64_t /*row*/, NRUIListView& /*listView*/) {
        return {QStringLiteral("This Is A Text Cell"), std::nullopt, std::nullopt};
    }
    // Asked once, when the row's cell is made.
    virtual double cellHeightForIndexInListView(int64_t /*row*/, NRUIListView& /*listView*/) { return 29; }
    virtual void listViewDidChangeSelection(NRUIListView& /*listView*/) {}
    // Every mouse-down on an enabled cell, before the selection changes.
    virtual void listViewUserDidClickCellAtIndex(NRUIListView& /*listView*/, int64_t /*row*/) {}
    // The delegate keeps the menu; null shows none.
    virtual QMenu* listViewContextMenuForCellAtIndex(NRUIListView& /*listView*/, int64_t /*row*/) {
        return nullptr;
    }
};
