// The document half of the application's delegate: new documents in temporary bundles, native
// bundles opened in place, other sound files imported into a new document that stands for them,
// one editor window each, and the colour scheme of every window.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/DialogStartFolder.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/StoredDocumentFormat.h"
#include "morva/panels/ZBNewFileDialogController.h"
#include "morva/panels/ZBSettingsWindowController.h"
#include "morva/shell/Alerts.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/DocumentOpenPanel.h"
#include "morva/shell/FileCommandDialogs.h"
#include "morva/shell/RecentDocuments.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "platform/foundation/File.h"
#include "platform/foundation/FileReadability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Beep.h"
#include "platform/ui/FileNameText.h"
#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/audiofile/AudioFileType.h"
#include "vesk/audiofile/FileDamage.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/StorageRefusal.h"
#include "vesk/foundation/Utils.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// The engine's error, or the given one when the engine left none.
template <class T>
pxo::Error errorOrFallback(const pxo::optional<T>& result, int32_t code, const char* location,
                           const std::string& message) {
    if (result.has_error()) return result.error();
    return pxo::Error(code, location, message);
}

// The file a path names: links resolved where it exists; letter case counts, as it does on disk.
QString canonicalPath(const QString& path) {
    std::error_code ec;
    const auto canonical =
        std::filesystem::weakly_canonical(std::filesystem::absolute(uip::fileNameBytes(path), ec), ec);
    return ec ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : uip::fileNameText(canonical.string());
}

// The headline of a refused open, above what happened and what to do.
std::string cannotOpen(const vesk::Path& path) {
    return "Morva cannot open " + vesk::utils::str::quotedName(path) + ".";
}

// A fresh path for a new document's working copy in the private scratch folder; none, and the user
// told why with `headline` above it, when that folder could not be made.
std::optional<vesk::Path> workingCopyPath(const char* location, const std::string& headline = {}) {
    vesk::Path path = vesk::utils::fs::tempFilePathWithFileExtension("mrv");
    if (!path.empty()) return path;
    alerts::presentError(
        vesk::scratchFolderRefused(pxo::Error(123, location, "no private temporary directory")), headline);
    return std::nullopt;
}

vesk::AudioFormat withBytesPerSample(const vesk::AudioFormat& format, vesk::Int32 bytes) {
    vesk::AudioFormat changed = format;
    changed.bytePerSample = bytes;
    return changed;
}

} // namespace

void AppDelegate::newDocument() {
    newDocumentWithFormat(m_settingsController->defaultAudioFormat());
}

void AppDelegate::newDocumentWithParameters() {
    ZBNewFileDialogController dialog;
    if (dialog.runModal() == kPanelResponseOK) newDocumentWithFormat(dialog.format());
}

void AppDelegate::newDocumentWithFormat(const vesk::AudioFormat& format) {
    if (!isValidDocumentFormat(format)) {
        VESK_WARN("invalid format given!");
        uip::beep();
        return;
    }
    if (auto document = newTemporaryDocumentWithFormat(withBytesPerSample(format, 4), format))
        spawnNewEditorWindowWithDocument(document, {});
}

std::shared_ptr<vesk::WaveDocument>
AppDelegate::newTemporaryDocumentWithFormat(const vesk::AudioFormat& workFormat,
                                            const vesk::AudioFormat& playbackFormat) {
    static constexpr const char* kLocation = "-[AppDelegate newTemporaryDocumentWithFormat:playbackFormat:]";
    const auto path = workingCopyPath(kLocation);
    if (!path) return nullptr;
    auto document = std::make_shared<vesk::WaveDocument>();
    auto created = document->initNewAtPathWithFormat(*path, workFormat, playbackFormat);
    if (created) return document;
    alerts::presentError(errorOrFallback(created, 123, kLocation,
                                         "Unkonwn Error when creating new document: " + path->string()));
    return nullptr;
}

