// Mail links handed to the user's mail program. Recipient, subject and body are each encoded as a
// query value (everything but the unreserved characters), so typed '&', '=', '#', '?' and '+' stay
// text and cannot add recipients or headers.
#pragma once

#include <QString>
#include <QUrl>

namespace nrrater {

inline const QString kCopyUnsentMailButton = QStringLiteral("Copy Text");

QUrl mailLink(const QString& recipient, const QString& subject, const QString& body);
// Opens the link with the desktop's mail handler; nothing is sent by the framework itself. False
// when there is no recipient to write to or the desktop could not hand the link on.
[[nodiscard]] bool openMailLink(const QString& recipient, const QString& subject, const QString& body);
// Says that the mail could not be handed on (no recipient set, or no mail program) and offers its
// text for the clipboard, so that nothing typed is lost. Main thread.
void offerUnsentMail(const QString& recipient, const QString& body);

} // namespace nrrater
