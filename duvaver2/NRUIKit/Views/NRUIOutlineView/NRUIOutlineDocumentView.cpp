/*
 * Routes pointer events to one node at a time and lets that node's callbacks change the canvas.
 * mouseMoved() alone picks m_hoverCell; the press, drag and release handlers work on that node and
 * do no search of their own. A left press records where in the node it landed, startDraggingCell()
 * then turns further drags into moves of the node, and the release ends the drag. A click on an
 * action icon comes back through iconActionFromCell(), which builds a connected copy and starts a
 * two-stage animation.
 */
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineDocumentView.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineCell.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

#include <algorithm>

namespace {

// A spawned node lands this far to the right of its source's body.
constexpr double kSpawnGap = 23;
constexpr double kSpawnDuration = 0.23;
// A spawned node starts just behind its source; the source then moves a little further forward.
constexpr double kSpawnBehind = 0.001;
constexpr double kSourceForward = 0.0001;

// Hit tests use realFrame(), while dragging and spawning calculate with frame(), so the two must
// not be swapped.
bool containsPoint(const NROutlineViewCell& cell, const QPointF& point) {
    return NRUIPointInRect(point, cell.realFrame());
}

} // namespace

NRUIOutlineDocumentView::NRUIOutlineDocumentView(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent) {}

void NRUIOutlineDocumentView::setup() {
    NRUIView::setup();
    initTrackingArea();
    const auto sample = [this](const QRectF& frame) {
        auto cell = NRUIOutlineCell::create();
        cell->setDelegate(this);
        // Nodes that are not self-switching take part in the radio behaviour of actionFromCell().
        cell->setIsSelfSwitching(false);
        cell->setFrame(frame);
        return cell;
    };
    auto first = sample({50, 50, 120, 27});
    auto second = sample({190, 50, 120, 27});
    // The right-hand node goes in first and is therefore tested first. The frames leave a gap of
    // 20 between them: the left one ends at 50 + 120 = 170, the right one starts at 190.
    addCell(second);
    addCell(first);
}

void NRUIOutlineDocumentView::addCell(const std::shared_ptr<NROutlineViewCell>& cell) {
    // A new node comes last in hit-testing, so where it overlaps an older one, the older one is
    // found first.
    m_cellArray.push_back(cell);
    layer().addSublayer(cell->layer());
    cell->updateLayer();
}

void NRUIOutlineDocumentView::setBackgroundColor(const uip::Color& color) {
    m_backgroundColor = color;
    // drawContent() reads this keyed colour and not m_backgroundColor, so both have to be set
    // together.
    setColorForKey(color, kNRUIBackgroundColorNormal);
    setNeedsDisplay();
}

void NRUIOutlineDocumentView::drawContent(uip::Canvas& canvas) {
    canvas.fillRect(bounds(), colorForKey(kNRUIBackgroundColorNormal));
}

void NRUIOutlineDocumentView::viewDidChangeBackingProperties() {
    NRUIView::viewDidChangeBackingProperties();
    layer().setContentsScale(backingScaleFactor());
    // The nodes are bare layers and not child views, so a change of scale has to be handed to each
    // of them here.
    for (const auto& cell : m_cellArray)
        cell->layer()->setContentsScale(backingScaleFactor());
}

// Mouse ------------------------------------------------------------------------------------------

bool NRUIOutlineDocumentView::hoverCellIsHit(const QPointF& point) const {
    // m_hoverCell stays set after the pointer has left, so the flag is needed as well as the
    // pointer.
    return m_isHovering && m_hoverCell && containsPoint(*m_hoverCell, point);
}

void NRUIOutlineDocumentView::mouseMoved(const uip::Event& event) {
    const QPointF point = event.location;
    // The hovered node keeps the pointer even where another node overlaps it.
    if (hoverCellIsHit(point)) {
        m_hoverCell->mouseMovedAtLocationModifierFlags(point, event.modifierFlags);
        return;
    }
    const auto found = std::find_if(m_cellArray.begin(), m_cellArray.end(),
                                    [&](const auto& cell) { return containsPoint(*cell, point); });
    if (found != m_cellArray.end()) {
        // When the pointer returns to the node it left last, there is no other node to send
        // mouseExited() to.
        if (*found != m_hoverCell) {
            if (m_hoverCell) m_hoverCell->mouseExited();
            m_hoverCell = *found;
        }
        m_isHovering = true;
        m_hoverCell->mouseMovedAtLocationModifierFlags(point, event.modifierFlags);
        return;
    }
    // The flag limits mouseExited() to the first move over empty canvas. It is set only after
    // m_hoverCell has been assigned, so the pointer needs no check here.
    if (m_isHovering) {
        m_hoverCell->mouseExited();
        m_isHovering = false;
    }
}

