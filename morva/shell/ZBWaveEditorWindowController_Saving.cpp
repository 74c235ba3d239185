// The editor window's file commands: Save, Save As, the native Save As and Import.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/DialogStartFolder.h"
#include "morva/panels/SaveDestinationDialog.h"
#include "morva/panels/ZBBatchExportPanelController.h"
#include "morva/panels/ZBExportPanelController.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/AlertSheet.h"
#include "morva/shell/DocumentOpenPanel.h"
#include "morva/shell/FileCommandDialogs.h"
#include "morva/shell/FileViewer.h"
#include "morva/shell/RecentDocuments.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/FileNameText.h"
#include "vesk/audiofile/AudioFileType.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

// Import waits this long after its dialog has closed, so the window is drawn again first.
constexpr auto kImportDelay = std::chrono::milliseconds(160);

// Kinds Save cannot write back as they were: QuickTime movies and older bundles have no writer,
// and an MPEG-4 video would come back as sound alone. Save opens Save As for them.
bool canWriteBack(vesk::AudioFileType type) {
    // A file known by its content alone has no kind to be written as: it is saved under a new name.
    return type != vesk::AudioFileTypeMP4 && type != vesk::AudioFileTypeMOV &&
           type != vesk::AudioFileTypeNorvan2File && type != vesk::AudioFileTypeUnknown;
}

} // namespace

void ZBWaveEditorWindowController::respondToFileCommands() {
    respondTo("saveDocument:", [this](QObject*) { saveDocument(); });
    respondTo("saveDocumentAs:", [this](QObject*) { saveDocumentAs(); });
    respondTo("forceSaveAsRIX:", [this](QObject*) { forceSaveAsRIX(); });
    respondTo("importFile:", [this](QObject*) { importFile(); });
    respondTo("batchExport:", [this](QObject*) { batchExport(); });
}

void ZBWaveEditorWindowController::learnRepresentedFileFormat() {
    m_representedFileKind = {};
    noteRepresentedFileOnDisk();
    if (!m_project->representedPath) return;
    const vesk::Path path = m_project->representedPath.value();
    m_representedFileKind = representedFileKind(path);
    if (vesk::AudioFileTypeByFilename(path) == vesk::AudioFileTypeWAV)
        m_project->sourceHoldsFloatSamples = m_representedFileKind.floatSamples;
}

void ZBWaveEditorWindowController::saveDocument() {
    auto document = waveDocument();
    if (!document) {
        VESK_WARN("%s: Has no document!", __func__);
        return;
    }
    if (!m_project->representedPath ||
        !canWriteBack(vesk::AudioFileTypeByFilename(m_project->representedPath.value()))) {
        saveDocumentAs();
        return;
    }
    if (document->bundleIsGone()) {
        offerSaveAsForGoneBundle(document->path());
        return;
    }
    const vesk::Path represented = m_project->representedPath.value();
    const auto revision = m_project->activeRevisionID();
    const bool native = vesk::AudioFileTypeByFilename(represented) == vesk::AudioFileTypeWaveDocument;
    // What holds the active revision already is not written again: a Save with nothing changed
    // leaves the file as it is, and a lossy one is not encoded once more.
    const bool bundleHoldsRevision =
        !document->changedSinceSave() && document->initialDocumentRevisionID() == revision;
    // The disk is trusted over memory: a file removed or replaced since holds nothing of the window.
    const FileOnDiskChange change = native ? FileOnDiskChange::None : checkRepresentedFileOnDisk();
    const bool fileHoldsRevision =
        native || (m_revisionInRepresentedFile == revision && change == FileOnDiskChange::None);
    if (bundleHoldsRevision && fileHoldsRevision) return;
    ExportRequest request;
    if (!fileHoldsRevision) {
        if (change == FileOnDiskChange::Replaced && !userAcceptsWritingOverTheChangedFile(represented))
            return;
        request = saveInPlaceRequest(*document, revision, represented, m_representedFileKind);
        if (!userAcceptsLeavingOutTheMarkers(request, revision)) return;
        if (!userAcceptsEmptyingTheFile(represented, revision)) return;
        if (!userAcceptsWhatTheFileCannotKeep(request)) return;
    }
    if (!bundleHoldsRevision && m_project->saveBundle(revision))
        RecentDocuments::noteNewRecentDocument(uip::fileNameText(represented.string()));
    updateWindowTitle();
    if (fileHoldsRevision) return;
    // The export reports its progress and any failure through the project; only a finished export
    // of this revision lets the window count the file as holding it.
    m_project->exportRevision(revision, request, RepresentedKind::SoundFile,
                              [self = QPointer(this), revision, represented](bool exported) {
                                  if (exported && self && self->m_project->representedPath &&
                                      self->m_project->representedPath.value().string() ==
                                          represented.string()) {
                                      // What the file held beyond Morva's reach is gone with the save.
                                      self->m_representedFileKind.chunksNotKept = {};
                                      self->noteRepresentedFileOnDisk();
                                      self->noteRepresentedFileHoldsRevision(revision);
                                  }
                              });
}

