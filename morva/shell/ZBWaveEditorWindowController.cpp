#include "morva/shell/ZBWaveEditorWindowController.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/ZBEffectsController.h"
#include "morva/project/DocumentName.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/TemporaryBundle.h"
#include "morva/shell/AlertSheet.h"
#include "morva/shell/Alerts.h"
#include "morva/shell/FileViewer.h"
#include "morva/shell/MainMenu.h"
#include "morva/shell/ZBDeviceSelectorController.h"
#include "morva/shell/ZBEditController.h"
#include "morva/shell/ZBHistoryController.h"
#include "morva/shell/ZBLCDController.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "morva/shell/ZBToolbarController.h"
#include "morva/shell/ZBToolbarView.h"
#include "morva/shell/ZBTransportController.h"
#include "morva/shell/ZBVUMeterController.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBWaveEditorViewController.h"
#include "morva/shell/ZBWaveEditorWindowControllerDelegate.h"
#include "morva/shell/ZBWaveEditorWindowLayout.h"
#include "morva/shell/ZBWaveEditorWindowTitleBarView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Autoresizing.h"
#include "platform/ui/Beep.h"
#include "platform/ui/FileNameText.h"
#include "platform/ui/WidgetFrame.h"
#include "platform/ui/WindowPlacement.h"
#include "vesk/audiofile/AudioFileType.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

bool isDocumentBundle(const vesk::Path& path) {
    return vesk::AudioFileTypeByFilename(path) == vesk::AudioFileTypeWaveDocument;
}

} // namespace

QStringList ZBWaveEditorWindowController::imageNames() {
    // The time display, the device button, the transport bar and the edit toolbar; a name missing
    // here is drawn when it is asked for.
    return NRUIWindow::trafficLightImageNames() +
           QStringList{"display", "devices", "stop",    "play",         "pause",
                       "loop",    "back",    "rewind",  "ffw",          "next",
                       "record",  "cut",     "copy",    "paste",        "undo",
                       "redo",    "crop",    "amplify", "normalize",    "silence",
                       "fadein",  "fadeout", "reverse", "swapchannels", "scrolltoselection"};
}

QStringList ZBWaveEditorWindowController::fontFamilies() {
    // The time display's faces and its fallback, then the waveform's scale and captions; a family
    // missing here is looked up when it is asked for.
    return {"Lucida Grande", "Helvetica Neue", "DejaVu Sans", "Helvetica Neue Bold", "Helvetica Neue Light"};
}

std::shared_ptr<ZBWaveEditorWindowController>
ZBWaveEditorWindowController::create(std::shared_ptr<vesk::WaveDocument> document,
                                     pxo::optional<vesk::Path> representedPath) {
    std::shared_ptr<ZBWaveEditorWindowController> controller(
        new ZBWaveEditorWindowController(std::move(document), std::move(representedPath)));
    controller->m_project->registerListener(controller);
    return controller;
}

ZBWaveEditorWindowController::ZBWaveEditorWindowController(std::shared_ptr<vesk::WaveDocument> document,
                                                           pxo::optional<vesk::Path> representedPath)
    : m_project(std::make_shared<MorvaProject>()) {
    m_project->init(std::move(document));
    m_project->representedPath = representedPath;
    m_project->sourceHoldsFloatSamples = true;
    learnRepresentedFileFormat();

    respondTo("revealInFinder:", [this](QObject*) { revealInFinder(); });
    respondTo("showInfoWindow:", [this](QObject*) { showInfoWindow(); });
    respondToFileCommands();
}

