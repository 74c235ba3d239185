/*
 * Starts a window move or resize by asking the system first, and follows the pointer itself if
 * that is refused. begin() must come before drag(), which works from the pointer and geometry
 * stored there.
 */
#include "platform/ui/WindowMover.h"

#include <QWindow>

#include <algorithm>

namespace uip {

void WindowMover::begin(Kind kind, const QPointF& screenPosition, Qt::Edges edges) {
    // Ends any earlier drag, even if this one is taken by the system or the window is gone.
    m_following = false;
    if (!m_window) return;
    QWindow* handle = m_window->windowHandle();
    const bool taken =
        handle && (kind == Kind::Move ? handle->startSystemMove() : handle->startSystemResize(edges));
    // Stored before m_following can become true, since drag() reads it unchecked.
    m_lastRequest = Request{kind, edges, taken};
    if (taken) return;
    m_following = true;
    m_startPointer = screenPosition;
    m_startGeometry = m_window->geometry();
}

void WindowMover::drag(const QPointF& screenPosition) {
    if (!m_following || !m_window) return;
    // Measured from the press, not the last step, so rounding does not add up.
    const QPoint delta = (screenPosition - m_startPointer).toPoint();
    if (m_lastRequest->kind == Kind::Move) {
        m_window->move(m_startGeometry.topLeft() + delta);
    } else {
        m_window->setGeometry(resizedGeometry(m_startGeometry, m_lastRequest->edges, delta,
                                              m_window->minimumSize(), m_window->maximumSize()));
    }
}

void WindowMover::end() {
    m_following = false;
}

QRect resizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum,
                      const QSize& maximum) {
    const auto limited = [](int size, int low, int high) {
        // std::clamp needs low <= high; if the limits conflict, the minimum wins.
        return std::clamp(size, low, std::max(low, high));
    };
    QRect result = start;
    if (edges & Qt::LeftEdge) {
        const int width = limited(start.width() - delta.x(), minimum.width(), maximum.width());
        // QRect::right() is left + width - 1. From x 100 and width 200, dragging by 50 gives width
        // 150 and left 150; the right edge stays.
        result.setLeft(start.right() + 1 - width);
    } else if (edges & Qt::RightEdge) {
        result.setWidth(limited(start.width() + delta.x(), minimum.width(), maximum.width()));
    }
    if (edges & Qt::TopEdge) {
        const int height = limited(start.height() - delta.y(), minimum.height(), maximum.height());
        result.setTop(start.bottom() + 1 - height);
    } else if (edges & Qt::BottomEdge) {
        result.setHeight(limited(start.height() + delta.y(), minimum.height(), maximum.height()));
    }
    return result;
}

} // namespace uip
