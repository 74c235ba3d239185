// The end of the program without a question: a session's end (a logout or shutdown) that allows
// none, a termination signal, the toolkit's quit. Every edited document is kept in a Morva document
// for the next start, which names it; unsaved work that a Morva ended without its teardown (killed,
// crashed, its display gone) left in its scratch folder is brought back the same way at the next
// start.
#include "morva/project/MorvaProject.h"
#include "morva/project/TemporaryBundle.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "platform/ui/FileNameText.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

// Name the documents kept at an end, and those brought back after a crash, one a line, until the
// next start has told them.
constexpr const char* kKeptRecord = ".kept-at-session-end";
constexpr const char* kBroughtBackRecord = ".brought-back-after-a-crash";
// How often the end looks whether the windows' commands have finished.
constexpr int kRestPollMs = 20;

// "tone.mrv", else "tone 2.mrv"...: never a name already there.
QString freeBundleName(const QDir& folder, const QString& shownName) {
    QString stem = QFileInfo(shownName).completeBaseName();
    if (stem.isEmpty()) stem = QStringLiteral("Untitled");
    QString name = stem + QStringLiteral(".mrv");
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
        name = QStringLiteral("%1 %2.mrv").arg(stem).arg(n);
    return name;
}

void appendToRecord(const QDir& folder, const char* recordName, const QStringList& names) {
    if (names.isEmpty()) return;
    // Added to what an earlier end kept, if no start has told that yet.
    QFile record(folder.filePath(QString::fromLatin1(recordName)));
    if (!record.open(QIODevice::Append | QIODevice::Text) ||
        record.write((names.join('\n') + '\n').toUtf8()) < 0 || !record.flush())
        VESK_WARN("the record of the kept documents could not be written");
}

// The names a record holds, quoted for a notice; the record goes once read.
QStringList takeRecord(const QDir& folder, const char* recordName) {
    QFile record(folder.filePath(QString::fromLatin1(recordName)));
    if (!record.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList names;
    for (const QString& line : QString::fromUtf8(record.read(1 << 16)).split('\n', Qt::SkipEmptyParts))
        names << QStringLiteral("\u201C%1\u201D")
                     .arg(QString::fromStdString(vesk::utils::str::excerpt(line.toStdString(), 60)));
    record.close();
    // Told once: the documents themselves stay where they are.
    record.remove();
    return names;
}

vesk::Path pathIn(const QDir& folder, const QString& name) {
    return vesk::Path(uip::fileNameBytes(folder.filePath(name)));
}

} // namespace

QString AppDelegate::keptDocumentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/morva/Kept at session end");
}

bool AppDelegate::applicationShouldEndSession(bool mayAsk) {
    if (mayAsk) return closeEveryWindowAsked();
    endKeepingUnsavedDocuments();
    return true;
}

void AppDelegate::endKeepingUnsavedDocuments(std::chrono::milliseconds commandLimit) {
    waitForWindowsToRest(commandLimit);
    keepUnsavedDocuments();
    // What a command still writes keeps its last finished change in its bundle, for the next start.
    for (const auto& controller : m_editorControllers)
        if (controller->hasUnsavedChanges() && controller->isBusyForTheEnd()) {
            if (controller->leaveWorkingCopyForTheNextStart())
                m_workLeftForTheNextStart = true;
            else
                VESK_WARN("the unsaved document %s was still being written at the end and is lost",
                          qPrintable(controller->representedFilename()));
        }
}

