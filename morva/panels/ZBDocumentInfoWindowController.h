// The floating info window of one editor window: where the document lives (its bundle and the file
// the window stands for), four formats of the document (the represented file's, the working one,
// the playback one and the one an export would use) and the tag form of the active revision.
// Apply stores the form through the project as one undoable "Update Metadata" edit. While open it
// follows the project: a revision switch refills the formats and the form (unapplied text goes),
// a move to another bundle refreshes the paths, and recording locks Apply and Cancel.
//
// The editor window's Show Info command makes it (std::make_shared) when none is open, sets itself
// as delegate, keeps it among its sub-controllers and shows it floating above the window; it
// configures it on the show report and lets it go on the close report. Main thread only.
#pragma once

#include "morva/panels/MetadataForm.h"
#include "morva/panels/PanelController.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/WaveEditorSubcontroller.h"

#include <functional>
#include <memory>
#include <optional>

class NRUIButton;
class NRUIIconButtonEx;
class NRUITextField;
class ZBDocumentInfoWindowController;

// The editor window controller; held weakly by the window. Every method is required.
class ZBDocumentInfoControllerDelegate {
public:
    virtual ~ZBDocumentInfoControllerDelegate() = default;
    virtual void documentInfoControllerDidShowWindow(ZBDocumentInfoWindowController* controller) = 0;
    virtual void documentInfoControllerDidCloseWindow(ZBDocumentInfoWindowController* controller) = 0;
    virtual void documentInfoControllerDidApply(ZBDocumentInfoWindowController* controller) = 0;
    virtual void documentInfoControllerDidCancel(ZBDocumentInfoWindowController* controller) = 0;
};

// What the window needs of the application around it.
struct DocumentInfoServices {
    // Selects the path in the file viewer. Empty: nothing is shown.
    std::function<void(const vesk::Path& path)> revealInFileViewer;
    // Sounds a refusal. Empty: the platform's beep.
    std::function<void()> beep;
};

class ZBDocumentInfoWindowController : public PanelController, public WaveEditorSubcontroller {
public:
    static inline const QString kWindowTitle = QStringLiteral("Info");

    // Keeps the project and listens to it until the window controller goes.
    explicit ZBDocumentInfoWindowController(std::shared_ptr<MorvaProject> project,
                                            DocumentInfoServices services = {});
    ~ZBDocumentInfoWindowController() override;

    void setDelegate(std::weak_ptr<ZBDocumentInfoControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // The format rows' texts, as each row shows them.
    static QString sampleRateText(const vesk::AudioFormat& format);
    static QString channelLayoutText(const vesk::AudioFormat& format);
    static QString bitDepthText(const vesk::AudioFormat& format);

    void apply();
    void cancelOperation() override;
    void revealSourceFile();
    void revealWorkspaceFile();

    // WaveEditorSubcontroller
    void configureWithNewDocument() override;
    void destroyEverything() override {}
    void lockUserInterface() override;
    void unlockUserInterface() override;
    void switchColorScheme(const std::string&) override {}

    MetadataForm& metadataForm() { return *m_form; }
    NRUIButton* applyButton = nullptr;
    NRUIButton* cancelButton = nullptr;
    NRUITextField* workspaceFileField = nullptr;
    NRUITextField* sourceFileField = nullptr;
    NRUIIconButtonEx* revealSourceFileButton = nullptr;
    NRUIIconButtonEx* revealWorkspaceFileButton = nullptr;
    NRUITextField* originalSampleRate = nullptr;
    NRUITextField* originalChannelLayout = nullptr;
    NRUITextField* originalBitDepth = nullptr;
    NRUITextField* currentSampleRate = nullptr;
    NRUITextField* currentChannelLayout = nullptr;
    NRUITextField* currentBitDepth = nullptr;
    NRUITextField* playbackSampleRate = nullptr;
    NRUITextField* playbackChannelLayout = nullptr;
    NRUITextField* playbackBitDepth = nullptr;
    NRUITextField* exportSampleRate = nullptr;
    NRUITextField* exportChannelLayout = nullptr;
    NRUITextField* exportBitDepth = nullptr;

protected:
    void loadContent(QWidget& content) override;
    void windowDidShow() override;
    void windowWillClose() override;

private:
    class ProjectListener;

    void fillFileBox();
    void fillAudioFormatBox();
    void fillFormWithMetadata();
    // The represented file's format as its inspector reads it; the working format when the window
    // stands for no file or the file cannot be read.
    vesk::AudioFormat representedFileFormat() const;
    // The bundle and the source file as the window shows them: nothing stands for a path the user
    // does not know (a bundle in the private scratch folder), shown by the document's name instead.
    std::optional<vesk::Path> shownBundle() const;
    std::optional<vesk::Path> shownSource() const;
    // Beeps for nothing or a path that is gone.
    void revealFile(const std::optional<vesk::Path>& path);
    void beep();

    std::shared_ptr<MorvaProject> m_project;
    DocumentInfoServices m_services;
    std::weak_ptr<ZBDocumentInfoControllerDelegate> m_delegate;
    std::shared_ptr<ProjectListener> m_listener;
    std::optional<MetadataForm> m_form;
};
