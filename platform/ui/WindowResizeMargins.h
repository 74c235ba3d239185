// Invisible grips along the edges and corners of a frameless top-level window, with the matching
// cursors, that resize it through its WindowMover: without the window manager's frame a window has
// no resize edges otherwise. The grips are children of the window; place() lays them along its
// current edges above its other children. Owned beside the window; main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace uip {

class WindowMover;

class WindowResizeMargins {
public:
    // How far into the window the edge grips reach, and the side of the corner grips.
    static constexpr int kThickness = 4;
    static constexpr int kCornerSize = 8;

    WindowResizeMargins(QWidget& window, WindowMover& mover);

    void place();
    // Inactive grips are hidden (a window that cannot be resized, a full-screen or zoomed one).
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The grip that drags exactly these edges; nullptr for any other combination.
    QWidget* grip(Qt::Edges edges) const;

private:
    QPointer<QWidget> m_window;
    std::vector<QPointer<QWidget>> m_grips;
    bool m_active = true;
};

} // namespace uip
