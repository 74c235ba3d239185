#pragma once
// The full-width strip at the top of an NRUIWindow that holds the title bar view (which follows
// it by autoresizing) and moves the window. A press in the top 22 points, or anywhere in a window
// movable by its background, is the platform's drag: the window manager moves the window from the
// press. A press lower in a taller title bar moves it from the first drag. Neither moves a
// full-screen window. Where no window manager answers, the window follows the pointer itself.
// Owned by its window; main thread only.

#include "platform/ui/View.h"
#include "platform/ui/WindowMover.h"

class QVTitlebarContainer : public uip::View {
public:
    enum class DragHandling { None, MoveOnPress, MoveOnDrag };
    static DragHandling dragHandlingForPress(bool inFullScreen, bool movableByWindowBackground,
                                             bool pressInsideOriginalTitleBarRect);

    // Whether the last press fell into the top strip that the platform itself drags.
    bool mouseDownWasInsideOriginalTitleBarRect() const { return m_mouseDownWasInsideOriginalTitleBarRect; }
    const uip::WindowMover& windowMover() const { return m_mover; }

protected:
    explicit QVTitlebarContainer(QWidget& window) : uip::View(&window), m_mover(window) {}
    friend class uip::View;

    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;

private:
    bool m_mouseDownWasInsideOriginalTitleBarRect = false;
    DragHandling m_dragHandling = DragHandling::None;
    bool m_moving = false;
    uip::WindowMover m_mover;
};
