/*
 * Attaches one event filter to a parent window, owned by the child, and turns each Move event of
 * the parent into the same shift of the child.
 */
#include "morva/panels/ChildWindowFollower.h"

#include <QEvent>

void ChildWindowFollower::follow(QWidget& child) {
    QWidget* parent = child.parentWidget() ? child.parentWidget()->window() : nullptr;
    if (!parent) return;
    // No metaobject of its own: qobject_cast (and so findChild) would take any QObject for one.
    for (QObject* object : child.children())
        if (dynamic_cast<ChildWindowFollower*>(object)) return;
    new ChildWindowFollower(child, *parent);
}

ChildWindowFollower::ChildWindowFollower(QWidget& child, QWidget& parent)
    : QObject(&child), m_child(&child), m_parent(&parent), m_parentPosition(parent.pos()) {
    parent.installEventFilter(this);
}

bool ChildWindowFollower::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move && watched == m_parent && m_child) {
        const QPoint moved = m_parent->pos() - m_parentPosition;
        // Recorded before the child moves, so the next difference starts here: a parent going from
        // (100, 50) to (130, 45) shifts its child by (30, -5).
        m_parentPosition = m_parent->pos();
        m_child->move(m_child->pos() + moved);
    }
    return false;
}
