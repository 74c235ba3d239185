#pragma once
// Runs the one editor window of an open document: makes the document's MorvaProject, places the
// sub-controllers into the window's anchors and into the responder chain, fans the window-wide
// messages out to them, keeps the title and the edited mark, asks before unsaved work is closed,
// and when it goes releases the project and deletes the document's temporary bundle.
// Made with create(); the application delegate's list holds the only strong reference, which it
// drops when the window closes. The controller owns its window. Main thread only.

#include "morva/panels/ZBDocumentInfoWindowController.h"
#include "morva/project/ExportPanelJobs.h"
#include "morva/project/FileOnDisk.h"
#include "morva/project/MorvaProjectEventListener.h"
#include "morva/shell/ZBMarkerController.h"
#include "morva/shell/ZBProgressController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Responder.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/optional.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class MorvaProject;
class NRUIButton;
class NRUIView;
class NRUIWindow;
class ZBDeviceSelectorController;
class ZBLCDController;
class ZBPlacedSubcontroller;
class ZBToolbarController;
class ZBTransportController;
class ZBVUMeterController;
class ZBWaveEditorContentView;
class ZBWaveEditorViewController;
class ZBWaveEditorWindowControllerDelegate;
class ZBWaveEditorWindowTitleBarView;
class QWindow;
class WaveEditorSubcontroller;
class ZBEditController;
class ZBEffectsController;
class ZBBatchExportPanelController;
class ZBExportPanelController;
class ZBHistoryController;
namespace vesk {
class WaveDocument;
}