ZBWaveEditorWindowController::~ZBWaveEditorWindowController() {
    m_feedbackButtonObserver.reset();
    // This listener has already expired: the removal drops the entries of gone listeners.
    m_project->unregisterListener({});
    tearDown();
    m_progressController.reset();

    const vesk::Path bundle = m_project->documentPath();
    const bool representsAnotherFile =
        !m_project->representedPath || m_project->representedPath.value().string() != bundle.string();
    // Only a bundle of our own scratch directory is ever removed: never one the user chose. Its
    // sample files are not cut first, and go on another thread.
    const bool removesBundle = representsAnotherFile && !m_leftForTheNextStart && !bundle.string().empty() &&
                               vesk::utils::fs::isTemporaryPath(bundle);
    // Before the bundle: a record without its bundle brings nothing back.
    if (m_recordedBundle && !m_leftForTheNextStart) removeUnsavedRecord(*m_recordedBundle);
    if (removesBundle) m_project->leaveSampleFilesForRemoval();
    m_project->deinit();
    m_project.reset();
    if (removesBundle) deleteTemporaryBundleLater(bundle);

    if (auto delegate = m_delegate.lock()) delegate->waveEditorControllerDidClose(*this);
}

std::shared_ptr<const vesk::WaveDocument> ZBWaveEditorWindowController::waveDocument() const {
    return m_project ? m_project->document() : nullptr;
}

bool ZBWaveEditorWindowController::hasDocument() const {
    return waveDocument() != nullptr;
}

QString ZBWaveEditorWindowController::representedFilename() const {
    return QString::fromStdString(documentDisplayName(*m_project));
}

QString ZBWaveEditorWindowController::currentlyEditedFile() const {
    if (m_project->representedPath) return uip::fileNameText(m_project->representedPath.value().string());
    return uip::fileNameText(m_project->documentPath().string());
}

bool ZBWaveEditorWindowController::representsForeignFile() const {
    return m_project->representedPath && !isDocumentBundle(m_project->representedPath.value());
}

bool ZBWaveEditorWindowController::hasUnsavedChanges() const {
    auto document = waveDocument();
    if (!document) return false;
    const auto shown = m_project->activeRevisionID();
    if (representsForeignFile())
        return m_revisionInRepresentedFile != shown || m_representedFileChange != FileOnDiskChange::None;
    // Undo back to the saved revision leaves newer ones in the history, but nothing unsaved.
    return document->initialDocumentRevisionID() != shown;
}

void ZBWaveEditorWindowController::noteRepresentedFileHoldsRevision(vesk::WaveDocumentRevisionID revision) {
    m_revisionInRepresentedFile = revision;
    updateWindowTitle();
}

// --- The window -------------------------------------------------------------------------------------

NRUIWindow* ZBWaveEditorWindowController::window() const {
    return m_window;
}

ZBWaveEditorWindowTitleBarView* ZBWaveEditorWindowController::titleBarView() const {
    return m_titleBarView;
}

ZBWaveEditorContentView* ZBWaveEditorWindowController::containerView() const {
    return m_contentView;
}

NRUIButton* ZBWaveEditorWindowController::feedbackButton() const {
    return m_feedbackButton;
}

void ZBWaveEditorWindowController::showWindow() {
    if (!m_window) {
        loadWindow();
        windowDidLoad();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ZBWaveEditorWindowController::loadWindow() {
    const QWidget* previous =
        m_opensBelowRightOf && m_opensBelowRightOf->isVisible() ? m_opensBelowRightOf.data() : nullptr;
    const QScreen* screen = previous ? previous->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const QSize size(
        int(ZBWaveEditorWindowLayout::kContentWidth),
        int(ZBWaveEditorWindowLayout::kContentHeight + ZBWaveEditorWindowLayout::kTitleBarHeight));
    const QRect content(previous ? uip::cascadedTopLeft(previous->pos(), size, available)
                                 : uip::centredTopLeft(available, size, available),
                        size);
    m_window = new NRUIWindow(content, NRUIWindow::Titled | NRUIWindow::Closable |
                                           NRUIWindow::Miniaturizable | NRUIWindow::Resizable);
    // As narrow as the edit toolbar allows; every other row fits in that width.
    m_window->setMinSize(
        QSize(int(std::ceil(ZBToolbarView::kMinimumWidth)), ZBWaveEditorWindowLayout::kMinimumHeight));
    m_window->setTitleBarHeight(ZBWaveEditorWindowLayout::kTitleBarHeight);
    m_titleBarView = uip::View::create<ZBWaveEditorWindowTitleBarView>();
    // At its size in the window, so the anchors it makes on entering the window sit right.
    m_titleBarView->setFrame(QRectF(0, 0, size.width(), ZBWaveEditorWindowLayout::kTitleBarHeight));
    // The anchors exist once the view is in its window, before the sub-controllers are placed.
    m_window->setTitleBarView(m_titleBarView);
    // Made at its final size, so the anchors follow every later resize by their masks.
    m_contentView = uip::View::create<ZBWaveEditorContentView>(
        QRectF(0, 0, ZBWaveEditorWindowLayout::kContentWidth, ZBWaveEditorWindowLayout::kContentHeight));
    m_contentView->setMenuBar(MainMenu::makeMenuBar());
    m_window->setContentView(m_contentView);
    m_window->setNextResponder(this);
    m_window->installEventFilter(this);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                     [this] { followInputReadiness(); });
}

void ZBWaveEditorWindowController::windowDidLoad() {
    m_feedbackButtonObserver = foundation::UserDefaults::standard().observeKey(
        MorvaDefaultsKeys::kShowFeedbackButton, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->toggleFeedbackButton();
        });
    configureWithDocument();
    toggleFeedbackButton();
    // The title bar view draws the window's top; the title itself shows in the time display.
    m_window->setShowsTitle(false);
}

