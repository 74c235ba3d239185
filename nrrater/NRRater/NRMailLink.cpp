#include "nrrater/NRRater/NRMailLink.h"

#include <QDesktopServices>

namespace nrrater {

QUrl mailLink(const QString& recipient, const QString& subject, const QString& body) {
    const auto encode = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    return QUrl(
        QStringLiteral("mailto:%1?SUBJECT=%2&BODY=%3").arg(encode(recipient), encode(subject), encode(body)),
        QUrl::StrictMode);
}

void openMailLink(const QString& recipient, const QString& subject, const QString& body) {
    QDesktopServices::openUrl(mailLink(recipient, subject, body));
}

} // namespace nrrater
