// File names as Qt text and back. A name on Linux is bytes, not always valid UTF-8 (a Latin-1
// "caf\xe9.wav" from an older system); Qt's own conversions turn such bytes into U+FFFD, after which
// the file cannot be found. These carry any name through a QString unchanged: valid UTF-8 as its
// characters, each other byte as a lone surrogate U+DC80 + byte, which no valid name holds. Shown
// to the user, such a name reads with U+FFFD where the bytes were. Pure functions; any thread.
#pragma once

#include <QString>
#include <QUrl>

#include <string>
#include <string_view>

namespace uip {

QString fileNameText(std::string_view bytes);
// The bytes fileNameText was given; a lone surrogate that stands for no byte becomes U+FFFD.
std::string fileNameBytes(const QString& text);
// The name as the user reads it: U+FFFD where fileNameText kept a byte that is no character.
QString readableFileName(const QString& text);
// The file: address of an absolute name fileNameText gave, naming its bytes (QUrl::fromLocalFile
// would encode the kept bytes as U+FFFD, an address of no file).
QUrl localFileUrl(const QString& text);

} // namespace uip