void ZBWaveEditorWindowController::configureWithDocument() {
    // The time display, device selector, waveform, transport, toolbar, edit, effects, history,
    // marker and level-meter controllers are placed here in that order as they are built; until
    // then their anchors stay empty.
    m_lcdController = ZBLCDController::create(m_project);
    addViewControllerToAnchorView(m_lcdController, m_titleBarView->lcdAnchorView());
    m_deviceController = ZBDeviceSelectorController::create(m_project);
    addViewControllerToAnchorView(m_deviceController, m_titleBarView->deviceButtonAnchorView());
    m_waveEditorViewController = ZBWaveEditorViewController::create(m_project);
    addViewControllerToAnchorView(m_waveEditorViewController, m_contentView->anchorViewForWaveEditor());
    m_transportController = ZBTransportController::create(m_project);
    addViewControllerToAnchorView(m_transportController, m_contentView->anchorViewForTransportView());
    m_toolbarController = ZBToolbarController::create(m_project);
    addViewControllerToAnchorView(m_toolbarController, m_contentView->anchorViewForToolbar());
    m_editController = std::make_shared<ZBEditController>(m_project);
    addViewControllerToAnchorView(m_editController, m_contentView->anchorViewForEditController());
    // The effects controller's view would hold nothing: it only joins the chain.
    m_effectsController = std::make_shared<ZBEffectsController>(
        m_project, m_window.data(), foundation::UserDefaults::standard(), uip::beep);
    addToResponderChain(m_effectsController);
    m_historyController = std::make_shared<ZBHistoryController>(m_project);
    addViewControllerToAnchorView(m_historyController, m_contentView->anchorViewForHistoryController());
    m_markerController = std::make_shared<ZBMarkerController>(m_project);
    m_markerController->setDelegate(std::static_pointer_cast<ZBMarkerControllerDelegate>(shared_from_this()));
    addViewControllerToAnchorView(m_markerController, m_contentView->anchorViewForMarkerController());
    m_leftVUMeterController = ZBVUMeterController::create(m_project, 0);
    m_leftVUMeterController->setAssignedChannel(0);
    m_rightVUMeterController = ZBVUMeterController::create(m_project, 1);
    m_rightVUMeterController->setAssignedChannel(1);
    addViewControllerToAnchorView(m_leftVUMeterController, m_contentView->anchorViewForVUMeterLeft());
    addViewControllerToAnchorView(m_rightVUMeterController, m_contentView->anchorViewForVUMeterRigh());

    m_progressController = ZBProgressController::create(m_project);
    m_progressController->setDelegate(
        std::static_pointer_cast<ZBProgressControllerDelegate>(shared_from_this()));
    m_subControllers.push_back(m_progressController);

    switchToInitialDocumentRevision();
    updateWindowTitle();
    // A sound file of another kind arrives in a fresh document: bring its audio and tags in.
    if (representsForeignFile()) {
        m_readingRepresentedFile = true;
        m_project->readInRepresentedFile(m_project->representedPath.value(),
                                         [self = QPointer(this)](vesk::WaveDocumentRevisionID revision) {
                                             if (self) self->noteRepresentedFileHoldsRevision(revision);
                                         });
    }
}

