#pragma once
// The outline canvas: the surface inside the outline view's scroll view on which node cells sit
// at free positions. It hangs each node's layers below its own layer, hit-tests the pointer
// against the nodes' full areas in list order and hands the events to the node under it, and as
// the nodes' delegate switches them like radio buttons, lets them be dragged and spawns a
// follow-up node to the right of a node whose action icon was clicked. It draws only its
// background. Starts with two sample nodes; nodes are never removed.
// Owns its nodes; each node's pointer back to the canvas is weak. Made with
// uip::View::create<NRUIOutlineDocumentView>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NROutlineViewCellDelegate.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <memory>
#include <vector>

class NROutlineViewCell;

class NRUIOutlineDocumentView : public NRUIView, public NROutlineViewCellDelegate {
public:
    // Every node, in hit-testing order.
    const std::vector<std::shared_ptr<NROutlineViewCell>>& cells() const { return m_cellArray; }
    // The node last found under the pointer; kept after the pointer leaves it.
    const std::shared_ptr<NROutlineViewCell>& hoverCell() const { return m_hoverCell; }
    bool isHovering() const { return m_isHovering; }
    bool isDragging() const { return m_isDragging; }

    uip::Color backgroundColor() const { return m_backgroundColor; }
    // Also stored under kNRUIBackgroundColorNormal; redraws.
    void setBackgroundColor(const uip::Color& color);

    // NROutlineViewCellDelegate
    void startDraggingCell(NROutlineViewCell& cell) override;
    // Radio behaviour: the sender is switched on and every node that is not self-switching off.
    void actionFromCell(NROutlineViewCell& cell) override;
    // Spawns a copy of the sender that slides out from behind it to its right.
    void iconActionFromCell(NROutlineViewCell& cell) override;

protected:
    explicit NRUIOutlineDocumentView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    void drawContent(uip::Canvas& canvas) override;
    void viewDidChangeBackingProperties() override;

    void mouseMoved(const uip::Event& event) override;
    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void rightMouseDown(const uip::Event& event) override;
    void rightMouseUp(const uip::Event& event) override;

private:
    // Appends the node, hangs its layers below the canvas's and brings them up to date.
    void addCell(const std::shared_ptr<NROutlineViewCell>& cell);
    // The pointer is over the node it last hovered.
    bool hoverCellIsHit(const QPointF& point) const;

    std::vector<std::shared_ptr<NROutlineViewCell>> m_cellArray;
    std::shared_ptr<NROutlineViewCell> m_hoverCell;
    QPointF m_cellClickLocation;
    bool m_isHovering = false;
    bool m_isDragging = false;
    uip::Color m_backgroundColor;
};
