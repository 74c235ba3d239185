/*
 * Covers the border of a window with child widgets that turn a left-button drag into a resize. The
 * constructor makes one grip for each edge and each corner, and the grips pass press, move and
 * release on to the shared WindowMover as begin, drag and end. place() works the grips out from
 * the window's present size, so it has to run again after a resize, or after new children are
 * stacked above them.
 */
#include "platform/ui/WindowResizeMargins.h"

#include "platform/ui/WindowMover.h"

#include <QMouseEvent>

namespace uip {

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges) {
    // Equality, not a bit test: a corner is exactly two edges, and opposite corners share a
    // diagonal.
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    return (edges & (Qt::LeftEdge | Qt::RightEdge)) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

class ResizeGrip : public QWidget {
public:
    ResizeGrip(QWidget& window, WindowMover& mover, Qt::Edges edges)
        : QWidget(&window), m_mover(mover), m_edges(edges) {
        setCursor(cursorFor(edges));
        setAttribute(Qt::WA_NoSystemBackground);
    }
    Qt::Edges edges() const { return m_edges; }

    // Where this grip lies along a window of `size`.
    QRect placement(const QSize& size) const {
        // Edge grips stop kCornerSize short of both ends, so they never lie over a corner grip. In
        // a 200 x 100 window the right edge grip is (196, 8, 4, 84) and the bottom right corner
        // (192, 92, 8, 8).
        const int t = WindowResizeMargins::kThickness, c = WindowResizeMargins::kCornerSize;
        const int w = size.width(), h = size.height();
        const int x = (m_edges & Qt::LeftEdge) ? 0 : (m_edges & Qt::RightEdge) ? w - t : c;
        const int y = (m_edges & Qt::TopEdge) ? 0 : (m_edges & Qt::BottomEdge) ? h - t : c;
        const bool corner =
            (m_edges & (Qt::LeftEdge | Qt::RightEdge)) && (m_edges & (Qt::TopEdge | Qt::BottomEdge));
        if (corner) {
            return {(m_edges & Qt::LeftEdge) ? 0 : w - c, (m_edges & Qt::TopEdge) ? 0 : h - c, c, c};
        }
        if (m_edges & (Qt::LeftEdge | Qt::RightEdge)) return {x, c, t, h - 2 * c};
        return {c, y, w - 2 * c, t};
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // An ignored press travels on to the parent widget.
        if (event->button() != Qt::LeftButton) return event->ignore();
        m_mover.begin(WindowMover::Kind::Resize, event->globalPosition(), m_edges);
    }
    void mouseMoveEvent(QMouseEvent* event) override { m_mover.drag(event->globalPosition()); }
    void mouseReleaseEvent(QMouseEvent*) override { m_mover.end(); }

private:
    WindowMover& m_mover;
    Qt::Edges m_edges;
};

} // namespace

WindowResizeMargins::WindowResizeMargins(QWidget& window, WindowMover& mover) : m_window(&window) {
    const Qt::Edges all[] = {Qt::LeftEdge,
                             Qt::RightEdge,
                             Qt::TopEdge,
                             Qt::BottomEdge,
                             Qt::TopEdge | Qt::LeftEdge,
                             Qt::TopEdge | Qt::RightEdge,
                             Qt::BottomEdge | Qt::LeftEdge,
                             Qt::BottomEdge | Qt::RightEdge};
    // The window owns the grips as its children; the QPointers turn null when it deletes them.
    for (const Qt::Edges edges : all)
        m_grips.emplace_back(new ResizeGrip(window, mover, edges));
    place();
}

void WindowResizeMargins::place() {
    if (!m_window) return;
    for (const auto& widget : m_grips) {
        // The cast holds because the constructor puts nothing but ResizeGrips into m_grips.
        auto* grip = static_cast<ResizeGrip*>(widget.data());
        if (!grip) continue;
        grip->setGeometry(grip->placement(m_window->size()));
        grip->setVisible(m_active);
        grip->raise();
    }
}

void WindowResizeMargins::setActive(bool active) {
    m_active = active;
    place();
}

QWidget* WindowResizeMargins::grip(Qt::Edges edges) const {
    for (const auto& widget : m_grips)
        if (widget && static_cast<ResizeGrip*>(widget.data())->edges() == edges) return widget;
    return nullptr;
}

} // namespace uip
