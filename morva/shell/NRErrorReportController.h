#pragma once
// Shows one engine error in an application-modal window: code, location and description above, the
// call stack below in a field that scrolls sideways instead of wrapping. Both buttons only close
// the window: nothing is sent anywhere. Main thread only; the window lives until a button or its
// close box ends the modal run.

#include "vesk/foundation/optional.h"

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class NRErrorReportController : public QDialog {
public:
    // Runs a window for a copy of the error and returns when the user has closed it.
    static void displayDialogWithError(const pxo::Error& error);
    // The error through a plain error alert with the title: the location and call stack stay out.
    static void displayDialogWithErrorTitle(const pxo::Error& error, const QString& title);

    explicit NRErrorReportController(pxo::Error error, QWidget* parent = nullptr);

    const pxo::Error& error() const { return m_error; }
    QPlainTextEdit* messageField() const { return m_messageField; }
    QPlainTextEdit* callstackField() const { return m_callstackField; }

    // "Code: %i\nLocation: %s\n%s".
    static QString messageText(const pxo::Error& error);
    // Each entry of the call stack followed by a line break.
    static QString callstackText(const pxo::Error& error);

private:
    pxo::Error m_error;
    QPlainTextEdit* m_messageField = nullptr;
    QPlainTextEdit* m_callstackField = nullptr;
};