bool ZBWaveEditorWindowController::userAcceptsEmptyingTheFile(const vesk::Path& file,
                                                              vesk::WaveDocumentRevisionID revision) {
    auto document = waveDocument();
    const bool fileHeldSound =
        m_revisionInRepresentedFile && document->lengthInFrames(*m_revisionInRepresentedFile) > 0;
    if (!fileHeldSound || document->lengthInFrames(revision) > 0) return true;
    const int answer = runAlertSheet(
        *m_window,
        {QObject::tr("Save %1 with no sound in it?")
             .arg(QString::fromStdString(vesk::utils::str::quotedName(file))),
         QObject::tr("The document is empty, and the file holds sound. Saving writes the empty document "
                     "over it; Undo brings the sound back into the document first."),
         {QObject::tr("Save"), QObject::tr("Cancel")},
         // Return keeps the sound.
         1});
    return answer == AlertFirstButtonReturn;
}

bool ZBWaveEditorWindowController::userAcceptsWritingOverTheChangedFile(const vesk::Path& file) {
    const int answer = runAlertSheet(
        *m_window,
        {QObject::tr("%1 changed outside Morva.")
             .arg(QString::fromStdString(vesk::utils::str::quotedName(file))),
         QObject::tr("Another program replaced or changed the file since Morva last opened or saved it. "
                     "Saving writes the document over it, and what the file holds now is lost. Save As\u2026 "
                     "leaves the file as it is and saves under another name."),
         {QObject::tr("Save"), QObject::tr("Cancel"), QObject::tr("Save As\u2026")},
         // Return keeps what the other program wrote.
         1});
    if (answer == AlertThirdButtonReturn) saveDocumentAs();
    return answer == AlertFirstButtonReturn;
}

namespace {

// The same markers as far as the user is concerned: edits move markers, but only an added,
// removed or renamed marker (or a point made a region) is news to ask about.
bool sameMarkersToTheUser(const std::vector<vesk::Marker>& a, const std::vector<vesk::Marker>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const vesk::Marker& x, const vesk::Marker& y) {
                          return x.ID == y.ID && x.caption == y.caption && (x.length > 0) == (y.length > 0);
                      });
}

} // namespace

bool ZBWaveEditorWindowController::userAcceptsLeavingOutTheMarkers(const ExportRequest& request,
                                                                   vesk::WaveDocumentRevisionID revision,
                                                                   bool fromSaveAs) {
    // Sorted by their ids, which edits never change.
    std::vector<vesk::Marker> markers = waveDocument()->markers(revision);
    std::sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
    // No sound file Morva writes keeps markers.
    if (markers.empty() || (m_markersLeftOutOfFile && sameMarkersToTheUser(*m_markersLeftOutOfFile, markers)))
        return true;
    const QString document =
        QObject::tr("Save as %1 Document\u2026").arg(QApplication::applicationDisplayName());
    const int answer = runAlertSheet(
        *m_window,
        {QObject::tr("%1 cannot keep your markers.")
             .arg(QString::fromStdString(vesk::utils::str::quotedName(request.destination))),
         QObject::tr("The document has %1. Saved as %2, the file keeps the sound without them. %3 keeps "
                     "them with the sound.")
             .arg(QString::fromStdString(markersSaveDrops(markers)),
                  QString::fromStdString(vesk::AudioFileTypeName(request.type)), document),
         {QObject::tr("Save"), QObject::tr("Cancel"), document}});
    if (answer == AlertThirdButtonReturn && fromSaveAs)
        // The Save As panel is still ending: the bundle's dialog follows once it has gone.
        dispatch::mainQueue()->async([self = QPointer(this)] {
            if (self) self->forceSaveAsRIX();
        });
    else if (answer == AlertThirdButtonReturn)
        forceSaveAsRIX();
    if (answer != AlertFirstButtonReturn) return false;
    m_markersLeftOutOfFile = std::move(markers);
    return true;
}