void AppDelegate::waitForWindowsToRest(std::chrono::milliseconds limit) {
    // A take ends at the stop, as the Stop button ends it; the document then finishes its revision.
    for (const auto& controller : m_editorControllers)
        if (controller->project()->isRecording()) controller->project()->stop();
    const auto busy = [this] {
        return std::any_of(m_editorControllers.begin(), m_editorControllers.end(),
                           [](const auto& controller) { return controller->isBusyForTheEnd(); });
    };
    if (!busy()) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!busy()) loop.quit();
    });
    poll.start(kRestPollMs);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    // Nothing the user does starts another command meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void AppDelegate::keepUnsavedDocuments() {
    const QDir folder(keptDocumentsFolder());
    QStringList kept;
    for (const auto& controller : m_editorControllers) {
        if (!controller->hasUnsavedChanges() || controller->isBusyForTheEnd()) continue;
        const auto project = controller->project();
        const vesk::Path bundle = project->documentPath();
        // Kept by an earlier end that did not end the program (a logout cancelled later): saved there.
        if (QFileInfo(uip::fileNameText(bundle.string())).absolutePath() == folder.absolutePath()) {
            const auto document = controller->waveDocument();
            if (document && document->initialDocumentRevisionID() != project->activeRevisionID() &&
                project->saveBundle(project->activeRevisionID()))
                kept << QFileInfo(uip::fileNameText(bundle.string())).fileName();
            continue;
        }
        if (!folder.mkpath(QStringLiteral("."))) {
            VESK_WARN("the unsaved documents cannot be kept in %s", qPrintable(folder.path()));
            break;
        }
        const QString name = freeBundleName(folder, controller->representedFilename());
        if (project->moveToBundleNow(pathIn(folder, name)))
            kept << name;
        else
            VESK_WARN("the unsaved document %s could not be kept", qPrintable(name));
    }
    appendToRecord(folder, kKeptRecord, kept);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
        return QObject::eventFilter(watched, event);
    // The toolkit's quit (a session manager's last word after its save request, or the end of the
    // quit protocol) would close the windows with their questions: none is asked, nothing edited
    // is lost, and the program ends.
    endKeepingUnsavedDocuments();
    QCoreApplication::exit(0);
    return true;
}

bool AppDelegate::bringBackUnsavedDocuments(const std::string& scratchFolder) {
    const std::vector<UnsavedBundle> unsaved = unsavedBundlesIn(scratchFolder);
    if (unsaved.empty()) return true;
    const QDir folder(keptDocumentsFolder());
    QStringList broughtBack;
    if (!folder.mkpath(QStringLiteral("."))) VESK_WARN("cannot make %s", qPrintable(folder.path()));
    bool everyOne = true;
    for (const UnsavedBundle& left : unsaved) {
        vesk::WaveDocument document;
        const QString name = freeBundleName(folder, uip::fileNameText(left.shownName));
        if (const auto opened = document.initWithDataAtPath(left.bundle, false); !opened) {
            VESK_WARN("the unsaved document in %s could not be opened: %s", left.bundle.c_str(),
                      opened.error().description.c_str());
            everyOne = false;
        } else if (const auto copied = document.saveToPath(pathIn(folder, name), opened.value()); !copied) {
            VESK_WARN("the unsaved document in %s could not be brought back: %s", left.bundle.c_str(),
                      copied.error().description.c_str());
            everyOne = false;
        } else {
            broughtBack << name;
        }
    }
    appendToRecord(folder, kBroughtBackRecord, broughtBack);
    if (!everyOne)
        vesk::utils::os::messageBox_async(
            QObject::tr("Morva could not bring back unsaved documents.").toStdString(),
            QObject::tr("Morva stopped unexpectedly while documents had changes not saved, and they could "
                        "not be brought back into %1. They stay in %2, and the next start tries again.")
                .arg(folder.path(), uip::fileNameText(scratchFolder))
                .toStdString());
    return everyOne;
}

std::optional<SettingsNotice> AppDelegate::keptDocumentsNotice() {
    const QDir folder(keptDocumentsFolder());
    const QStringList names = takeRecord(folder, kKeptRecord);
    if (names.isEmpty()) return std::nullopt;
    return SettingsNotice{
        QObject::tr("Morva kept the unsaved documents of your last session.").toStdString(),
        QObject::tr("Morva was ended while %1 had changes not saved, with no chance to ask about them. They "
                    "are in %2: open them from there to go on.")
            .arg(names.join(QStringLiteral(", ")), folder.path())
            .toStdString()};
}

std::optional<SettingsNotice> AppDelegate::broughtBackDocumentsNotice() {
    const QDir folder(keptDocumentsFolder());
    const QStringList names = takeRecord(folder, kBroughtBackRecord);
    if (names.isEmpty()) return std::nullopt;
    return SettingsNotice{
        QObject::tr("Morva brought back unsaved documents.").toStdString(),
        QObject::tr("Morva stopped unexpectedly while documents had changes not saved. They are in %1 as "
                    "%2, each as it was after its last finished change: open them from there to go on.")
            .arg(folder.path(), names.join(QStringLiteral(", ")))
            .toStdString()};
}
