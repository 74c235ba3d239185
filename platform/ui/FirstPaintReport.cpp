/*
 * Queues work until an event filter on the application sees a visible window paint, then runs the
 * queue from the event loop. Work added after that paint skips the queue and gets a zero timer of
 * its own.
 */
#include "platform/ui/FirstPaintReport.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <utility>
#include <vector>

namespace uip {

namespace {

class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher() : QObject(qApp) { qApp->installEventFilter(this); }

    void add(std::function<void()> work) {
        if (m_painted)
            QTimer::singleShot(0, this, std::move(work));
        else
            m_pending.push_back(std::move(work));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Painting a hidden window, as when a widget is grabbed into a pixmap, does not count.
        if (event->type() == QEvent::Paint && widget && widget->window()->isVisible() && !m_painted) {
            m_painted = true;
            qApp->removeEventFilter(this);
            // After this paint event has been handled and the window's backing store flushed.
            QTimer::singleShot(0, this, [this] {
                for (auto& work : std::exchange(m_pending, {}))
                    work();
            });
        }
        return false;
    }

private:
    bool m_painted = false;
    std::vector<std::function<void()>> m_pending;
};

// The watcher dies with the application object; the QPointer then reads null and a later call
// makes a new one.
FirstPaintWatcher& watcher() {
    static QPointer<FirstPaintWatcher> made;
    if (!made) made = new FirstPaintWatcher;
    return *made;
}

} // namespace

void afterFirstPaint(std::function<void()> work) {
    watcher().add(std::move(work));
}

void reportFirstPaintToEnvironmentFd() {
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("MORVA_FIRST_PAINT_FD", &ok);
    if (!ok || fd < 0) return;
    afterFirstPaint([fd] {
        // Eight bytes go out, without the terminating null.
        static const char line[] = "painted\n";
        (void)!::write(fd, line, sizeof line - 1);
        ::close(fd);
    });
}

} // namespace uip
