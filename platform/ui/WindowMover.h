// Moving and resizing a frameless top-level window from a press in the frame it draws itself: the
// window manager does it where it can (QWindow::startSystemMove and startSystemResize, on X11 and
// Wayland alike); where none answers (no window manager runs, the platform lacks the call) the
// window follows the pointer itself. One per window, owned beside it; main thread only.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

namespace uip {

class WindowMover {
public:
    enum class Kind { Move, Resize };
    // What the last begin asked for, and whether the window manager took the drag over.
    struct Request {
        Kind kind;
        Qt::Edges edges;
        bool takenBySystem;
    };

    explicit WindowMover(QWidget& window) : m_window(&window) {}

    // At a press (or a drag's first move) at the pointer's screen position, in Qt's screen
    // coordinates; edges name the edges a resize moves.
    void begin(Kind kind, const QPointF& screenPosition, Qt::Edges edges = {});
    // While the button is held: follows the pointer unless the window manager has the drag.
    void drag(const QPointF& screenPosition);
    void end();

    std::optional<Request> lastRequest() const { return m_lastRequest; }

private:
    QPointer<QWidget> m_window;
    std::optional<Request> m_lastRequest;
    bool m_following = false;
    QPointF m_startPointer;
    QRect m_startGeometry;
};

// The geometry of a window whose edges are dragged by delta: the opposite edges stay, and the size
// keeps within minimum and maximum.
QRect resizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum,
                      const QSize& maximum);

} // namespace uip