void ZBWaveEditorWindowController::switchToInitialDocumentRevision() {
    auto document = waveDocument();
    if (!document) return;
    m_initialRevision = document->initialDocumentRevisionID();
    // The switch also makes it the playback source and brings back its stored selections.
    m_project->setActiveRevisionID(m_initialRevision);
    m_project->setPlaybackVolume(
        foundation::UserDefaults::standard().floatForKey(MorvaDefaultsKeys::kOutputMixerGain));
    fanOut([](WaveEditorSubcontroller& controller) { controller.configureWithNewDocument(); });
    fitMinimumHeightToChannels();
}

void ZBWaveEditorWindowController::fitMinimumHeightToChannels() {
    if (!m_window || !m_waveEditorViewController || !m_waveEditorViewController->waveViewAnchor()) return;
    const QScreen* screen = m_window->screen();
    if (!screen) return;
    // Below its minimum the window keeps the minimum's layout, clipped.
    const int laidOut = std::max(m_window->height(), m_window->minimumHeight());
    const int otherRows = laidOut - m_waveEditorViewController->waveViewAnchor()->height();
    const QRect available = screen->availableGeometry();
    const int height = ZBWaveEditorWindowLayout::minimumHeightForChannels(
        m_project->workingFormat().channelCount, otherRows, available.height());
    if (height == m_window->minimumHeight()) return;
    m_window->setMinSize(QSize(m_window->minimumWidth(), height));
    // A window made taller stays on the screen.
    if (m_window->isVisible() && !available.contains(m_window->frameGeometry()))
        m_window->move(
            uip::centredTopLeft(m_window->frameGeometry(), m_window->frameGeometry().size(), available));
}

void ZBWaveEditorWindowController::addViewControllerToAnchorView(
    std::shared_ptr<ZBPlacedSubcontroller> controller, QWidget* anchor) {
    ZBWaveEditorWindowLayout::addViewToAnchorView(controller->view(), anchor);
    addToResponderChain(std::move(controller));
}

template <class Controller>
void ZBWaveEditorWindowController::addToResponderChain(std::shared_ptr<Controller> controller) {
    controller->setNextResponder(m_nextInChain);
    m_nextInChain = controller.get();
    setNextResponder(controller.get());
    m_subControllers.push_back(std::move(controller));
}

template <class Message> void ZBWaveEditorWindowController::fanOut(Message message) {
    // A receiver may end its own life while handling the message.
    const auto receivers = m_subControllers;
    for (const auto& controller : receivers)
        message(*controller);
}

void ZBWaveEditorWindowController::updateWindowTitle() {
    if (!m_window) return;
    const QString title =
        QStringLiteral("%1 - %2").arg(QApplication::applicationDisplayName(), representedFilename());
    m_window->setTitle(title);
    if (m_lcdController) m_lcdController->setFilename(representedFilename());
    // The window list shows the edited mark as a star after the name.
    m_window->setWindowTitle(title + QStringLiteral("[*]"));
    m_window->setDocumentEdited(hasUnsavedChanges());
    keepWorkingCopy();
}

