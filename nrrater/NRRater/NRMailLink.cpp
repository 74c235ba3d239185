/*
 * Builds a mailto link from three texts and passes it to the desktop, with an alert as the
 * fallback when that fails.
 */
#include "nrrater/NRRater/NRMailLink.h"

#include "nrrater/NRRater/NRAlert.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace nrrater {

QUrl mailLink(const QString& recipient, const QString& subject, const QString& body) {
    const auto encode = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    // Filling all three places in one call matters here: encoded text is full of percent signs,
    // and "&" becomes "%26", which a second arg() call could take for a place marker.
    return QUrl(
        QStringLiteral("mailto:%1?SUBJECT=%2&BODY=%3").arg(encode(recipient), encode(subject), encode(body)),
        QUrl::StrictMode);
}

bool openMailLink(const QString& recipient, const QString& subject, const QString& body) {
    // A recipient of blanks counts as none, the same test offerUnsentMail uses to choose its
    // explanation.
    if (recipient.trimmed().isEmpty()) return false;
    return QDesktopServices::openUrl(mailLink(recipient, subject, body));
}

void offerUnsentMail(const QString& recipient, const QString& body) {
    showAlert(QStringLiteral("Your message could not be sent"),
              (recipient.trimmed().isEmpty() ? QStringLiteral("No address to send it to is set. ")
                                             : QStringLiteral("No mail program could be opened for it. ")) +
                  QStringLiteral("Copy the text to keep it and send it another way."),
              {kCopyUnsentMailButton, QStringLiteral("Close")}, [body](int button) {
                  // Buttons are reported by position, so 0 is the copy button; closing the box
                  // reports 1 and leaves the clipboard alone.
                  if (button != 0) return;
                  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(body);
              });
}

} // namespace nrrater
