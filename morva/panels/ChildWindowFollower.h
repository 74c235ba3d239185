// Keeps a child window (a tool window above its editor window) where it sits relative to its
// parent window: each move of the parent moves the child by as much. Where the window system
// places windows itself (Wayland), the child's move is only a request and may be ignored.
// Owned by the child window; main thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class ChildWindowFollower : public QObject {
public:
    // Makes the child window follow its parent window, once however often it is asked; nothing
    // for a window without a parent.
    static void follow(QWidget& child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChildWindowFollower(QWidget& child, QWidget& parent);

    QPointer<QWidget> m_child;
    QPointer<QWidget> m_parent;
    QPoint m_parentPosition;
};
