/*
 * An application-wide event filter notes the active window when a modal window is shown and
 * activates it again on hide. Entries are kept per dialog, so nested ones unwind in turn: B opened
 * over A returns to A, then A to its own opener.
 */
#include "platform/ui/ModalFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace uip {

namespace {

class ModalFocusReturn : public QObject {
public:
    static constexpr const char* kName = "uip.modalFocusReturn";

    ModalFocusReturn() : QObject(qApp) {
        setObjectName(QLatin1String(kName));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
        auto* dialog = qobject_cast<QWidget*>(watched);
        if (!dialog || !dialog->isWindow() || !dialog->isModal()) return false;
        if (event->type() == QEvent::Show) {
            QWidget* openedOver = QApplication::activeWindow();
            if (!openedOver && dialog->parentWidget()) openedOver = dialog->parentWidget()->window();
            if (openedOver && openedOver != dialog) m_openedOver.insert(dialog, openedOver);
            return false;
        }
        // Removes the entry, so the next show records afresh; null if none was recorded or that
        // window has since been destroyed.
        const QPointer<QWidget> openedOver = m_openedOver.take(dialog);
        // Hiding the dialog has taken the keyboard from it; a window of ours that has it since keeps it.
        QWidget* active = QApplication::activeWindow();
        if (openedOver && openedOver->isVisible() && (!active || active == dialog))
            openedOver->activateWindow();
        return false;
    }

private:
    QHash<QObject*, QPointer<QWidget>> m_openedOver;
};

} // namespace

void returnFocusAfterModalDialogs() {
    // The object name marks an installed filter, so a second call adds nothing; qApp owns it as
    // parent.
    if (!qApp->findChild<QObject*>(QLatin1String(ModalFocusReturn::kName), Qt::FindDirectChildrenOnly))
        new ModalFocusReturn;
}

} // namespace uip
