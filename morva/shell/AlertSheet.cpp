/*
 * Asks a question on a window and holds the caller until it is answered. runAlertSheet writes the
 * question to standard error, then passes it to the installed runner or, without one, to a message
 * box that waits in an event loop of its own. The runner is shared by the whole process.
 */
#include "morva/shell/AlertSheet.h"

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "platform/ui/PlainTextMessageBox.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <cstdio>

namespace {

AlertSheetRunner& installedRunner() {
    static AlertSheetRunner runner;
    return runner;
}

int runMessageBoxSheet(NRUIWindow& window, const AlertSheetRequest& request) {
    // The box deletes itself on closing and may go away with its window; the guarded pointer then
    // turns null.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, window.title(), request.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(request.informativeText);
    std::vector<QPushButton*> buttons;
    for (const QString& title : request.buttons) {
        // Every button keeps the place it was given; Cancel is also what Escape presses.
        buttons.push_back(box->addButton(title, QMessageBox::ActionRole));
        if (title == QStringLiteral("Cancel")) box->setEscapeButton(buttons.back());
    }
    if (request.defaultButton >= 0 && size_t(request.defaultButton) < buttons.size())
        box->setDefaultButton(buttons[size_t(request.defaultButton)]);
    uip::showTextsPlain(*box);

    // Stays 0 when the sheet ends without a press; the third button, i = 2, gives 1002.
    int response = AlertNoButtonReturn;
    QEventLoop loop;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [&](QAbstractButton* clicked) {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == clicked) response = AlertFirstButtonReturn + int(i);
    });
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    window.beginSheet(*box);
    // A quit asked for before exec() is lost, so a box already gone or hidden must not start the
    // loop: it would wait for an end that has passed.
    if (box && box->isVisible()) loop.exec();
    return response;
}

} // namespace

int runAlertSheet(NRUIWindow& window, const AlertSheetRequest& request) {
    // Told on standard error as alerts are, so that what the program asked can be read outside it.
    std::fprintf(stderr, "[QUESTION] %s\n%s\n%s\n", qPrintable(request.message),
                 qPrintable(request.informativeText),
                 qPrintable(request.buttons.join(QStringLiteral(" / "))));
    std::fflush(stderr);
    if (installedRunner()) return installedRunner()(window, request);
    return runMessageBoxSheet(window, request);
}

void setAlertSheetRunner(AlertSheetRunner runner) {
    installedRunner() = std::move(runner);
}
