// The end of the desktop's session (a logout or shutdown): unsaved work is asked about as Quit asks,
// or, where the session manager allows no question, kept for the next start, which names it.
#include "morva/project/MorvaProject.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "platform/ui/FileNameText.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Names the documents kept at a session's end, one a line, until the next start has told them.
constexpr const char* kKeptRecord = ".kept-at-session-end";

// "tone.mrv", else "tone 2.mrv"...: never a name already there.
QString freeBundleName(const QDir& folder, const QString& stem) {
    QString name = stem + QStringLiteral(".mrv");
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = QStringLiteral("%1 %2.mrv").arg(stem).arg(n);
    return name;
}

} // namespace

QString AppDelegate::keptDocumentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/morva/Kept at session end");
}

bool AppDelegate::applicationShouldEndSession(bool mayAsk) {
    if (mayAsk) return closeEveryWindowAsked();
    keepUnsavedDocuments();
    return true;
}

void AppDelegate::keepUnsavedDocuments() {
    const QDir folder(keptDocumentsFolder());
    QStringList kept;
    for (const auto& controller : m_editorControllers) {
        if (!controller->hasUnsavedChanges()) continue;
        if (!folder.mkpath(QStringLiteral("."))) {
            VESK_WARN("the unsaved documents cannot be kept in %s", qPrintable(folder.path()));
            break;
        }
        const QString stem = QFileInfo(controller->representedFilename()).completeBaseName();
        const QString name = freeBundleName(folder, stem.isEmpty() ? QStringLiteral("Untitled") : stem);
        // A document whose command still writes it is left to that command.
        if (controller->project()->moveToBundleNow(vesk::Path(uip::fileNameBytes(folder.filePath(name)))))
            kept << name;
        else
            VESK_WARN("the unsaved document %s could not be kept", qPrintable(name));
    }
    if (kept.isEmpty()) return;
    // Added to what an earlier session's end kept, if no start has told that yet.
    QFile record(folder.filePath(QString::fromLatin1(kKeptRecord)));
    if (!record.open(QIODevice::Append | QIODevice::Text) ||
        record.write((kept.join('\n') + '\n').toUtf8()) < 0 || !record.flush())
        VESK_WARN("the record of the kept documents could not be written");
}

std::optional<SettingsNotice> AppDelegate::keptDocumentsNotice() {
    const QDir folder(keptDocumentsFolder());
    QFile record(folder.filePath(QString::fromLatin1(kKeptRecord)));
    if (!record.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QStringList names;
    for (const QString& line : QString::fromUtf8(record.read(1 << 16)).split('\n', Qt::SkipEmptyParts))
        names << QStringLiteral("\u201C%1\u201D")
                     .arg(QString::fromStdString(vesk::utils::str::excerpt(line.toStdString(), 60)));
    record.close();
    // Told once: the documents themselves stay where they are.
    record.remove();
    if (names.isEmpty()) return std::nullopt;
    return SettingsNotice{
        QObject::tr("Morva kept the unsaved documents of your last session.").toStdString(),
        QObject::tr("The session ended while %1 had changes not saved, and it allowed no question. They are "
                    "in %2: open them from there to go on.")
            .arg(names.join(QStringLiteral(", ")), folder.path())
            .toStdString()};
}
