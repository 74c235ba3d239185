/*
 * Filters the events of one window and turns activation changes and crossings of the full-screen
 * flag into hook calls, leaving the events themselves to their normal handling.
 */
#include "platform/ui/WindowStateObserver.h"

#include <QWindowStateChangeEvent>

namespace uip {

namespace {

void run(const std::function<void()>& hook) {
    if (hook) hook();
}

} // namespace

void WindowStateObserver::observe(QWidget* window) {
    if (m_window == window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) m_window->installEventFilter(this);
}

bool WindowStateObserver::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) return false;
    if (event->type() == QEvent::ActivationChange) {
        run(didChangeKey);
    } else if (event->type() == QEvent::WindowStateChange) {
        // Old and new flags are compared because maximising or minimising sends this event too,
        // and must run no hook.
        const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
        const bool is = m_window->windowState() & Qt::WindowFullScreen;
        if (!was && is) run(willEnterFullScreen);
        if (was && !is) {
            run(willExitFullScreen);
            run(didExitFullScreen);
        }
    }
    return false;
}

} // namespace uip
