#include "morva/panels/SaveDestinationDialog.h"

#include <QFileDialog>
#include <QStringList>

std::optional<std::string> chooseSaveDestination(const QString& title,
                                                 const std::vector<vesk::Path>& extensions) {
    QStringList patterns;
    for (const vesk::Path& extension : extensions)
        patterns << QStringLiteral("*.") + QString::fromStdString(extension.string());
    const QString path = QFileDialog::getSaveFileName(
        nullptr, title, QString(), title + QStringLiteral(" (") + patterns.join(' ') + ')');
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}
