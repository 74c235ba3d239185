#pragma once
// What the editor window's file commands ask the user through: the save dialog for a destination,
// the open dialog for a file to import, and the modal run of the Save As panel. Each is the
// platform's own unless a test has put in a runner that answers without a person. Main thread.

#include "vesk/foundation/Path.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class ZBExportPanelController;

// The title, the extensions offered (without the dot) and the path the dialog starts at (a folder,
// or a folder and a name); nothing when the user cancels.
using SaveDialogRunner = std::function<std::optional<std::string>(
    const QString& title, const std::vector<vesk::Path>& extensions, const QString& startPath)>;
// The open dialog's title, the extensions it lists (an "All files" choice lists the rest) and the
// folder it starts in; the chosen path's bytes, nothing when the user cancels.
using OpenDialogRunner = std::function<std::optional<std::string>(
    const QString& title, const QStringList& extensions, const QString& startFolder)>;
// Runs the panel until it ends; answers the code it ended with.
using ExportPanelRunner = std::function<int(ZBExportPanelController& panel)>;

std::optional<std::string> runSaveDialog(const QString& title, const std::vector<vesk::Path>& extensions,
                                         const QString& startPath);
// The same, the platform's dialog naming the files in its filter as `kind` rather than by the title.
std::optional<std::string> runSaveDialogOfKind(const QString& title, const QString& kind,
                                               const std::vector<vesk::Path>& extensions,
                                               const QString& startPath);
std::optional<std::string> runOpenDialog(const QString& title, const QStringList& extensions,
                                         const QString& startFolder);
// The panel's own modal run opens over `over`, the window whose command asked for it.
int runExportPanel(ZBExportPanelController& panel, QWidget* over);

// An empty runner puts the platform's dialog back.
void setSaveDialogRunner(SaveDialogRunner runner);
void setOpenDialogRunner(OpenDialogRunner runner);
void setExportPanelRunner(ExportPanelRunner runner);
