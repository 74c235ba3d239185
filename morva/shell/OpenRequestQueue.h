#pragma once
// Requests handed over by other instances wait here and are handled one at a time, never inside
// the run of a modal window (an alert, a dialog) nor inside the handling of another request: each
// such run would nest the next alert inside the last until the stack runs out. A request that
// arrives meanwhile waits until the modal window has gone; one equal to a waiting request is
// merged with it, and beyond the bound a request is dropped with a log line. What waited is then
// handled in one turn, and its alerts come as one. Main thread only.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>

class OpenRequestQueue : public QObject {
public:
    using Handler = std::function<void(const QStringList& paths)>;

    OpenRequestQueue(Handler handler, size_t bound);

    // Handles the request now when nothing modal runs, else keeps it for later.
    void add(const QStringList& paths);
    size_t waitingCount() const { return m_waiting.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleWhenPossible();
    void handleWhenPossibleLater();
    void watchUntilHidden(QWidget* modal);

    Handler m_handler;
    size_t m_bound;
    std::deque<QStringList> m_waiting;
    bool m_handling = false;
    // The modal window whose end the waiting requests wait for.
    QPointer<QWidget> m_watched;
};