void NRUIOutlineDocumentView::mouseDown(const uip::Event& event) {
    if (!hoverCellIsHit(event.location)) return;
    // Recorded before the click is passed on, so that it is ready if a drag follows. A press at
    // (70, 60) on a node at (50, 50) gives (20, 10); dragging to (100, 90) then puts the origin at
    // (80, 80).
    m_cellClickLocation = event.location - m_hoverCell->frame().topLeft();
    m_hoverCell->clickAtLocationModifierFlagsClickCount(event.location, event.modifierFlags,
                                                        static_cast<uint64_t>(event.clickCount));
}

void NRUIOutlineDocumentView::mouseDragged(const uip::Event& event) {
    // Until startDraggingCell() has been called, the node itself sees the drags. If it asks for
    // the drag during this call, the first move comes with the next event.
    if (hoverCellIsHit(event.location) && !m_isDragging) {
        m_hoverCell->mouseDraggedAtLocationModifierFlags(event.location, event.modifierFlags);
        return;
    }
    // The point pressed stays under the pointer.
    if (m_isDragging) m_hoverCell->setOrigin(event.location - m_cellClickLocation);
}

void NRUIOutlineDocumentView::mouseUp(const uip::Event& event) {
    // A drag ends with mouseExited() in place of a mouse-up, even if the pointer is still over the
    // node.
    if (m_isDragging) {
        m_isDragging = false;
        m_hoverCell->mouseExited();
    } else if (hoverCellIsHit(event.location)) {
        m_hoverCell->mouseUpAtPointModifierFlags(event.location, event.modifierFlags);
    } else if (m_hoverCell) {
        m_hoverCell->mouseExited();
    }
}

void NRUIOutlineDocumentView::rightMouseDown(const uip::Event& event) {
    if (!hoverCellIsHit(event.location)) return;
    m_hoverCell->rightClickAtLocationModifierFlagsClickCount(event.location, event.modifierFlags,
                                                             static_cast<uint64_t>(event.clickCount));
}

void NRUIOutlineDocumentView::rightMouseUp(const uip::Event& event) {
    if (hoverCellIsHit(event.location)) {
        m_hoverCell->rightMouseUpAtPointModifierFlags(event.location, event.modifierFlags);
    } else if (m_hoverCell) {
        m_hoverCell->mouseExited();
    }
}

// Node delegate ----------------------------------------------------------------------------------

void NRUIOutlineDocumentView::startDraggingCell(NROutlineViewCell& /*cell*/) {
    // The argument is not used: mouseDragged() moves m_hoverCell, so the call has to come from the
    // hovered node after its press was recorded.
    m_isDragging = true;
}

void NRUIOutlineDocumentView::actionFromCell(NROutlineViewCell& sender) {
    sender.setState(NROutlineViewCell::On);
    for (const auto& cell : m_cellArray) {
        if (cell.get() != &sender && !cell->isSelfSwitching()) cell->setState(NROutlineViewCell::Normal);
    }
}

void NRUIOutlineDocumentView::iconActionFromCell(NROutlineViewCell& sender) {
    // Only this cell type can be copied by initWithCell(); a sender of another type is ignored.
    auto* source = dynamic_cast<NRUIOutlineCell*>(&sender);
    if (!source) return;
    const auto spawned = NRUIOutlineCell::initWithCell(*source);
    source->addConnectionToAtOutgoingIndexToTargetIndex(spawned, 0, 0);
    const QRectF from = source->frame();
    // A source at x 50 and 120 wide gives x = 50 + 120 + 23 = 193, with the same y and size.
    const QRectF target(from.x() + from.width() + kSpawnGap, from.y(), from.width(), from.height());

    spawned->setNumInputs(spawned->numInputs() + 1);
    // Added after the connection and the input count are set, so that updateLayer() in addCell()
    // already works with both.
    addCell(spawned);
    const auto sourceLayer = source->layer();
    spawned->layer()->setZPosition(sourceLayer->zPosition() - kSpawnBehind);
    // The new node takes over as the one switched on. A self-switching source leaves both states
    // as they are.
    if (!source->isSelfSwitching()) {
        spawned->setState(NROutlineViewCell::On);
        source->setState(NROutlineViewCell::Hover);
    }

    // Once the source has moved forward, the new node slides out from behind it.
    uip::ScopedTransaction transaction;
    uip::Transaction::setAnimationDuration(kSpawnDuration);
    // The node is held weakly, so the waiting block does not keep it alive; if it has gone by
    // then, nothing slides.
    uip::Transaction::setCompletionBlock([weak = std::weak_ptr<NRUIOutlineCell>(spawned), target] {
        if (const auto cell = weak.lock()) cell->animateToFrame(target);
    });
    // Each spawn starts from the height the source has now, so its lifts add up: from 0 to 0.0001,
    // then to 0.0002.
    const double z = sourceLayer->zPosition();
    uip::Animator::shared().animate(
        sourceLayer, "zPosition", z, z + kSourceForward, kSpawnDuration,
        [layer = sourceLayer.get()](double value) { layer->setZPosition(value); },
        uip::Transaction::trackAnimation());
}
