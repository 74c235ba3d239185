/*
 * Remembers, for each window shown, which window was active, and activates that one again when the
 * shown window hides. One application-wide event filter does both halves, joined by a map from the
 * opened window to the one beneath. The filter only watches and lets every event through.
 */
#include "platform/ui/WindowFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace uip {

namespace {

// Menus, tool tips and the like come and go without ever holding the keyboard.
bool canTakeTheKeyboard(const QWidget& window) {
    switch (window.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

class WindowFocusReturn : public QObject {
public:
    static constexpr const char* kName = "uip.windowFocusReturn";

    // The application owns the filter, and the name lets returnFocusWhenWindowsClose() find it, so
    // a second call installs nothing.
    WindowFocusReturn() : QObject(qApp) {
        setObjectName(QLatin1String(kName));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || !canTakeTheKeyboard(*window)) return false;
        if (event->type() == QEvent::Show) {
            // Drops an entry left from an earlier showing, which would otherwise survive when no
            // window is found below.
            m_openedOver.remove(window);
            QWidget* openedOver = QApplication::activeWindow();
            if (!openedOver && window->parentWidget()) openedOver = window->parentWidget()->window();
            if (openedOver && openedOver != window) m_openedOver.insert(window, openedOver);
            return false;
        }
        // Null if nothing was recorded or that window has been destroyed; both fail the test
        // below.
        const QPointer<QWidget> openedOver = m_openedOver.take(window);
        // Hiding the window has taken the keyboard from it; a window of ours that has it since keeps it.
        QWidget* active = QApplication::activeWindow();
        if (openedOver && openedOver->isVisible() && (!active || active == window))
            openedOver->activateWindow();
        return false;
    }

private:
    // The key serves only as an address and is not dereferenced.
    QHash<QObject*, QPointer<QWidget>> m_openedOver;
};

} // namespace

void returnFocusWhenWindowsClose() {
    if (!qApp->findChild<QObject*>(QLatin1String(WindowFocusReturn::kName), Qt::FindDirectChildrenOnly))
        new WindowFocusReturn;
}

} // namespace uip
