/*
 * Asks the desktop's file manager over D-Bus first and falls back to opening the containing folder
 * through DesktopLinks, whose answer then becomes the result.
 */
#include "morva/shell/FileViewer.h"

#include "morva/shell/DesktopLinks.h"
#include "platform/ui/FileNameText.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

bool revealFileInFileViewer(const QString& path) {
    const QUrl file = uip::localFileUrl(path);
    QDBusInterface fileManager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
    if (fileManager.isValid()) {
        // The call waits for its reply. An error reply ends up at the folder below, just as an
        // invalid interface does.
        const QDBusMessage reply = fileManager.call(
            QStringLiteral("ShowItems"), QStringList{file.toString(QUrl::FullyEncoded)}, QString());
        if (reply.type() != QDBusMessage::ErrorMessage) return true;
    }
    return DesktopLinks::openFolder(QFileInfo(path).absolutePath());
}

void revealSavedFileInFileViewer(const QString& path) {
    // The box is ticked by default: without a file manager, every save would say so again.
    static bool nothingShowsFiles = false;
    // A success leaves the flag false, so the next save tries again; one failure keeps it true.
    if (!nothingShowsFiles) nothingShowsFiles = !revealFileInFileViewer(path);
}

void openFolderInFileViewer(const QString& folder) {
    DesktopLinks::openFolder(folder);
}
