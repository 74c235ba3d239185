#include "platform/ui/FirstPaintReport.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace uip {

namespace {

class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(int fd) : QObject(qApp), m_fd(fd) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window()->isVisible() && m_fd >= 0) {
            qApp->removeEventFilter(this);
            // After this paint event has been handled and the window's backing store flushed.
            QTimer::singleShot(0, this, [this] {
                static const char line[] = "painted\n";
                (void)!::write(m_fd, line, sizeof line - 1);
                ::close(m_fd);
                m_fd = -1;
                deleteLater();
            });
        }
        return false;
    }

private:
    int m_fd;
};

} // namespace

void reportFirstPaintToEnvironmentFd() {
    bool ok = false;
    const int fd = qEnvironmentVariableIntValue("MORVA_FIRST_PAINT_FD", &ok);
    if (!ok || fd < 0) return;
    new FirstPaintWatcher(fd);
}

} // namespace uip
