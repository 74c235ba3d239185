#include "nrrater/NRRater/NRAlert.h"

#include "platform/ui/PlainTextMessageBox.h"

#include <QGuiApplication>
#include <QPushButton>

namespace nrrater {

QPointer<QMessageBox> showAlert(const QString& message, const QString& informativeText,
                                const QStringList& buttons, std::function<void(int)> onEnd,
                                AlertPresence presence) {
    auto* box = new QMessageBox;
    // Titled as the program's other alerts: untitled, it has no plain window name to show.
    box->setWindowTitle(QGuiApplication::applicationDisplayName());
    if (presence == AlertPresence::Unasked) {
        // A dialog without a parent is kept above every window of the application by window
        // managers; a plain window goes behind the one the user clicks.
        box->setWindowFlags((box->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
        box->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(message);
    box->setInformativeText(informativeText);
    uip::showTextsPlain(*box);
    QList<QAbstractButton*> added;
    for (const QString& title : buttons)
        added.append(
            box->addButton(title, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!added.isEmpty()) {
        box->setDefaultButton(static_cast<QPushButton*>(added.first()));
        box->setEscapeButton(added.last());
    }
    QObject::connect(box, &QMessageBox::finished, box, [box, added, onEnd = std::move(onEnd)] {
        if (!onEnd) return;
        const qsizetype index = added.indexOf(box->clickedButton());
        onEnd(index < 0 ? static_cast<int>(added.size()) - 1 : static_cast<int>(index));
    });
    box->setModal(false);
    box->show();
    return box;
}

} // namespace nrrater
