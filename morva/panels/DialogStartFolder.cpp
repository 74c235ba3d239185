/*
 * Tries candidate folders in order and tests each but the last for existence.
 */
#include "morva/panels/DialogStartFolder.h"

#include "morva/project/MorvaProject.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString dialogStartFolder(const MorvaProject* project) {
    if (project && project->representedPath) {
        const QFileInfo file(QString::fromStdString(project->representedPath.value().string()));
        // Only the folder has to exist; the document's file itself may be gone.
        if (file.absoluteDir().exists()) return file.absolutePath();
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QDir(music).exists()) return music;
    return QDir::homePath();
}
