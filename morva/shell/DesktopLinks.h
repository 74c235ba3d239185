// Web pages and folders handed to the desktop's own programs. Where none is installed to take one
// (no web browser, no file manager), the user is told so in a message that shows the address and
// offers it for the clipboard, instead of nothing happening. Main thread only.
#pragma once

#include <QString>
#include <QUrl>

class QMessageBox;

namespace DesktopLinks {

inline const QString kCopyAddressButton = QStringLiteral("Copy Address");
inline const QString kCopyPathButton = QStringLiteral("Copy Path");

// Opens the page in the web browser; false (and the message shown) when none could be started.
bool openWebPage(const QUrl& page);
// Opens the folder in the file manager; false (and the message shown) when none could be started.
bool openFolder(const QString& folder);
// Tells the user that `what` (a page, the support mail) has no address yet, naming the setting that
// holds it and the file of the settings.
void tellAddressNotSet(const QString& what, const QString& settingKey);

// The message last shown, while it is open; for tests.
QMessageBox* shownMessage();

} // namespace DesktopLinks