void ZBWaveEditorWindowController::noteRepresentedFileOnDisk() {
    m_representedFileOnDisk.reset();
    m_representedFileChange = FileOnDiskChange::None;
    if (representsForeignFile()) m_representedFileOnDisk = fileOnDisk(m_project->representedPath.value());
}

FileOnDiskChange ZBWaveEditorWindowController::checkRepresentedFileOnDisk() {
    if (representsForeignFile())
        noteRepresentedFileChange(changeOnDisk(m_representedFileOnDisk, m_project->representedPath.value()));
    return m_representedFileChange;
}

void ZBWaveEditorWindowController::checkRepresentedFileOnDiskMeanwhile() {
    if (!representsForeignFile() || !m_representedFileOnDisk) return;
    const vesk::Path path = m_project->representedPath.value();
    // A file on a slow or hung mount keeps a worker waiting, never the window.
    dispatch::globalQueue()->async([self = QPointer(this), path, known = m_representedFileOnDisk] {
        const FileOnDiskChange change = changeOnDisk(known, path);
        dispatch::mainQueue()->async([self, path, known, change] {
            // A save or Save As meanwhile made the look out of date.
            if (!self || !self->representsForeignFile() || self->m_representedFileOnDisk != known ||
                self->m_project->representedPath.value().string() != path.string())
                return;
            self->noteRepresentedFileChange(change);
        });
    });
}

void ZBWaveEditorWindowController::noteRepresentedFileChange(FileOnDiskChange change) {
    if (change == m_representedFileChange) return;
    m_representedFileChange = change;
    // What the file held beyond Morva's reach went with it.
    if (change != FileOnDiskChange::None) m_representedFileKind.chunksNotKept = {};
    updateWindowTitle();
}

bool ZBWaveEditorWindowController::userAcceptsWhatTheFileCannotKeep(const ExportRequest& request,
                                                                    bool fromSaveAs) {
    // Measured against the document, not the request: a Save As over the file may carry another
    // rate or width from the format sheet.
    const std::string lost = whatTheFileCannotKeep(
        request, waveDocument()->proposedExportFormat(m_project->activeRevisionID()), m_representedFileKind);
    const std::string dropped = whatSaveDrops(m_representedFileKind);
    if (lost.empty() && dropped.empty()) return true;
    const QString name = QString::fromStdString(vesk::utils::str::quotedName(request.destination));
    QStringList told;
    // The kinds' list names Ogg files after Vorbis alone.
    const QString kind =
        request.flags.opus
            ? QObject::tr("Ogg Opus (.%1)")
                  .arg(QString::fromStdString(vesk::utils::fs::pathExtension(request.destination)))
            : QString::fromStdString(vesk::AudioFileTypeName(request.type));
    if (!lost.empty())
        told << QObject::tr("Saved as %1, it keeps %2.").arg(kind, QString::fromStdString(lost));
    if (!dropped.empty()) told << QString::fromStdString(dropped);
    QStringList buttons{QObject::tr("Save"), QObject::tr("Cancel")};
    if (!fromSaveAs) {
        told << (lost.empty()
                     ? QObject::tr("Save As\u2026 leaves this file as it is and saves under another name.")
                     : QObject::tr("Save As\u2026 keeps everything in another type."));
        buttons << QObject::tr("Save As\u2026");
    }
    const int answer = runAlertSheet(
        *m_window, {lost.empty() ? QObject::tr("%1 holds more than Morva keeps.").arg(name)
                                 : QObject::tr("%1 cannot keep all the document holds.").arg(name),
                    told.join(' '), buttons});
    if (answer == AlertThirdButtonReturn) saveDocumentAs();
    return answer == AlertFirstButtonReturn;
}

