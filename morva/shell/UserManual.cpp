#include "morva/shell/UserManual.h"

#include <QCoreApplication>
#include <QDir>

namespace UserManual {

QString path() {
    // MORVA_MANUAL_FROM_PROGRAM: the manual's place relative to the program's folder, the same in
    // the install and in the build tree.
    return QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(MORVA_MANUAL_FROM_PROGRAM)));
}

} // namespace UserManual
