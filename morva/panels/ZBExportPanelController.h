// The Save As panel: one list of target types (the native bundle among them), the metadata form,
// a one-line summary of the output format with the button that opens the format sheet, and the
// "show in file viewer" and "write metadata" check boxes. OK asks for a destination and starts one
// background job: the native type stores the tags and saves the bundle under the new name; every
// other type exports the revision and only then settles the bundle. A job that succeeds makes the
// window's project represent the written file.
//
// The editor window's Save As command makes a panel with exportControllerForProject and calls
// runModal(), which answers 1 (OK with a destination) or 0 (Cancel). The shell fills the services:
// its save dialog, the recent-documents list and the file viewer. The job keeps the panel alive
// until its completion has run on the main thread, so the caller may drop the panel once the run
// has ended. Main thread only, but for the job.
#pragma once

#include "morva/panels/MetadataForm.h"
#include "morva/panels/NRFileFormatConfigController.h"
#include "morva/panels/PanelController.h"
#include "morva/project/MorvaProject.h"
#include "platform/foundation/UserDefaults.h"
#include "vesk/audiofile/AudioFileType.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NRUIButton;
class NRUICheckbox;
class NRUILabel;
class QComboBox;

// What the panel needs of the application around it.
struct ExportPanelServices {
    // The platform's save dialog, with a title, the allowed extensions (no dot) and the path it
    // starts at; nothing when the user cancels. Empty: a plain file dialog. Whatever it answers
    // ends in the selected type's extension before it is used.
    std::function<std::optional<std::string>(const QString& title, const std::vector<vesk::Path>& extensions,
                                             const QString& startPath)>
        chooseDestination;
    // After a successful job: the written file joins the recent documents, and is shown in the
    // file viewer when the check box was on.
    std::function<void(const vesk::Path& path)> noteRecentDocument;
    std::function<void(const vesk::Path& path)> revealInFileViewer;
    // After every job, on the main thread once the represented file has been set (or not).
    std::function<void(bool succeeded)> jobDidFinish;
    // Before a job that writes over the file the window stands for: whether the user accepts what
    // that file holds and the new one drops. Empty: accepted.
    std::function<bool(const ExportRequest& request)> acceptsReplacingRepresentedFile;
    // Before a job that writes a sound file, which keeps none of the document's markers: whether
    // the user accepts leaving them out. Empty: accepted.
    std::function<bool(const ExportRequest& request)> acceptsLeavingOutMarkers;
};

class ZBExportPanelController : public PanelController,
                                public std::enable_shared_from_this<ZBExportPanelController> {
public:
    // The codes the modal run ends with.
    static constexpr int kResponseOK = 1;
    static constexpr int kResponseCancel = 0;
    static inline const QString kWindowTitle = QStringLiteral("Save As...");
    static inline const QString kSavePanelTitle = QStringLiteral("Export Audio File");

    static std::shared_ptr<ZBExportPanelController>
    exportControllerForProject(std::shared_ptr<MorvaProject> project, ExportPanelServices services = {},
                               foundation::UserDefaults& defaults = foundation::UserDefaults::standard());
    ~ZBExportPanelController() override;

    // The types of the type box, row by row.
    static const std::vector<vesk::AudioFileType>& exportFileTypes();

    vesk::AudioFileType selectedFileType() const;
    // The sheet of the selected type, made on first use.
    NRFileFormatConfigController& fileFormatConfigController();
    const std::string& destinationPath() const { return m_destinationPath; }

    void selectedFileTypeDidChange();
    // Shows the format sheet on the panel; the label follows when it closes.
    void configureFileFormat();
    void onOKButton();
    void onCancelButton();
    void cancelOperation() override { onCancelButton(); }

    MetadataForm& metadataForm() { return *m_form; }
    QComboBox* fileFormatBox = nullptr;
    NRUIButton* configureFileFormatButton = nullptr;
    NRUICheckbox* showFileInFinderCheckbox = nullptr;
    NRUICheckbox* exportMetadataCheckbox = nullptr;
    NRUILabel* audioFormatLabel = nullptr;

protected:
    void loadContent(QWidget& content) override;
    void windowDidLoad() override;

private:
    ZBExportPanelController(std::shared_ptr<MorvaProject> project, ExportPanelServices services,
                            foundation::UserDefaults& defaults);

    vesk::WaveDocumentMetadata revisionMetadata() const;
    vesk::AudioFormat proposedExportFormat() const;
    void restoreUserDefaults();
    void saveUserDefaults();
    void updateAudioFormatLabel();
    std::optional<std::string> askForOutputFile();
    void startExportToFile(const std::string& path);
    // On the main thread after a job: the window follows the written file when the job succeeded.
    void jobDidEnd(bool succeeded, const vesk::Path& path, bool show);

    std::shared_ptr<MorvaProject> m_project;
    vesk::WaveDocumentRevisionID m_revisionToExport;
    ExportPanelServices m_services;
    foundation::UserDefaults& m_defaults;
    std::unique_ptr<NRFileFormatConfigController> m_fileFormatConfigController;
    std::optional<MetadataForm> m_form;
    std::string m_destinationPath;
};
