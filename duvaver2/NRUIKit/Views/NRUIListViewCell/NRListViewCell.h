#pragma once
// What a list asks of the view of each of its rows, and the data a list's delegate hands to a
// row: a title (kNRUICellTitle), a tag colour (kNRUICellColor) or column titles
// (kNRUICellMultiTitles); a missing value leaves that part of the cell empty.
// Implemented by the cells of this folder; main thread only.

#include "platform/ui/Color.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

struct NRListViewCellData {
    std::optional<QString> title;
    std::optional<uip::Color> color;
    std::optional<QStringList> multiTitles;
};

// The kind of value a cell's data holds at an index; nothing in the list reads it.
enum class NRListViewCellEntryClass { None, String, Color };

class NRListViewCell {
public:
    // The control states of a cell.
    enum State : uint64_t { Normal = 0, Active = 1, Hover = 2, Disabled = 3 };

    virtual ~NRListViewCell() = default;

    // Moves to the state, cross-faded while the cell is on screen.
    virtual void animateToState(uint64_t state) = 0;
    virtual void setState(uint64_t state) = 0;
    virtual uint64_t state() const = 0;
    virtual int32_t numEntries() const = 0;
    virtual NRListViewCellEntryClass classForEntryIndex(int64_t index) const = 0;
    // The list hands the row's data out again on every update pass that refreshes data.
    virtual void setData(const NRListViewCellData& data) = 0;
    virtual bool canBeDragged() const = 0;
    virtual bool isDraggingDestination() const = 0;
    // Sent to the target on a right mouse-down; empty for none.
    virtual const std::string& rightAction() const = 0;
    virtual void setRightAction(std::string action) = 0;
};