void ZBWaveEditorWindowController::keepWorkingCopy() {
    if (m_closing || m_leftForTheNextStart || m_readingRepresentedFile || m_representedFileUnread ||
        !m_project->acceptsDocumentCommands())
        return;
    const vesk::Path bundle = m_project->documentPath();
    const bool unsaved =
        !bundle.string().empty() && vesk::utils::fs::isTemporaryPath(bundle) && hasUnsavedChanges();
    const auto shown = m_project->activeRevisionID();
    if (unsaved && m_workingCopyRevision != shown) {
        if (!m_project->saveWorkingCopy(shown)) return;
        m_workingCopyRevision = shown;
    }
    // Saved, or moved out of the scratch folder by Save As or an end that kept it.
    if (m_recordedBundle && (!unsaved || m_recordedBundle->string() != bundle.string())) {
        removeUnsavedRecord(*m_recordedBundle);
        m_recordedBundle.reset();
    }
    if (unsaved && !m_recordedBundle) {
        recordUnsavedChanges(bundle, uip::fileNameBytes(representedFilename()));
        m_recordedBundle = bundle;
    }
}

bool ZBWaveEditorWindowController::leaveWorkingCopyForTheNextStart() {
    if (!m_recordedBundle) return false;
    m_leftForTheNextStart = true;
    return true;
}

bool ZBWaveEditorWindowController::isBusyForTheEnd() const {
    return busyForClose() || m_project->isRecording() || m_project->isEndingTake();
}

void ZBWaveEditorWindowController::toggleFeedbackButton() {
    if (!foundation::UserDefaults::standard().boolForKey(MorvaDefaultsKeys::kShowFeedbackButton)) {
        delete m_feedbackButton.data();
        return;
    }
    if (m_feedbackButton || !m_window || !m_titleBarView) return;
    // At the top right of the title bar, which keeps it clear of the time display at any size.
    const QRectF bar = m_titleBarView->bounds();
    m_feedbackButton = uip::View::create<NRUIButton>(QRectF(bar.width() - 150, bar.height() - 26, 110, 22),
                                                     m_titleBarView.data());
    m_feedbackButton->setTitle(QStringLiteral("Give Feedback"));
    m_feedbackButton->setToolTip(QStringLiteral("You can hide this button in the Preferences window."));
    m_feedbackButton->setBackgroundColor(NRUIColor::colorWithHex(QStringLiteral("#2AD529"))->NSColor());
    m_feedbackButton->setAction("leaveFeedback:");
    m_feedbackButton->setAutoresizingMask(uip::ViewMinXMargin | uip::ViewMinYMargin);
    m_feedbackButton->show();
    m_feedbackButton->raise();
}

void ZBWaveEditorWindowController::switchColorScheme(const std::string& schemeName) {
    fanOut([&](WaveEditorSubcontroller& controller) { controller.switchColorScheme(schemeName); });
}

void ZBWaveEditorWindowController::lockUserInterface() {
    m_project->userInterfaceLocked = true;
    fanOut([](WaveEditorSubcontroller& controller) { controller.lockUserInterface(); });
}

void ZBWaveEditorWindowController::unlockUserInterface() {
    m_project->userInterfaceLocked = false;
    fanOut([](WaveEditorSubcontroller& controller) { controller.unlockUserInterface(); });
    closeIfAskedWhileBusy();
    keepWorkingCopy();
}

// --- Closing ------------------------------------------------------------------------------------------

