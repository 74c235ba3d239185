// An editor window opened as the application opens one, with a stand-in for the application's
// delegate, and the dialogs of its file commands and its error window answered by script.
#pragma once

#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/TemporaryBundle.h"
#include "morva/shell/FileCommandDialogs.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/ZBWaveEditorWindowControllerDelegate.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveDocumentTransport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

// Stands in for the application's delegate: drops the controller when its window closes.
class Delegate : public ZBWaveEditorWindowControllerDelegate {
public:
    std::shared_ptr<ZBWaveEditorWindowController> controller;
    int willClose = 0, didClose = 0, cancelled = 0;

    void waveEditorControllerWillClose(ZBWaveEditorWindowController&) override {
        ++willClose;
        released = std::move(controller);
    }
    void waveEditorControllerDidClose(ZBWaveEditorWindowController&) override { ++didClose; }
    void cancelTermination() override { ++cancelled; }
    // Kept until the close event is done, as the application's delegate does.
    std::shared_ptr<ZBWaveEditorWindowController> released;
};

struct OpenWindow {
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();

    explicit OpenWindow(std::shared_ptr<vesk::WaveDocument> document,
                        pxo::optional<vesk::Path> represented = {}) {
        delegate->controller =
            ZBWaveEditorWindowController::create(std::move(document), std::move(represented));
        delegate->controller->setDelegate(delegate);
        delegate->controller->showWindow();
    }
    ZBWaveEditorWindowController& controller() const { return *delegate->controller; }
    MorvaProject& project() const { return *controller().project(); }
    // Closes the window as its close button does; true when it went.
    bool close() {
        QPointer<NRUIWindow> window = controller().window();
        window->close();
        QCoreApplication::processEvents();
        delegate->released.reset();
        // A temporary bundle goes on a thread of its own: checks see it gone.
        (void)waitForTemporaryBundleRemovals(std::chrono::minutes(1));
        return delegate->controller == nullptr;
    }
    // Makes the document differ from its saved state, in what every kind of file keeps (a marker
    // would be asked about before a sound file is saved without it): a longer title.
    void edit() {
        vesk::WaveDocumentMetadata metadata = project().document()->metadata(project().activeRevisionID());
        metadata.title += "+";
        project().updateMetadata(metadata);
        showsEdited();
    }
    // Drops a marker at the start, an edit for what asks for markers.
    void dropMarker() {
        project().moveCursorToPosition(0);
        project().dropMarker();
        showsEdited();
    }
    // The close button shows the edited mark once the new revision is active.
    void showsEdited() {
        EXPECT_TRUE(processEventsUntil([&] { return controller().window()->isDocumentEdited(); }));
    }
};

// Answers the save and open dialogs with the paths given (nothing once they run out) and runs the
// Save As panel through `exportPanel` (Cancel when unset), writing down every request.
class ScriptedFileDialogs {
public:
    ScriptedFileDialogs() {
        setSaveDialogRunner([this](const QString& title, const std::vector<vesk::Path>& extensions,
                                   const QString& startPath) {
            saveRequests.push_back(title);
            savedExtensions = extensions;
            saveStartPaths.push_back(startPath);
            return next(saveAnswers);
        });
        setOpenDialogRunner([this](const QString& title, const QStringList&, const QString& startFolder) {
            openRequests.push_back(title);
            openStartFolders.push_back(startFolder);
            return next(openAnswers);
        });
        setExportPanelRunner([this](ZBExportPanelController& panel) {
            ++exportPanelRuns;
            return exportPanel ? exportPanel(panel) : 0;
        });
    }
    ~ScriptedFileDialogs() {
        setSaveDialogRunner({});
        setOpenDialogRunner({});
        setExportPanelRunner({});
    }

    std::deque<std::string> saveAnswers, openAnswers;
    std::function<int(ZBExportPanelController&)> exportPanel;
    std::vector<QString> saveRequests, openRequests;
    std::vector<vesk::Path> savedExtensions;
    std::vector<QString> saveStartPaths, openStartFolders;
    int exportPanelRuns = 0;

private:
    static std::optional<std::string> next(std::deque<std::string>& answers) {
        if (answers.empty()) return std::nullopt;
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A saved native bundle at path whose revision to open at holds `frames` frames of the staircase on
// two channels and the markers, and a document opened on it with the transport given (or its own).
std::shared_ptr<vesk::WaveDocument>
staircaseBundle(const std::string& path, int64_t frames, const std::vector<vesk::Marker>& markers = {},
                std::unique_ptr<vesk::WaveDocumentTransport> transport = {});
// Every frame of the revision, one list per channel.
vesk::SampleChunk samplesOf(const vesk::WaveDocument& document, vesk::WaveDocumentRevisionID revision);

// Closes every error window as soon as it shows and writes down its error's description.
class ErrorWindowWatcher {
public:
    ErrorWindowWatcher();
    const std::vector<std::string>& shown() const { return m_shown; }

private:
    QTimer m_timer;
    std::vector<std::string> m_shown;
};

} // namespace shelltest
