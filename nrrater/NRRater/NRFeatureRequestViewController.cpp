/*
 * Collects an urgency and a description, and turns them into a mail once the send button, made by
 * the base class, calls submitButton. A mail that could not be handed on leaves the window open
 * with its text.
 */
#include "nrrater/NRRater/NRFeatureRequestViewController.h"

#include "nrrater/NRRater/NRRater.h"

#include <QComboBox>
#include <QPlainTextEdit>

NRFeatureRequestViewController::NRFeatureRequestViewController(NRRater& rater)
    : NRFeedbackFormViewController(rater), m_urgencyPopUp(new QComboBox(this)),
      m_featureDescriptionView(new QPlainTextEdit(this)) {
    m_urgencyPopUp->addItems({QStringLiteral("Nice to have"), QStringLiteral("Important"),
                              QStringLiteral("Very important"), QStringLiteral("Can't work without it")});
    // A filled combo box starts at its first entry; this moves the preselection to "Important",
    // which is what the mail says if the user never touches the pop-up.
    m_urgencyPopUp->setCurrentIndex(1);
    m_featureDescriptionView->setPlaceholderText(
        QStringLiteral("Describe the feature you would like to see"));
    layOutMailForm(QStringLiteral("Urgency:"), m_urgencyPopUp, m_featureDescriptionView,
                   QStringLiteral("Send Request"), [this] { submitButton(); });
}

void NRFeatureRequestViewController::submitButton() {
    if (precomposeEmailTo(rater().feedbackEmailAddress(),
                          QStringLiteral("[%1] Feature Request").arg(rater().appName()),
                          QStringLiteral("Application: %1\nFeature Urgency: %2\n\n%3")
                              .arg(rater().versionedAppName(), m_urgencyPopUp->currentText(),
                                   m_featureDescriptionView->toPlainText())))
        cancelButton();
}