bool ZBWaveEditorWindowController::windowShouldClose() {
    auto delegate = m_delegate.lock();
    // A save, export, import or effect is writing (the overlay may not lock the window yet): closing
    // now would end a quit mid-write and delete the bundle under the writer. The window closes
    // when it ends instead.
    if (busyForClose()) {
        uip::beep();
        m_closeWhenIdle = true;
        if (delegate) delegate->cancelTermination();
        return false;
    }
    // Nothing of the file it was opened for came in: there is nothing to save.
    if (m_representedFileUnread) return true;
    // A file another program removed or replaced holds the document no longer.
    (void)checkRepresentedFileOnDisk();
    if (!hasUnsavedChanges()) return true;
    const int answer = runAlertSheet(
        *m_window, {QStringLiteral("Do you want to save the changes you made to this document?"),
                    QStringLiteral("Your changes will be lost if you don’t save them."),
                    {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")}});
    switch (answer) {
    case AlertFirstButtonReturn:
        tryToPerform("saveDocument:", m_window);
        if (delegate) delegate->cancelTermination();
        return false;
    case AlertSecondButtonReturn:
        if (delegate) delegate->cancelTermination();
        return false;
    case AlertThirdButtonReturn:
        return true;
    default:
        return false;
    }
}

void ZBWaveEditorWindowController::windowWillClose() {
    m_closing = true;
    tearDown();
}

void ZBWaveEditorWindowController::followInputReadiness() {
    const bool ready = !m_closing && m_window && NRUIWindow::mainWindow() == m_window.data() &&
                       QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (ready == m_inputReady) return;
    m_inputReady = ready;
    m_project->keepInputReady(ready);
}

void ZBWaveEditorWindowController::tearDown() {
    m_project->stopTransport();
    m_inputReady = false;
    m_project->keepInputReady(false);
    for (const auto& controller : m_subControllers)
        controller->destroyEverything();
    m_subControllers.clear();
    if (m_window) {
        m_window->removeEventFilter(this);
        if (m_platformWindow) m_platformWindow->removeEventFilter(this);
        m_window->setNextResponder(nullptr);
        m_window->deleteLater();
    }
    // The delegate lets go of this controller once the close event is done with it; a second
    // word, from the destructor after a close, finds it gone.
    if (auto delegate = m_delegate.lock()) delegate->waveEditorControllerWillClose(*this);
}

void ZBWaveEditorWindowController::watchPlatformWindow() {
    QWindow* platformWindow = m_window->windowHandle();
    if (platformWindow == m_platformWindow) return;
    if (m_platformWindow) m_platformWindow->removeEventFilter(this);
    m_platformWindow = platformWindow;
    if (m_platformWindow) m_platformWindow->installEventFilter(this);
}

bool ZBWaveEditorWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WinIdChange) watchPlatformWindow();
    // Once the window has taken its new state as the main window.
    if (watched == m_window && event->type() == QEvent::ActivationChange) {
        QMetaObject::invokeMethod(
            this, [this] { followInputReadiness(); }, Qt::QueuedConnection);
        if (m_window->isActiveWindow()) checkRepresentedFileOnDiskMeanwhile();
    }
    if (watched == m_platformWindow && event->type() == QEvent::Close && m_decidingClose) {
        event->ignore();
        return true;
    }
    if (watched != m_window || event->type() != QEvent::Close || m_closing)
        return QObject::eventFilter(watched, event);
    m_decidingClose = true;
    const bool shouldClose = windowShouldClose();
    m_decidingClose = false;
    if (!shouldClose) {
        event->ignore();
        return true;
    }
    windowWillClose();
    return false;
}

// --- Commands -----------------------------------------------------------------------------------------

std::optional<vesk::Path> ZBWaveEditorWindowController::revealableFile() const {
    // As Document Info's arrows: only a file of the user's that is still there.
    auto file = documentUserFile(*m_project);
    if (!file || !vesk::utils::fs::pathExists(*file)) return std::nullopt;
    return file;
}

void ZBWaveEditorWindowController::revealInFinder() {
    const std::optional<vesk::Path> file = hasDocument() ? revealableFile() : std::nullopt;
    if (!file) {
        uip::beep();
        return;
    }
    revealFileInFileViewer(uip::fileNameText(file->string()));
}

void ZBWaveEditorWindowController::showInfoWindow() {
    if (!m_infoWindowController) {
        DocumentInfoServices services;
        services.revealInFileViewer = [](const vesk::Path& path) {
            revealFileInFileViewer(uip::fileNameText(path.string()));
        };
        m_infoWindowController =
            std::make_shared<ZBDocumentInfoWindowController>(m_project, std::move(services));
        m_infoWindowController->setDelegate(
            std::static_pointer_cast<ZBDocumentInfoControllerDelegate>(shared_from_this()));
        m_subControllers.push_back(m_infoWindowController);
    }
    // Shown on the next pass, floating above the editor window.
    QTimer::singleShot(0, this, [this] {
        if (m_infoWindowController) m_infoWindowController->showWindow(window());
    });
}

bool ZBWaveEditorWindowController::validateMenuItem(uip::MenuItemState& item) {
    if (!m_project->acceptsDocumentCommands()) return false;
    auto document = waveDocument();
    if (item.action == "batchExport:") return !document->markers(m_project->activeRevisionID()).empty();
    if (item.action == "revealInFinder:") return revealableFile().has_value();
    return true;
}

// --- Delegates and listener ---------------------------------------------------------------------------

QWidget* ZBWaveEditorWindowController::parentViewForProgressController(ZBProgressController&) {
    return m_contentView;
}

void ZBWaveEditorWindowController::progressControllerDidShow(ZBProgressController&) {
    lockUserInterface();
}

void ZBWaveEditorWindowController::progrssControllerDidDisappear(ZBProgressController&) {
    unlockUserInterface();
    closeIfRepresentedFileUnread();
}

void ZBWaveEditorWindowController::markerControllerDidDetectSilentRanges(
    ZBMarkerController&, const std::vector<vesk::Range>& ranges) {
    // New ranges replace the previews; an empty list removes them.
    if (m_waveEditorViewController) m_waveEditorViewController->addFakeMarkersForRanges(ranges);
}

void ZBWaveEditorWindowController::documentInfoControllerDidShowWindow(
    ZBDocumentInfoWindowController* controller) {
    controller->configureWithNewDocument();
}

void ZBWaveEditorWindowController::documentInfoControllerDidCloseWindow(
    ZBDocumentInfoWindowController* controller) {
    controller->destroyEverything();
    std::erase_if(m_subControllers, [controller](const auto& member) { return member.get() == controller; });
    if (m_infoWindowController.get() == controller) m_infoWindowController.reset();
}

void ZBWaveEditorWindowController::projectDidSwitchActiveRevision(ProjectRef, RevisionID revision,
                                                                  RevisionID) {
    if (revision != m_initialRevision) m_readingRepresentedFile = false;
    updateWindowTitle();
    // A conversion changes the channel count.
    fitMinimumHeightToChannels();
}

void ZBWaveEditorWindowController::projectDidFinishExport(ProjectRef, vesk::Path) {
    updateWindowTitle();
}

void ZBWaveEditorWindowController::projectDidFinishSaveOperation(ProjectRef, vesk::Path) {
    updateWindowTitle();
}

void ZBWaveEditorWindowController::projectDidPostError(ProjectRef, pxo::Error error) {
    if (!m_readingRepresentedFile) return alerts::presentError(error);
    // The file this window was opened for did not come in: the window has nothing to show.
    m_readingRepresentedFile = false;
    m_representedFileUnread = true;
    alerts::presentError(error, "Morva cannot open " +
                                    vesk::utils::str::quotedName(m_project->representedPath.value()) + ".");
    closeIfRepresentedFileUnread();
}

bool ZBWaveEditorWindowController::busyForClose() const {
    return m_project->userInterfaceLocked || m_project->isRunningLongCommand();
}

void ZBWaveEditorWindowController::closeIfAskedWhileBusy() {
    if (!m_closeWhenIdle || m_closing || !m_window || busyForClose()) return;
    m_closeWhenIdle = false;
    // Asked again as the user asked: an edited document still gets its save question.
    QTimer::singleShot(0, this, [window = m_window] {
        if (window) window->close();
    });
}

void ZBWaveEditorWindowController::closeIfRepresentedFileUnread() {
    if (!m_representedFileUnread || m_closing || !m_window) return;
    // The failed import may still be concluding; its end unlocks the window and calls again.
    if (m_project->userInterfaceLocked) return;
    if (m_project->isRunningLongCommand()) {
        QTimer::singleShot(0, this, [this] { closeIfRepresentedFileUnread(); });
        return;
    }
    // A save that failed after the file came in leaves its audio here to save elsewhere.
    if (m_project->activeRevisionID() != m_initialRevision) {
        m_representedFileUnread = false;
        return;
    }
    if (auto delegate = m_delegate.lock()) delegate->waveEditorControllerCouldNotReadFile(*this);
    m_window->close();
}
