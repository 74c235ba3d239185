/*
 * Gives the forms their common frame and their way out through mail. A derived form creates its
 * own widgets and passes them in with a submit callback; the callback composes the text, calls
 * precomposeEmailTo and closes the window on success.
 */
#include "nrrater/NRRater/NRFeedbackFormViewController.h"

#include "nrrater/NRRater/NRMailLink.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QPushButton>

NRFeedbackFormViewController::NRFeedbackFormViewController(NRRater& rater) : m_rater(rater) {}

bool NRFeedbackFormViewController::precomposeEmailTo(const QString& recipient, const QString& subject,
                                                     const QString& body) {
    if (nrrater::openMailLink(recipient, subject, body)) return true;
    nrrater::offerUnsentMail(recipient, body);
    return false;
}

void NRFeedbackFormViewController::cancelButton() {
    // The form is only a child widget, so window() climbs to the top-level window around it; a
    // form without a parent would close itself.
    window()->close();
}

void NRFeedbackFormViewController::addButtonRow(QBoxLayout& layout, const QString& submitTitle,
                                                std::function<void()> submit) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* send = new QPushButton(submitTitle, this);
    send->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelButton(); });
    // With the form as context object the connection ends when the form is destroyed, so a submit
    // callback that captured it can't run afterwards.
    connect(send, &QPushButton::clicked, this, std::move(submit));
    row->addWidget(cancel);
    row->addWidget(send);
    layout.addLayout(row);
}

void NRFeedbackFormViewController::layOutMailForm(const QString& fieldLabel, QWidget* field, QWidget* text,
                                                  const QString& submitTitle, std::function<void()> submit) {
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    fields->addRow(fieldLabel, field);
    layout->addLayout(fields);
    layout->addWidget(text);
    addButtonRow(*layout, submitTitle, std::move(submit));
}
