/*
 * Gathers a severity and a free description, and on submit writes both into one mail. The base
 * class builds the layout and the buttons, and its send button calls back into submitButton. The
 * form's window closes only if the mail was handed on, so after a failure the typed text is still
 * there.
 */
#include "nrrater/NRRater/NRBugReportViewController.h"

#include "nrrater/NRRater/NRRater.h"

#include <QComboBox>
#include <QPlainTextEdit>

NRBugReportViewController::NRBugReportViewController(NRRater& rater)
    : NRFeedbackFormViewController(rater), m_bugSeverityPopUp(new QComboBox(this)),
      m_bugDescriptionTextView(new QPlainTextEdit(this)) {
    m_bugSeverityPopUp->addItems({QStringLiteral("Cosmetic"), QStringLiteral("Annoying"),
                                  QStringLiteral("Serious"), QStringLiteral("Crash or data loss")});
    m_bugDescriptionTextView->setPlaceholderText(
        QStringLiteral("What happened, what did you expect, and how can we make it happen again?"));
    layOutMailForm(QStringLiteral("Severity:"), m_bugSeverityPopUp, m_bugDescriptionTextView,
                   QStringLiteral("Send Report"), [this] { submitButton(); });
}

void NRBugReportViewController::submitButton() {
    // One arg() call with four values fills the places in a single pass, so a "%1" typed into the
    // description stays as typed.
    if (precomposeEmailTo(rater().feedbackEmailAddress(),
                          QStringLiteral("[%1] Bug Report").arg(rater().appName()),
                          QStringLiteral("Application: %1\nBug Severity: %2\nSystem: %3\n\n%4")
                              .arg(rater().versionedAppName(), m_bugSeverityPopUp->currentText(),
                                   rater().systemVersion(), m_bugDescriptionTextView->toPlainText())))
        cancelButton();
}
