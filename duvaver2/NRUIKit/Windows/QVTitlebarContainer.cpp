/*
 * Decides at each press whether and when the title bar moves the window, then passes the pointer
 * to one reused mover. mouseDown stores the decision that mouseDragged acts on, and mouseUp ends
 * the move.
 */
#include "duvaver2/NRUIKit/Windows/QVTitlebarContainer.h"

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"

QVTitlebarContainer::DragHandling
QVTitlebarContainer::dragHandlingForPress(bool inFullScreen, bool movableByWindowBackground,
                                          bool pressInsideOriginalTitleBarRect) {
    // Full screen is tested first because it overrides both reasons to move on press.
    if (inFullScreen) return DragHandling::None;
    if (movableByWindowBackground || pressInsideOriginalTitleBarRect) return DragHandling::MoveOnPress;
    return DragHandling::MoveOnDrag;
}

void QVTitlebarContainer::mouseDown(const uip::Event& event) {
    // In y-up coordinates the strip is at the upper end: 22 points of a 40-point bar cover y 18 to
    // 40.
    const QRectF strip(0, bounds().height() - NRUIWindow::kPlatformTitlebarHeight, bounds().width(),
                       NRUIWindow::kPlatformTitlebarHeight);
    m_mouseDownWasInsideOriginalTitleBarRect = strip.contains(event.location);
    const auto* nrWindow = dynamic_cast<NRUIWindow*>(window());
    const bool fullScreen = window()->windowState() & Qt::WindowFullScreen;
    m_dragHandling = dragHandlingForPress(fullScreen, nrWindow && nrWindow->isMovableByWindowBackground(),
                                          m_mouseDownWasInsideOriginalTitleBarRect);
    m_moving = m_dragHandling == DragHandling::MoveOnPress;
    if (m_moving) m_mover.begin(uip::WindowMover::Kind::Move, event.screenLocation);
}

void QVTitlebarContainer::mouseDragged(const uip::Event& event) {
    // The move starts at the first drag, so a plain click here never begins one.
    if (m_dragHandling == DragHandling::MoveOnDrag && !m_moving) {
        m_moving = true;
        m_mover.begin(uip::WindowMover::Kind::Move, event.screenLocation);
    }
    if (m_moving) m_mover.drag(event.screenLocation);
}

void QVTitlebarContainer::mouseUp(const uip::Event&) {
    m_mover.end();
    m_moving = false;
}
