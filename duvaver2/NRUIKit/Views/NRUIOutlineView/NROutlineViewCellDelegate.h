#pragma once
// What a node of the outline canvas tells its owner: its primary action, a click on its action
// icon and the start of a drag. The optional messages answer true when the delegate handles them;
// the default false means it does not, and the node then does what it does without them.
// Implemented by the canvas (NRUIOutlineDocumentView); a node holds its delegate weakly.
// Main thread only.

class NROutlineViewCell;

class NROutlineViewCellDelegate {
public:
    virtual ~NROutlineViewCellDelegate() = default;

    // A click on the body of a switch node, or a release inside the non-draggable area of any
    // other node; also a double click the delegate does not handle.
    virtual void actionFromCell(NROutlineViewCell& cell) = 0;
    // A press on the node's action icon released on it.
    virtual void iconActionFromCell(NROutlineViewCell& cell) = 0;
    // A press on the node's body turned into a drag.
    virtual void startDraggingCell(NROutlineViewCell& cell) = 0;

    virtual bool doubleClickActionFromCell(NROutlineViewCell& /*cell*/) { return false; }
    virtual bool rightClickActionFromCell(NROutlineViewCell& /*cell*/) { return false; }
    virtual bool rightClickIconActionFromCell(NROutlineViewCell& /*cell*/) { return false; }
};