void AppDelegate::openDocument() {
    // Beside the file of the window in front, as the save dialogs start.
    const MorvaProject* front = nullptr;
    for (const auto& controller : m_editorControllers)
        if (!front || (controller->window() && controller->window()->isActiveWindow()))
            front = controller->project().get();
    const auto chosen = runOpenDialog(tr("Import Audio File"), DocumentOpenPanel::importableExtensions(),
                                      dialogStartFolder(front));
    if (!chosen || chosen->empty()) return;
    const QString path = uip::fileNameText(*chosen);
    // A file of another kind, chosen among all files, is refused in words.
    if (isOpenable(path))
        openFileAtPathAndSpawnNewEditorWindow(path);
    else
        openFiles({path});
}

bool AppDelegate::isOpenable(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    return DocumentOpenPanel::importableExtensions().contains(extension) ||
           (extension.isEmpty() && isSoundFileByContent(path));
}

ZBWaveEditorWindowController* AppDelegate::editorControllerForFile(const QString& path) const {
    const QString file = canonicalPath(path);
    for (const auto& controller : m_editorControllers)
        if (canonicalPath(controller->currentlyEditedFile()) == file) return controller.get();
    return nullptr;
}

bool AppDelegate::applicationOpenFile(const QString& path) {
    if (ZBWaveEditorWindowController* open = editorControllerForFile(path)) {
        open->showWindow();
        return true;
    }
    if (!isOpenable(path)) return false;
    openFileAtPathAndSpawnNewEditorWindow(path);
    return true;
}

bool AppDelegate::isSoundFileByContent(const QString& path) {
    const vesk::Path file(uip::fileNameBytes(path));
    // A FIFO or a device would hold the inspection for ever.
    if (!foundation::unreadableFileReason(file.string()).empty()) return false;
    auto inspector = vesk::AudioFileInspector::AudioFileInspectorForFile(file);
    return inspector && inspector->inspectFile(file);
}

void AppDelegate::openFileAtPathAndSpawnNewEditorWindow(const QString& qpath) {
    const vesk::Path path(uip::fileNameBytes(qpath));
    static constexpr const char* kLocation = "-[AppDelegate openFileAtPathAndSpawnNewEditorWindow:]";

    if (vesk::AudioFileTypeByFilename(path) == vesk::AudioFileTypeWaveDocument) {
        // A bundle is edited in place, so it has one window at most: that one answers.
        if (ZBWaveEditorWindowController* open = editorControllerForFile(qpath)) {
            open->showWindow();
            return;
        }
        auto document = std::make_shared<vesk::WaveDocument>();
        auto opened = document->initWithDataAtPath(path, false);
        if (!opened) {
            alerts::presentError(errorOrFallback(opened, 111, kLocation,
                                                 "Unkonwn Error when opening document: " + path.string()),
                                 cannotOpen(path));
            return;
        }
        RecentDocuments::noteNewRecentDocument(qpath);
        spawnNewEditorWindowWithDocument(document, path);
        return;
    }

    // Asked before any library opens it: a FIFO or a device would hold the open for ever. An older
    // document is a bundle folder, whose reader opens only the regular files inside it; anything
    // else under its name is told for what it is.
    const bool olderDocument = vesk::AudioFileTypeByFilename(path) == vesk::AudioFileTypeNorvan2File;
    std::string reason;
    if (!olderDocument) {
        reason = foundation::unreadableFileReason(path.string());
    } else if (!vesk::utils::fs::isDirectory(path)) {
        reason = foundation::unreadableFileReason(path.string());
        if (reason.empty()) reason = "it is not a folder, as an older Morva document is";
    }
    if (!reason.empty()) {
        vesk::utils::os::messageBox("File Import Error", "The file " + vesk::utils::str::quotedName(path) +
                                                             " cannot be read: " + reason + ".");
        return;
    }
    auto inspector = vesk::AudioFileInspector::AudioFileInspectorForFile(path);
    if (!inspector) {
        uip::beep();
        return;
    }
    if (const vesk::status inspected = inspector->inspectFile(path); !inspected) {
        // A refusal the inspector words itself (a chained Ogg file) says what is wrong; any other is
        // told as an import tells it, naming the file and whether it is a damaged sound file.
        alerts::presentError(
            vesk::unreadableFileError(inspected.has_error()
                                          ? inspected.error()
                                          : PXO_ERROR(2, "The file could not be inspected: " + path.string()),
                                      path),
            cannotOpen(path));
        return;
    }
    vesk::AudioFormat format{44100, 2, 4};
    if (auto inspected = inspector->audioFormat()) format = inspected.value();
    const vesk::Int32 bytes = format.bytePerSample == 0 ? 4 : format.bytePerSample;

    const auto bundle = workingCopyPath(kLocation, cannotOpen(path));
    if (!bundle) return;
    auto document = std::make_shared<vesk::WaveDocument>();
    auto created = document->initNewAtPathWithFormat(*bundle, withBytesPerSample(format, 4),
                                                     withBytesPerSample(format, bytes));
    if (!created) {
        alerts::presentError(errorOrFallback(created, 123, kLocation,
                                             "Unkonwn Error when creating new document: " + bundle->string()),
                             cannotOpen(path));
        return;
    }
    RecentDocuments::noteNewRecentDocument(qpath);
    spawnNewEditorWindowWithDocument(document, path);
}

