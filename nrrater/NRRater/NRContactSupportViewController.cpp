/*
 * Collects a subject and a message and composes them into one mail when the base class's send
 * button fires. The window closes only after the mail was handed on.
 */
#include "nrrater/NRRater/NRContactSupportViewController.h"

#include "nrrater/NRRater/NRRater.h"

#include <QLineEdit>
#include <QPlainTextEdit>

NRContactSupportViewController::NRContactSupportViewController(NRRater& rater)
    : NRFeedbackFormViewController(rater), m_subjectTextField(new QLineEdit(this)),
      m_messageTextView(new QPlainTextEdit(this)) {
    m_messageTextView->setPlaceholderText(QStringLiteral("How can we help?"));
    layOutMailForm(QStringLiteral("Subject:"), m_subjectTextField, m_messageTextView,
                   QStringLiteral("Send Message"), [this] { submitButton(); });
}

void NRContactSupportViewController::submitButton() {
    // The app's name goes in front of the typed subject: "Foo" and "Login" give "[Foo] Login". An
    // empty subject leaves just the bracketed name.
    if (precomposeEmailTo(
            rater().feedbackEmailAddress(),
            QStringLiteral("[%1] %2").arg(rater().appName(), m_subjectTextField->text()),
            QStringLiteral("Application: %1\nSystem: %2\n\n%3")
                .arg(rater().versionedAppName(), rater().systemVersion(), m_messageTextView->toPlainText())))
        cancelButton();
}
