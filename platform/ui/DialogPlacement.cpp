/*
 * Installs an event filter on a dialog that moves it over a chosen window whenever a Show event
 * arrives, using contentTop() to stay below that window's menu bar.
 */
#include "platform/ui/DialogPlacement.h"

#include "platform/ui/WindowPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>

namespace uip {

namespace {

// Places its dialog as it is about to show: its size is known then, and the window not yet mapped.
class PlaceOnShow : public QObject {
public:
    // Parented to the dialog, so the filter is deleted with it. The top-level window of `over` is
    // looked up once, here.
    PlaceOnShow(QDialog& dialog, const QWidget& over) : QObject(&dialog), m_over(over.window()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The QPointer turns null once the window is destroyed; the dialog then shows wherever it
        // already was.
        if (event->type() != QEvent::Show || !m_over) return false;
        auto& dialog = static_cast<QDialog&>(*watched);
        if (const QScreen* screen = m_over->screen()) {
            const QRect available = screen->availableGeometry();
            dialog.move(centredTopLeftBelow(m_over->frameGeometry(), contentTop(*m_over),
                                            dialog.frameGeometry().size(), available));
        }
        // Returning false lets the dialog still receive its Show event.
        return false;
    }

private:
    QPointer<const QWidget> m_over;
};

} // namespace

int contentTop(const QWidget& window) {
    // Searches nested children too; a hidden bar is skipped, so the frame's top is used if no
    // other is visible.
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>())
        if (bar->isVisible()) return bar->mapToGlobal(QPoint(0, bar->height())).y();
    return window.frameGeometry().top();
}

void placeOverWindow(QDialog& dialog, const QWidget& over) {
    dialog.installEventFilter(new PlaceOnShow(dialog, over));
}

} // namespace uip
