/*
 * Presents an engine error in one of two ways: a window with the full text and call stack, or a
 * message box with a title and the description. The constructor fills the window's two read-only
 * fields once, through the static text functions. Both ways run modally, so the caller continues
 * only after the user has answered.
 */
#include "morva/shell/NRErrorReportController.h"

#include "platform/ui/PlainTextMessageBox.h"
#include "vesk/foundation/Utils.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

void NRErrorReportController::displayDialogWithError(const pxo::Error& error) {
    NRErrorReportController controller(error);
    controller.exec();
}

void NRErrorReportController::displayDialogWithErrorTitle(const pxo::Error& error, const QString& title) {
    QMessageBox alert(QMessageBox::Warning, title, title, QMessageBox::Ok);
    alert.setInformativeText(QString::fromStdString(error.description));
    // Left to itself, a message box guesses whether a text is rich, so a description with angle
    // brackets could be rendered as markup.
    uip::showTextsPlain(alert);
    alert.exec();
}

NRErrorReportController::NRErrorReportController(pxo::Error error, QWidget* parent)
    : QDialog(parent), m_error(std::move(error)) {
    setWindowTitle(tr("Error"));
    setWindowModality(Qt::ApplicationModal);
    resize(560, 380);

    // Reads m_error, not the parameter, which the initializer list has already moved from.
    m_messageField = new QPlainTextEdit(messageText(m_error));
    m_messageField->setReadOnly(true);
    m_messageField->setMaximumHeight(96);

    m_callstackField = new QPlainTextEdit(callstackText(m_error));
    m_callstackField->setReadOnly(true);
    // Call-stack lines are long; they scroll sideways rather than wrap.
    m_callstackField->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_callstackField->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_callstackField->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // Nothing is reported from here, so neither button may promise to send anything.
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    // The button's role picks the signal: OK emits accepted, Close emits rejected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The layout makes the dialog the parent of all three widgets, which deletes them with it.
    // Stretch 1 gives spare height to the call stack.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageField);
    layout->addWidget(m_callstackField, 1);
    layout->addWidget(buttons);
}

QString NRErrorReportController::messageText(const pxo::Error& error) {
    // A description may quote a value from a file; its start says enough, and a field never lays
    // out megabytes.
    using vesk::utils::str::excerpt;
    using vesk::utils::str::LineBreaks;
    // The second arg() call fills %2 and %3 together, so a "%3" inside the context stays as it is.
    // Code 5, context "load" and description "bad" give "Code: 5", "Location: load" and "bad" on
    // three lines.
    return QStringLiteral("Code: %1\nLocation: %2\n%3")
        .arg(error.code)
        .arg(QString::fromStdString(excerpt(error.context, 2000, LineBreaks::Kept)),
             QString::fromStdString(excerpt(error.description, 4000, LineBreaks::Kept)));
}

QString NRErrorReportController::callstackText(const pxo::Error& error) {
    QString text;
    for (const std::string& entry : error.callstack)
        text += QString::fromStdString(entry) + '\n';
    return text;
}
