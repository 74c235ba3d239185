#include "nrrater/NRRater/NRFeatureRequestViewController.h"

#include "nrrater/NRRater/NRRater.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

NRFeatureRequestViewController::NRFeatureRequestViewController(NRRater& rater)
    : NRFeedbackFormViewController(rater), m_urgencyPopUp(new QComboBox(this)),
      m_featureDescriptionView(new QPlainTextEdit(this)) {
    m_urgencyPopUp->addItems({QStringLiteral("Nice to have"), QStringLiteral("Important"),
                              QStringLiteral("Very important"), QStringLiteral("Can't work without it")});
    m_urgencyPopUp->setCurrentIndex(1);
    m_featureDescriptionView->setPlaceholderText(
        QStringLiteral("Describe the feature you would like to see"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Urgency:"), m_urgencyPopUp);
    layout->addLayout(fields);
    layout->addWidget(m_featureDescriptionView);
    addButtonRow(*layout, QStringLiteral("Send Request"), [this] { submitButton(); });
}

void NRFeatureRequestViewController::submitButton() {
    precomposeEmailTo(rater().feedbackEmailAddress(),
                      QStringLiteral("[%1] Feature Request").arg(rater().appName()),
                      QStringLiteral("Application: %1\nFeature Urgency: %2\n\n%3")
                          .arg(rater().versionedAppName(), m_urgencyPopUp->currentText(),
                               m_featureDescriptionView->toPlainText()));
    cancelButton();
}
