/*
 * The messages a cell sends go through one private function into a list in order of arrival, so a
 * test can compare a whole sequence at once.
 */
#pragma once
// Shared by the outline tests: a delegate that records what nodes tell it, with each sender's
// state at that moment.

#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NROutlineViewCell.h"
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NROutlineViewCellDelegate.h"

#include <QObject>

#include <string>
#include <vector>

namespace outlinetest {

struct Call {
    std::string message;
    // Compared by address and not owned.
    const NROutlineViewCell* sender;
    // Copied when the message arrives, so later changes to the cell do not alter it.
    uint64_t senderState;
    bool operator==(const Call&) const = default;
};

class RecordingDelegate : public QObject, public NROutlineViewCellDelegate {
public:
    std::vector<Call> calls;
    bool handlesDoubleClicks = false;

    void actionFromCell(NROutlineViewCell& cell) override { record("action", cell); }
    void iconActionFromCell(NROutlineViewCell& cell) override { record("iconAction", cell); }
    void startDraggingCell(NROutlineViewCell& cell) override { record("startDragging", cell); }
    bool doubleClickActionFromCell(NROutlineViewCell& cell) override {
        // A double click that is declined leaves no entry in the list.
        if (handlesDoubleClicks) record("doubleClick", cell);
        return handlesDoubleClicks;
    }

private:
    void record(const char* message, NROutlineViewCell& cell) {
        calls.push_back({message, &cell, cell.state()});
    }
};

} // namespace outlinetest