class ZBWaveEditorWindowController : public QObject,
                                     public uip::Responder,
                                     public MorvaProjectEventListener,
                                     public ZBProgressControllerDelegate,
                                     public ZBMarkerControllerDelegate,
                                     public ZBDocumentInfoControllerDelegate,
                                     public std::enable_shared_from_this<ZBWaveEditorWindowController> {
public:
    // The images a new editor window shows, in the order it asks for them: drawn in advance,
    // they are ready when the first window is built.
    static QStringList imageNames();
    // The font families a new editor window asks after: looked up in advance, the answers are
    // ready when the first window is built.
    static QStringList fontFamilies();
    // Binds a new project to the document and listens to it; the window is made by showWindow.
    static std::shared_ptr<ZBWaveEditorWindowController> create(std::shared_ptr<vesk::WaveDocument> document,
                                                                pxo::optional<vesk::Path> representedPath);
    ~ZBWaveEditorWindowController() override;

    void setDelegate(std::weak_ptr<ZBWaveEditorWindowControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // Makes the window on the first call (placing the sub-controllers, switching to the first
    // revision, starting the import of a foreign file), then shows it and brings it forward.
    void showWindow();
    // Where the window opens when made: one cascade step below and right of `previous` (the
    // last editor window opened), centred on the screen without one.
    void setOpensBelowRightOf(QWidget* previous) { m_opensBelowRightOf = previous; }
    NRUIWindow* window() const;
    ZBWaveEditorWindowTitleBarView* titleBarView() const;
    ZBWaveEditorContentView* containerView() const;
    NRUIButton* feedbackButton() const;
    ZBProgressController* progressController() const { return m_progressController.get(); }
    ZBLCDController* lcdController() const { return m_lcdController.get(); }
    ZBDeviceSelectorController* deviceController() const { return m_deviceController.get(); }
    ZBTransportController* transportController() const { return m_transportController.get(); }
    ZBVUMeterController* leftVUMeterController() const { return m_leftVUMeterController.get(); }
    ZBVUMeterController* rightVUMeterController() const { return m_rightVUMeterController.get(); }
    ZBWaveEditorViewController* waveEditorViewController() const { return m_waveEditorViewController.get(); }
    ZBToolbarController* toolbarController() const { return m_toolbarController.get(); }

    std::shared_ptr<MorvaProject> project() const { return m_project; }
    std::shared_ptr<const vesk::WaveDocument> waveDocument() const;
    bool hasDocument() const;
    // The represented file's last path component, or "Untitled".
    QString representedFilename() const;
    // The represented path, or the bundle's path when there is none (any name, as uip::fileNameText).
    QString currentlyEditedFile() const;
    // Unsaved work: a shown revision other than the one the bundle last saved, or, for a window
    // standing for a sound file of another kind, one that file does not hold, or that file
    // removed or replaced by another program since the window last read or wrote it.
    bool hasUnsavedChanges() const;
    // Save, and the reading-in of the file, tell the window which revision the represented sound
    // file holds.
    void noteRepresentedFileHoldsRevision(vesk::WaveDocumentRevisionID revision);

    void updateWindowTitle();
    // A document in a temporary bundle with changes not saved: the bundle is written at each
    // finished change the window shows (a working copy), with the record beside it, so that a start
    // after a crash brings it back. Called whenever the shown revision or the window's rest changes.
    void keepWorkingCopy();
    // At an end that cannot keep the document otherwise (a command still writing it): its bundle and
    // record stay for the next start, which brings back the last finished change. False when there
    // is nothing of it to leave (not a temporary bundle, or no working copy written).
    bool leaveWorkingCopyForTheNextStart();
    // Whether the document is still being written by a command, a take or an operation's end.
    bool isBusyForTheEnd() const;
    void toggleFeedbackButton();
    void switchColorScheme(const std::string& schemeName);
    void lockUserInterface();
    void unlockUserInterface();
    // Places the controller's view into the anchor, adds it to the fan-out and puts it into the
    // responder chain right after this controller (the last placed comes first).
    void addViewControllerToAnchorView(std::shared_ptr<ZBPlacedSubcontroller> controller, QWidget* anchor);
    // Adds the controller (a responder and a sub-controller) to the fan-out and puts it into the
    // responder chain right after this controller.
    template <class Controller> void addToResponderChain(std::shared_ptr<Controller> controller);
    // Every receiver of the fan-out messages.
    const std::vector<std::shared_ptr<WaveEditorSubcontroller>>& subControllers() const {
        return m_subControllers;
    }

    // The close question; false keeps the window open.
    bool windowShouldClose();
    // Shows the document's file of the user's in the file manager; beeps for none (untitled).
    void revealInFinder();
    std::optional<vesk::Path> revealableFile() const;

    // File commands. Save writes the bundle and then, off the main thread, the represented sound
    // file again, each only when it does not hold the active revision yet; a window that stands
    // for no file, or for one Save cannot write back faithfully, opens Save As instead. Save As
    // runs the export panel (once at a time); the native Save As moves the document into a bundle
    // the user names; Import writes a file's audio at the cursor.
    void saveDocument();
    void saveDocumentAs();
    void forceSaveAsRIX();
    // Save of a document whose bundle folder was moved or deleted while open: says so and offers
    // Save As.
    void offerSaveAsForGoneBundle(const vesk::Path& bundle);
    void importFile();
    // The Save As panel while it runs, else null.
    ZBExportPanelController* exportPanelController() const { return m_exportPanelController.get(); }
    // One sound file per marker region into a folder, through the batch panel (once at a time).
    void batchExport();
    // The floating info window, made on first use and a sub-controller while it is open.
    void showInfoWindow();
    ZBDocumentInfoWindowController* infoWindowController() const { return m_infoWindowController.get(); }

    ZBEditController* editController() const { return m_editController.get(); }
    ZBHistoryController* historyController() const { return m_historyController.get(); }
    ZBMarkerController* markerController() const { return m_markerController.get(); }
    ZBEffectsController* effectsController() const { return m_effectsController.get(); }

    bool validateMenuItem(uip::MenuItemState& item) override;

    // ZBProgressControllerDelegate
    QWidget* parentViewForProgressController(ZBProgressController& controller) override;
    void progressControllerDidShow(ZBProgressController& controller) override;
    void progrssControllerDidDisappear(ZBProgressController& controller) override;

    // ZBMarkerControllerDelegate
    void markerControllerDidDetectSilentRanges(ZBMarkerController& controller,
                                               const std::vector<vesk::Range>& ranges) override;

    // ZBDocumentInfoControllerDelegate
    void documentInfoControllerDidShowWindow(ZBDocumentInfoWindowController* controller) override;
    void documentInfoControllerDidCloseWindow(ZBDocumentInfoWindowController* controller) override;
    void documentInfoControllerDidApply(ZBDocumentInfoWindowController*) override {}
    void documentInfoControllerDidCancel(ZBDocumentInfoWindowController*) override {}

    // MorvaProjectEventListener
    void projectDidBeginRecording(ProjectRef) override {}
    void projectDidSwitchActiveRevision(ProjectRef, RevisionID revision, RevisionID previous) override;
    void projectDidFinishExport(ProjectRef, vesk::Path) override;
    void projectDidFinishSaveOperation(ProjectRef, vesk::Path) override;
    void projectDidPostError(ProjectRef, pxo::Error error) override;
    void projectDidChangeCommandAcceptance(ProjectRef) override {
        closeIfAskedWhileBusy();
        keepWorkingCopy();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZBWaveEditorWindowController(std::shared_ptr<vesk::WaveDocument> document,
                                 pxo::optional<vesk::Path> representedPath);

    void loadWindow();
    void windowDidLoad();
    // The input stands by (opened, capturing nothing) for Record while this is the main window of
    // the active application.
    void followInputReadiness();
    void configureWithDocument();
    void switchToInitialDocumentRevision();
    // Raises (or lowers) the window's least height so each channel's lane stays readable.
    void fitMinimumHeightToChannels();
    void windowWillClose();
    // Closes the window whose represented file could not be read in, once nothing runs in it.
    void closeIfRepresentedFileUnread();
    // A command writes: a close now would delete the bundle under it.
    bool busyForClose() const;
    // A close refused while a command ran is carried out once nothing runs in the window.
    void closeIfAskedWhileBusy();
    // Stops the transport, ends the sub-controllers and lets the window go, at a close and again at
    // destruction (where the window may never have closed); the second time finds nothing left.
    void tearDown();
    // Follows the window's platform window, which Qt makes on show and may make anew.
    void watchPlatformWindow();
    bool representsForeignFile() const;
    template <class Message> void fanOut(Message message);
    void respondToFileCommands();
    // What Save keeps of the represented file's own format: float or integer WAVE samples, Apple
    // Lossless or AAC in MPEG-4, AIFF-C or plain AIFF.
    void learnRepresentedFileFormat();
    // Before Save, or a Save As over the represented file, writes it in a kind that cannot keep all
    // the document or the file holds: whether the user goes on. Save offers Save As... instead.
    bool userAcceptsWhatTheFileCannotKeep(const ExportRequest& request, bool fromSaveAs = false);
    // Before Save writes an empty revision over a represented file that held sound: whether the
    // user goes on.
    bool userAcceptsEmptyingTheFile(const vesk::Path& file, vesk::WaveDocumentRevisionID revision);
    // Before Save writes over a represented file that another program replaced: whether the user
    // goes on. Save As... is offered instead.
    bool userAcceptsWritingOverTheChangedFile(const vesk::Path& file);
    // Before Save or Save As writes a sound file that leaves out the document's markers and
    // regions: whether the user goes on, asked again only once the markers are others. Save as
    // Morva Document... is offered instead (after the Save As panel has gone, from Save As).
    bool userAcceptsLeavingOutTheMarkers(const ExportRequest& request, vesk::WaveDocumentRevisionID revision,
                                         bool fromSaveAs = false);
    // The represented sound file as it is on disk now becomes the one the window last read or wrote.
    void noteRepresentedFileOnDisk();
    // Looks whether the represented sound file is still the one the window last read or wrote, and
    // shows it in the edited mark; at once before Save and close, off the main thread (the answer
    // following) when the window comes forward.
    FileOnDiskChange checkRepresentedFileOnDisk();
    void checkRepresentedFileOnDiskMeanwhile();
    void noteRepresentedFileChange(FileOnDiskChange change);
    // After a Save As: the window follows the file the panel wrote.
    void exportPanelJobDidFinish(bool succeeded, vesk::WaveDocumentRevisionID revision);

    std::shared_ptr<MorvaProject> m_project;
    std::weak_ptr<ZBWaveEditorWindowControllerDelegate> m_delegate;
    QPointer<NRUIWindow> m_window;
    QPointer<QWidget> m_opensBelowRightOf;
    QPointer<ZBWaveEditorWindowTitleBarView> m_titleBarView;
    QPointer<ZBWaveEditorContentView> m_contentView;
    QPointer<NRUIButton> m_feedbackButton;
    std::shared_ptr<ZBProgressController> m_progressController;
    std::shared_ptr<ZBLCDController> m_lcdController;
    std::shared_ptr<ZBDeviceSelectorController> m_deviceController;
    std::shared_ptr<ZBTransportController> m_transportController;
    std::shared_ptr<ZBVUMeterController> m_leftVUMeterController;
    std::shared_ptr<ZBVUMeterController> m_rightVUMeterController;
    std::shared_ptr<ZBWaveEditorViewController> m_waveEditorViewController;
    std::shared_ptr<ZBToolbarController> m_toolbarController;
    std::shared_ptr<ZBEditController> m_editController;
    std::shared_ptr<ZBEffectsController> m_effectsController;
    std::shared_ptr<ZBHistoryController> m_historyController;
    std::shared_ptr<ZBMarkerController> m_markerController;
    std::shared_ptr<ZBExportPanelController> m_exportPanelController;
    std::shared_ptr<ZBBatchExportPanelController> m_batchExportPanelController;
    std::shared_ptr<ZBDocumentInfoWindowController> m_infoWindowController;
    std::vector<std::shared_ptr<WaveEditorSubcontroller>> m_subControllers;
    // What followed this controller in the responder chain before the last placement.
    QPointer<QObject> m_nextInChain;
    foundation::NotificationCenter::Observer m_feedbackButtonObserver;
    vesk::WaveDocumentRevisionID m_initialRevision;
    // The revision the represented sound file holds; none until its import has finished.
    std::optional<vesk::WaveDocumentRevisionID> m_revisionInRepresentedFile;
    bool m_closing = false;
    // The revision the working copy last wrote, and the bundle whose record of unsaved changes stands.
    std::optional<vesk::WaveDocumentRevisionID> m_workingCopyRevision;
    std::optional<vesk::Path> m_recordedBundle;
    bool m_leftForTheNextStart = false;
    // The represented sound file is being read in; once that has failed, the window closes
    // without a question as soon as nothing runs in it.
    bool m_readingRepresentedFile = false;
    bool m_representedFileUnread = false;
    bool m_inputReady = false;
    // While the close question waits: Qt would take a second close for granted and destroy the
    // platform window, so the window system's closes are refused at the platform window then.
    bool m_decidingClose = false;
    bool m_closeWhenIdle = false;
    QPointer<QWindow> m_platformWindow;
    RepresentedFileKind m_representedFileKind;
    // The represented sound file as the window last read or wrote it, and what the last look found.
    std::optional<FileOnDisk> m_representedFileOnDisk;
    FileOnDiskChange m_representedFileChange = FileOnDiskChange::None;
    // The markers the user agreed to leave out of a sound file.
    std::optional<std::vector<vesk::Marker>> m_markersLeftOutOfFile;
};
