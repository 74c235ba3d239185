/*
 * Turns the star row and the typed review into one submission. The button stores a clamped rating
 * in m_rating, then doSubmit compares it with the rater's threshold: a low rating leaves as a
 * feedback report with mail as the fallback, a good one leads to the store page. The form closes
 * at once in each case, so alerts and answers that come later must not touch it.
 */
#include "nrrater/NRRater/NRRatingViewController.h"

#include "nrrater/NRRater/FeedbackSubmitter.h"
#include "nrrater/NRRater/NRAlert.h"
#include "nrrater/NRRater/NRMailLink.h"
#include "nrrater/NRRater/NRRater.h"
#include "nrrater/NRRater/NRStarView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

NRRatingViewController::NRRatingViewController(NRRater& rater)
    : NRFeedbackFormViewController(rater), m_starView(new NRStarView(this)),
      m_textView(new QPlainTextEdit(this)) {
    m_textView->setPlaceholderText(QStringLiteral("Your review (optional)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("How do you like %1?").arg(rater.appName()), this));
    layout->addWidget(m_starView, 0, Qt::AlignHCenter);
    layout->addWidget(m_textView);
    addButtonRow(*layout, QStringLiteral("Submit"), [this] { submitButton(); });
}

void NRRatingViewController::submitButton() {
    // The view's rating is raw: 0 before a click and 6 on the right edge, so 0 is sent as 1 and 6
    // as 5. doSubmit reads m_rating and not the stars, so it has to come second.
    m_rating = std::clamp(m_starView->rating(), 1, 5);
    doSubmit();
}

QString NRRatingViewController::review() const {
    return m_textView->toPlainText();
}

void NRRatingViewController::doSubmit() {
    NRRater& owner = rater();
    // Captures the rater and not this form, because the alert's button is pressed after
    // cancelButton has closed the form; the rater must outlive the alert.
    const auto openStorePage = [&owner](int) { owner.openStoreLink(NRRater::kRatingFormCampaignTag); };
    const QString okay = QStringLiteral("Ok, Great!");
    // With the default threshold of 4, a 3 goes to the maker and a 4 goes on to the store
    // branches.
    if (m_rating < owner.goodRatingThreshold()) {
        sendFeedbackWithRating(m_rating, review());
    } else if (owner.storeLink(NRRater::kRatingFormCampaignTag).isEmpty()) {
        // Nothing is promised, and the clipboard stays the user's: only the missing page is told.
        owner.openStoreLink(NRRater::kRatingFormCampaignTag);
    } else if (!review().isEmpty()) {
        writeToPasteBoard(review());
        nrrater::showAlert(
            QStringLiteral("Thank you for the great review!"),
            QStringLiteral("The store page will open now so you can submit the review there.\n\n"
                           "For your convenience we have copied the review to the clipboard so "
                           "you won't have to type it again. <3"),
            {okay}, openStorePage);
    } else {
        nrrater::showAlert(
            QStringLiteral("Thank you for the great rating!"),
            QStringLiteral("The store page will open now so you can submit the rating there. <3"), {okay},
            openStorePage);
    }
    cancelButton();
}

bool NRRatingViewController::writeToPasteBoard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    // Reading the text back lets the result tell whether the clipboard really took it.
    return clipboard->text() == text;
}

void NRRatingViewController::sendFeedbackWithRating(int rating, const QString& message) {
    NRRater& owner = rater();
    const FeedbackReport report{.rating = rating,
                                .message = message,
                                .application = owner.versionedAppName(),
                                .systemVersion = owner.systemVersion()};
    // The form closes before the answer comes: the answer works only on copies.
    const QString recipient = owner.feedbackEmailAddress();
    const QString subject = QStringLiteral("[%1] Rating").arg(owner.appName());
    // One arg call fills in all four texts, so a %1 typed in the message stays as typed; chained
    // calls would replace it.
    const QString body = QStringLiteral("Application: %1\nSystem: %2\nRating: %3 of 5\n\n%4")
                             .arg(report.application, report.systemVersion, QString::number(rating), message);
    FeedbackSubmitter::sharedSubmitter().submitFeedback(
        owner.feedbackEndpointURL(), report, [recipient, subject, body](bool delivered) {
            // Undelivered feedback is tried again as mail, and if no mail can be opened the text
            // is offered to the user, so it is not lost with the closed form.
            if (delivered)
                nrrater::showAlert(QStringLiteral("Thank You"),
                                   QStringLiteral("Your feedback has been submitted."),
                                   {QStringLiteral("OK")});
            else if (!nrrater::openMailLink(recipient, subject, body))
                nrrater::offerUnsentMail(recipient, body);
        });
}
