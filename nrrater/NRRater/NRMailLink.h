// Mail links handed to the user's mail program. Recipient, subject and body are each encoded as a
// query value (everything but the unreserved characters), so typed '&', '=', '#', '?' and '+' stay
// text and cannot add recipients or headers.
#pragma once

#include <QString>
#include <QUrl>

namespace nrrater {

QUrl mailLink(const QString& recipient, const QString& subject, const QString& body);
// Opens the link with the desktop's mail handler; nothing is sent by the framework itself.
void openMailLink(const QString& recipient, const QString& subject, const QString& body);

} // namespace nrrater