void AppDelegate::spawnNewEditorWindowWithDocument(std::shared_ptr<vesk::WaveDocument> document,
                                                   pxo::optional<vesk::Path> representedPath) {
    auto controller = ZBWaveEditorWindowController::create(std::move(document), std::move(representedPath));
    controller->setDelegate(
        std::static_pointer_cast<ZBWaveEditorWindowControllerDelegate>(shared_from_this()));
    if (!m_editorControllers.empty()) controller->setOpensBelowRightOf(m_editorControllers.back()->window());
    m_editorControllers.push_back(controller);
    controller->showWindow();
}

void AppDelegate::swtichColorScheme(int64_t tag) {
    const std::string scheme = tag == 1 ? "HIOCTANE" : "DEFAULT";
    foundation::UserDefaults::standard().setObjectForKey(scheme, MorvaDefaultsKeys::kColorSchemeName);
    for (const auto& controller : m_editorControllers)
        controller->switchColorScheme(scheme);
}

void AppDelegate::openFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        const vesk::Path file(uip::fileNameBytes(path));
        // A name typed wrong, or of a file gone since: its extension is not the reason.
        if (foundation::entryKind(file.string()) == foundation::EntryKind::Missing) {
            vesk::utils::os::messageBox(cannotOpen(file),
                                        "No file of that name exists. It may have been moved, renamed "
                                        "or deleted, or the name may be misspelt.");
            continue;
        }
        if (applicationOpenFile(path)) continue;
        const std::string extension = vesk::utils::fs::pathExtension(file);
        vesk::utils::os::messageBox(
            cannotOpen(file),
            (extension.empty()
                 ? std::string("Morva knows a file's kind by the extension of its name, such as "
                               ".wav or .flac, and this name has none; nor is what the file holds "
                               "a kind of sound file Morva recognises.")
                 : "Morva does not open files whose names end in \u201C." +
                       vesk::utils::str::excerpt(extension, 20) + "\u201D.") +
                " If it is a sound file of a kind Morva reads, give it the extension of that kind and open "
                "it again.");
    }
}

void AppDelegate::waveEditorControllerCouldNotReadFile(ZBWaveEditorWindowController& controller) {
    if (m_terminationPending || m_editorControllers.size() != 1 ||
        m_editorControllers.front().get() != &controller)
        return;
    newDocument();
}

void AppDelegate::openFilesFromOutside(const QStringList& paths) {
    openFiles(paths);
    if (!paths.isEmpty()) return;
    if (m_editorControllers.empty())
        newDocument();
    else
        m_editorControllers.back()->showWindow();
}
