#pragma once
// A node of the outline canvas as the canvas sees it: a layer tree the canvas hangs below its own
// layer, a body frame and a full area (the body plus its action-icon strip) in canvas coordinates,
// and mouse events the canvas has already hit-tested, with points in canvas coordinates.
// Nodes are shared objects owned by their canvas; main thread only.

#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <vector>

class NROutlineViewCellDelegate;

class NROutlineViewCell {
public:
    enum State : uint64_t { Normal = 0, Hover = 1, Pressed = 2, On = 3, Disabled = 4 };

    virtual ~NROutlineViewCell() = default;

    // The root of the node's layers; its frame is realFrame.
    virtual std::shared_ptr<uip::Layer> layer() const = 0;
    // The full area, action-icon strip included: what the canvas hit-tests.
    virtual QRectF realFrame() const = 0;
    // The body: what the canvas positions.
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual void setOrigin(const QPointF& origin) = 0;
    // Refreshes the layers from the current state.
    virtual void updateLayer() = 0;

    virtual void clickAtLocationModifierFlagsClickCount(const QPointF& location, uip::ModifierFlags flags,
                                                        uint64_t clickCount) = 0;
    virtual void rightClickAtLocationModifierFlagsClickCount(const QPointF& location,
                                                             uip::ModifierFlags flags,
                                                             uint64_t clickCount) = 0;
    virtual void mouseDraggedAtLocationModifierFlags(const QPointF& location, uip::ModifierFlags flags) = 0;
    virtual void mouseMovedAtLocationModifierFlags(const QPointF& location, uip::ModifierFlags flags) = 0;
    virtual void mouseUpAtPointModifierFlags(const QPointF& point, uip::ModifierFlags flags) = 0;
    virtual void rightMouseUpAtPointModifierFlags(const QPointF& point, uip::ModifierFlags flags) = 0;
    virtual void mouseExited() = 0;

    // Connections between nodes are not modelled yet: the list stays empty and the changes only
    // log. The misspelt name is the one callers use.
    virtual const std::vector<std::weak_ptr<NROutlineViewCell>>& conncetions() const = 0;
    virtual void setConnectionsWithOutgoingIndicesAndTargetIndices(
        const std::vector<std::shared_ptr<NROutlineViewCell>>& cells,
        const std::vector<int64_t>& outgoingIndices, const std::vector<int64_t>& targetIndices) = 0;
    virtual void addConnectionToAtOutgoingIndexToTargetIndex(const std::shared_ptr<NROutlineViewCell>& cell,
                                                             int64_t outgoingIndex, int64_t targetIndex) = 0;
    virtual void removeConnectionTo(const std::shared_ptr<NROutlineViewCell>& cell) = 0;

    // Held weakly: a QObject that also implements NROutlineViewCellDelegate (anything else counts
    // as no delegate).
    virtual QObject* delegate() const = 0;
    virtual void setDelegate(QObject* delegate) = 0;
    virtual uip::Color connectionColor() const = 0;
    virtual void setConnectionColor(const uip::Color& color) = 0;
    virtual uint64_t state() const = 0;
    virtual void setState(uint64_t state) = 0;
    // A switch toggles on a click; a node that is not one is pressed while the button is down.
    virtual bool isSwitch() const = 0;
    virtual void setIsSwitch(bool isSwitch) = 0;
    // A self-switching node keeps its state when another node is switched on.
    virtual bool isSelfSwitching() const = 0;
    virtual void setIsSelfSwitching(bool isSelfSwitching) = 0;
};
