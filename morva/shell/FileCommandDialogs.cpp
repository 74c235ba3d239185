/*
 * Sends each question to its runner when one is set and to the real dialog or panel otherwise. The
 * runners sit in three function-local statics, which the set functions assign and the run
 * functions test at every call, so a runner stays in force until another or an empty one takes its
 * place.
 */
#include "morva/shell/FileCommandDialogs.h"

#include "morva/panels/SaveDestinationDialog.h"
#include "morva/panels/ZBExportPanelController.h"
#include "morva/shell/DocumentOpenPanel.h"
#include "platform/ui/FileNameText.h"

namespace {

// Handed out by reference so that setter and caller share one object, which starts empty.
SaveDialogRunner& saveDialogRunner() {
    static SaveDialogRunner runner;
    return runner;
}

OpenDialogRunner& openDialogRunner() {
    static OpenDialogRunner runner;
    return runner;
}

ExportPanelRunner& exportPanelRunner() {
    static ExportPanelRunner runner;
    return runner;
}

// A cancelled panel and an accepted one without a path both come back as nothing.
std::optional<std::string> chooseFileToOpen(const QString& title, const QStringList& extensions,
                                            const QString& startFolder) {
    DocumentOpenPanel panel(title, extensions);
    panel.setDirectory(startFolder);
    if (panel.exec() != QDialog::Accepted || panel.chosenPath().isEmpty()) return std::nullopt;
    return uip::fileNameBytes(panel.chosenPath());
}

} // namespace

std::optional<std::string> runSaveDialog(const QString& title, const std::vector<vesk::Path>& extensions,
                                         const QString& startPath) {
    return runSaveDialogOfKind(title, title, extensions, startPath);
}

// A runner is not told the kind; it gets the title, the extensions and the start path.
std::optional<std::string> runSaveDialogOfKind(const QString& title, const QString& kind,
                                               const std::vector<vesk::Path>& extensions,
                                               const QString& startPath) {
    return saveDialogRunner() ? saveDialogRunner()(title, extensions, startPath)
                              : chooseSaveDestinationOfKind(title, kind, extensions, startPath);
}

std::optional<std::string> runOpenDialog(const QString& title, const QStringList& extensions,
                                         const QString& startFolder) {
    return openDialogRunner() ? openDialogRunner()(title, extensions, startFolder)
                              : chooseFileToOpen(title, extensions, startFolder);
}

// The runner gets no `over`, and either way the end code passes through unchanged.
int runExportPanel(ZBExportPanelController& panel, QWidget* over) {
    return exportPanelRunner() ? exportPanelRunner()(panel) : panel.runModal(over);
}

void setSaveDialogRunner(SaveDialogRunner runner) {
    saveDialogRunner() = std::move(runner);
}

void setOpenDialogRunner(OpenDialogRunner runner) {
    openDialogRunner() = std::move(runner);
}

void setExportPanelRunner(ExportPanelRunner runner) {
    exportPanelRunner() = std::move(runner);
}