void ZBWaveEditorWindowController::offerSaveAsForGoneBundle(const vesk::Path& bundle) {
    const std::string folder =
        uip::fileNameBytes(QFileInfo(uip::fileNameText(bundle.string())).absolutePath());
    const int answer = runAlertSheet(
        *m_window, {QObject::tr("The document\u2019s folder is gone."),
                    QObject::tr("%1 is no longer in %2: it was moved or deleted while the document was open. "
                                "Save As\u2026 saves the document in a new place.")
                        .arg(QString::fromStdString(vesk::utils::str::quotedName(bundle)),
                             QString::fromStdString(vesk::utils::str::excerpt(folder))),
                    {QObject::tr("Save As\u2026"), QObject::tr("Cancel")}});
    if (answer == AlertFirstButtonReturn) saveDocumentAs();
}

void ZBWaveEditorWindowController::saveDocumentAs() {
    if (m_exportPanelController || !hasDocument()) return;
    ExportPanelServices services;
    services.chooseDestination = runSaveDialog;
    services.noteRecentDocument = [](const vesk::Path& path) {
        RecentDocuments::noteNewRecentDocument(uip::fileNameText(path.string()));
    };
    services.revealInFileViewer = [](const vesk::Path& path) {
        revealSavedFileInFileViewer(uip::fileNameText(path.string()));
    };
    services.acceptsReplacingRepresentedFile = [self = QPointer(this)](const ExportRequest& request) {
        return self && self->userAcceptsWhatTheFileCannotKeep(request, true);
    };
    services.acceptsLeavingOutMarkers =
        [self = QPointer(this), revision = m_project->activeRevisionID()](const ExportRequest& request) {
            return self && self->userAcceptsLeavingOutTheMarkers(request, revision, true);
        };
    services.jobDidFinish = [self = QPointer(this),
                             revision = m_project->activeRevisionID()](bool succeeded) {
        if (self) self->exportPanelJobDidFinish(succeeded, revision);
    };
    m_exportPanelController =
        ZBExportPanelController::exportControllerForProject(m_project, std::move(services));
    runExportPanel(*m_exportPanelController, window());
    m_exportPanelController.reset();
}

void ZBWaveEditorWindowController::batchExport() {
    if (m_batchExportPanelController || !hasDocument()) return;
    BatchExportPanelServices services;
    services.openFolderInFileViewer = [](const vesk::Path& folder) {
        openFolderInFileViewer(uip::fileNameText(folder.string()));
    };
    m_batchExportPanelController =
        ZBBatchExportPanelController::batchExportControllerForProject(m_project, std::move(services));
    m_batchExportPanelController->runModal(window());
    // A started batch holds the panel itself until its last file.
    m_batchExportPanelController.reset();
}

void ZBWaveEditorWindowController::exportPanelJobDidFinish(bool succeeded,
                                                           vesk::WaveDocumentRevisionID revision) {
    if (succeeded) {
        learnRepresentedFileFormat();
        // The file just written holds the revision the panel exported.
        m_revisionInRepresentedFile = revision;
    }
    updateWindowTitle();
}

void ZBWaveEditorWindowController::forceSaveAsRIX() {
    if (!hasDocument()) return;
    const auto extensions = vesk::AudioFileTypeExtensions(vesk::AudioFileTypeWaveDocument);
    const QString kind = QObject::tr("%1 Document").arg(QApplication::applicationDisplayName());
    auto destination = runSaveDialogOfKind(QObject::tr("Save as %1").arg(kind), kind, extensions,
                                           saveDialogStartPath(m_project->representedPath));
    if (!destination || destination->empty()) return;
    destination = withChosenExtension(*destination, extensions);
    // The document posts a failed save itself.
    m_project->moveToBundle(vesk::Path(*destination), [self = QPointer(this),
                                                       destination = vesk::Path(*destination)](bool moved) {
        if (!moved) return;
        RecentDocuments::noteNewRecentDocument(uip::fileNameText(destination.string()));
        if (!self) return;
        self->m_project->representedPath = destination;
        self->noteRepresentedFileOnDisk();
        self->updateWindowTitle();
    });
}

void ZBWaveEditorWindowController::importFile() {
    if (!hasDocument()) {
        VESK_WARN("%s: Has no document!", __func__);
        return;
    }
    const auto path =
        runOpenDialog(QObject::tr("Import Audio File"), DocumentOpenPanel::importableExtensions(),
                      dialogStartFolder(m_project.get()));
    if (!path || path->empty()) return;
    dispatch::mainQueue()->after(kImportDelay, [self = QPointer(this), path = vesk::Path(*path)] {
        if (self) self->m_project->importFile(path, false);
    });
}
