// The batch export panel: one sound file per marker of the document, written into a folder, all
// of one type and format with the tags of the form, each titled with its marker's caption and
// numbered as a track. OK (with a folder the user can write to) closes the panel and starts one
// background job that writes the files one after another; a file that fails does not stop the
// others, and the folder is shown in the file viewer at the end when the check box was on.
//
// The editor window's batch export command (enabled while the active revision has a marker) makes
// a panel with batchExportControllerForProject and calls runModal(), which answers 1 (OK) or 0
// (Cancel). The shell fills the services: its folder chooser and the file viewer. The job keeps
// the panel alive until its end has been reported on the main thread, so the caller may drop the
// panel once the run has ended. Main thread only, but for the job.
#pragma once

#include "morva/panels/MetadataForm.h"
#include "morva/panels/NRFileFormatConfigController.h"
#include "morva/panels/PanelController.h"
#include "morva/panels/PanelMessageLine.h"
#include "morva/project/MorvaProject.h"
#include "platform/foundation/UserDefaults.h"
#include "vesk/audiofile/AudioFileType.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NRUICheckbox;
class NRUILabel;
class QComboBox;

// What the panel needs of the application around it.
struct BatchExportPanelServices {
    // The platform's folder chooser (folders only, new ones allowed) with its title; nothing when
    // the user cancels. Empty: a plain folder dialog.
    std::function<std::optional<std::string>(const QString& title)> chooseFolder;
    // Opens the folder in the file viewer, nothing selected.
    std::function<void(const vesk::Path& folder)> openFolderInFileViewer;
    // After the last file, on the main thread, with the number of files that failed.
    std::function<void(size_t failedFiles)> batchDidFinish;
};

class ZBBatchExportPanelController : public PanelController,
                                     public std::enable_shared_from_this<ZBBatchExportPanelController> {
public:
    // The codes the modal run ends with.
    static constexpr int kResponseOK = 1;
    static constexpr int kResponseCancel = 0;
    static inline const QString kWindowTitle = QStringLiteral("Batch Export");
    static inline const QString kFolderPanelTitle = QStringLiteral("Please select output folder");
    static inline const QString kUnwritableFolderMessage =
        QStringLiteral("Choose a folder you can write to.");

    static std::shared_ptr<ZBBatchExportPanelController> batchExportControllerForProject(
        std::shared_ptr<MorvaProject> project, BatchExportPanelServices services = {},
        foundation::UserDefaults& defaults = foundation::UserDefaults::standard());
    ~ZBBatchExportPanelController() override;

    // The types of the type box, row by row: the Save As panel's without the document bundle.
    static const std::vector<vesk::AudioFileType>& batchFileTypes();

    vesk::AudioFileType selectedFileType() const;
    // The sheet of the selected type, made on first use.
    NRFileFormatConfigController& fileFormatConfigController();
    const std::optional<std::string>& outputFolder() const { return m_outputFolder; }

    void selectedFileTypeDidChange();
    // Shows the format sheet on the panel; the label follows when it closes.
    void configureFileFormat();
    void selectOutputFolder();
    void onOKButton();
    void onCancelButton();
    void cancelOperation() override { onCancelButton(); }

    MetadataForm& metadataForm() { return *m_form; }
    const PanelMessageLine& messageLine() const { return *m_messageLine; }
    QComboBox* fileFormatBox = nullptr;
    NRUICheckbox* showOutputFolderInFinderCheckbox = nullptr;
    NRUICheckbox* includeTrackNumbersCheckbox = nullptr;
    NRUILabel* outputFolderLabel = nullptr;
    NRUILabel* audioFormatLabel = nullptr;

protected:
    void loadContent(QWidget& content) override;
    void windowDidLoad() override;

private:
    ZBBatchExportPanelController(std::shared_ptr<MorvaProject> project, BatchExportPanelServices services,
                                 foundation::UserDefaults& defaults);

    vesk::AudioFormat proposedExportFormat() const;
    void restoreUserDefaults();
    void saveUserDefaults();
    void updateAudioFormatLabel();
    void startBatchExport();

    std::shared_ptr<MorvaProject> m_project;
    std::optional<std::string> m_outputFolder;
    std::unique_ptr<NRFileFormatConfigController> m_fileFormatConfigController;
    vesk::WaveDocumentRevisionID m_revision;
    BatchExportPanelServices m_services;
    foundation::UserDefaults& m_defaults;
    std::optional<MetadataForm> m_form;
    std::optional<PanelMessageLine> m_messageLine;
};
