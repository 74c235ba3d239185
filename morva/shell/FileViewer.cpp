#include "morva/shell/FileViewer.h"

#include "morva/shell/DesktopLinks.h"
#include "platform/ui/FileNameText.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QUrl>

void revealFileInFileViewer(const QString& path) {
    const QUrl file = uip::localFileUrl(path);
    QDBusInterface fileManager(QStringLiteral("org.freedesktop.FileManager1"),
                               QStringLiteral("/org/freedesktop/FileManager1"),
                               QStringLiteral("org.freedesktop.FileManager1"), QDBusConnection::sessionBus());
    if (fileManager.isValid()) {
        const QDBusMessage reply = fileManager.call(
            QStringLiteral("ShowItems"), QStringList{file.toString(QUrl::FullyEncoded)}, QString());
        if (reply.type() != QDBusMessage::ErrorMessage) return;
    }
    openFolderInFileViewer(QFileInfo(path).absolutePath());
}

void openFolderInFileViewer(const QString& folder) {
    DesktopLinks::openFolder(folder);
}
