/*
 * Drives the title bar's display, which shows the cursor's time and a line of status text. During
 * playback and recording a refresh timer updates the time; otherwise cursor and revision callbacks
 * do. The status line normally holds the file name, and long operations and peak generation
 * replace it for a while. m_previousText remembers what to put back after peak generation, so
 * methods that change the name or end an operation must keep it current.
 */
#include "morva/shell/ZBLCDController.h"

#include "morva/project/MorvaProject.h"
#include "morva/shell/DisplayRefreshTimer.h"
#include "morva/shell/ZBLCDView.h"
#include "morva/shell/ZBWaveEditorWindowTitleBarView.h"
// The waveform controller's header needs its view complete.
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "vesk/document/WaveDocument.h"

std::shared_ptr<ZBLCDController> ZBLCDController::create(std::shared_ptr<MorvaProject> project) {
    std::shared_ptr<ZBLCDController> controller(new ZBLCDController(std::move(project)));
    // Done after construction because the project is given a shared_ptr to the controller.
    controller->m_project->registerListener(controller);
    return controller;
}

ZBLCDController::ZBLCDController(std::shared_ptr<MorvaProject> project)
    : m_project(std::move(project)),
      m_lcdView(uip::View::create<ZBLCDView>(QRectF(0, 0, ZBWaveEditorWindowTitleBarView::kLCDAnchorWidth,
                                                    ZBWaveEditorWindowTitleBarView::kLCDAnchorHeight))) {}

ZBLCDController::~ZBLCDController() {
    m_project->unregisterListener({});
    // A view placed in a window is deleted by its parent widget, so only one without a parent is
    // deleted here.
    if (m_lcdView && !m_lcdView->parent()) delete m_lcdView.data();
}

QWidget* ZBLCDController::view() const {
    return m_lcdView;
}

void ZBLCDController::setFilename(const QString& filename) {
    // Peaks that began to generate before this name came return to it, not to the name it replaces.
    const QString shownName =
        m_filename.isEmpty() ? QString::fromLatin1(ZBLCDView::kPlaceholderName) : m_filename;
    // If peaks began to generate while the placeholder was shown, m_previousText holds the
    // placeholder. Setting the name to "a.wav" replaces it, so genEnd() brings up "a.wav".
    if (m_previousText == shownName) m_previousText = filename;
    m_filename = filename;
    if (m_lcdView) m_lcdView->setStatusText(filename);
}

// --- Time -----------------------------------------------------------------------------------------

void ZBLCDController::createUpdateTimer() {
    // The callback holds a bare this, so the timer must not outlive the controller;
    // destroyEverything() and the finish callbacks drop it.
    m_updateTimer = makeDisplayRefreshTimer([this] { refresh(); });
}

void ZBLCDController::destroyUpdateTimer() {
    m_updateTimer.reset();
}

void ZBLCDController::refresh() {
    updateTimestamp();
}

void ZBLCDController::updateTimestamp() {
    auto document = m_project ? m_project->document() : nullptr;
    if (!document || !m_lcdView) return;
    // Frames become seconds by way of the active revision, which is why a switch of revision also
    // updates the time.
    const double seconds =
        document->convertFromFramesToSeconds(m_project->activeRevisionID(), m_project->shownCursorPosition());
    m_lcdView->setTimestamp(formatTimeInfo(vesk::utils::math::timeInfoFromSeconds(seconds)));
}

QString ZBLCDController::formatTimeInfo(const vesk::utils::math::TimeInfo& time) {
    // The width 6 counts the point and three decimals, so 1 hour, 1 minute and 1.5 seconds read
    // "01:01:01.500". The casts make the arguments match %lli whatever integer types the fields
    // have.
    return QString::asprintf("%02lli:%02lli:%06.3f", static_cast<long long>(time.hours),
                             static_cast<long long>(time.minutes), time.seconds);
}

// --- Status ---------------------------------------------------------------------------------------

void ZBLCDController::genBegin() {
    if (!m_lcdView) return;
    // Saved before the text is overwritten, since genEnd() has nothing else to restore from.
    m_previousText = m_lcdView->statusText();
    m_lcdView->setStatusText(QStringLiteral("Generating Peaks..."));
}

void ZBLCDController::genEnd() {
    if (m_lcdView) m_lcdView->setStatusText(m_previousText);
}

void ZBLCDController::operationDidFinish() {
    if (!m_lcdView) return;
    m_lcdView->setStatusText(m_filename);
    // Peaks that began during the operation saved its text, such as "Reading File...". Updating
    // the saved text here lets genEnd() return to the file name instead.
    m_previousText = m_lcdView->statusText();
}

// --- Window messages ------------------------------------------------------------------------------

void ZBLCDController::configureWithNewDocument() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Builds both observers from a handler method. The weak pointer lets a notice that arrives
    // after the controller has gone do nothing; weak_from_this() is also why this cannot happen in
    // the constructor.
    const auto observe = [this, &center](const char* name, void (ZBLCDController::*handler)()) {
        return center.addObserver(name, nullptr,
                                  [weak = weak_from_this(), handler](const foundation::Notification&) {
                                      if (auto self = weak.lock()) ((*self).*handler)();
                                  });
    };
    m_generationBeginObserver =
        observe(ZBWaveViewController::kDidStartGeneratingNotification, &ZBLCDController::genBegin);
    m_generationEndObserver =
        observe(ZBWaveViewController::kDidEndGeneratingNotification, &ZBLCDController::genEnd);
    updateTimestamp();
}

void ZBLCDController::destroyEverything() {
    // Dropping the observers and the timer ends the calls that reach the view from outside the
    // project, before the window is taken down.
    m_generationBeginObserver.reset();
    m_generationEndObserver.reset();
    destroyUpdateTimer();
}

// --- Project callbacks ----------------------------------------------------------------------------

void ZBLCDController::projectDidBeginPlayback(ProjectRef) {
    createUpdateTimer();
}

void ZBLCDController::projectDidBeginRecording(ProjectRef) {
    createUpdateTimer();
}

void ZBLCDController::projectDidFinishPlayback(ProjectRef) {
    destroyUpdateTimer();
    // The last tick may have come before the cursor reached its final place, so the time is
    // written once more after the timer stops.
    updateTimestamp();
}

void ZBLCDController::projectDidFinishRecording(ProjectRef) {
    destroyUpdateTimer();
    updateTimestamp();
}

void ZBLCDController::projectDidChangeCursorPosition(ProjectRef) {
    updateTimestamp();
}

void ZBLCDController::projectDidSwitchActiveRevision(ProjectRef, RevisionID, RevisionID) {
    updateTimestamp();
}

// Replaces the status text without saving it: the matching finish callback goes through
// operationDidFinish(), which restores m_filename. Export, save and effects work the same way.
void ZBLCDController::projectDidBeginImport(ProjectRef, vesk::Path) {
    if (m_lcdView) m_lcdView->setStatusText(QStringLiteral("Reading File..."));
}

void ZBLCDController::projectDidBeginExport(ProjectRef, vesk::Path) {
    if (m_lcdView) m_lcdView->setStatusText(QStringLiteral("Writing File..."));
}

void ZBLCDController::projectDidBeginSaveOperation(ProjectRef, vesk::Path) {
    if (m_lcdView) m_lcdView->setStatusText(QStringLiteral("Saving Workspace..."));
}

void ZBLCDController::projectDidBeginApplyingEffect(ProjectRef, std::string) {
    if (m_lcdView) m_lcdView->setStatusText(QStringLiteral("Applying Effect"));
}

void ZBLCDController::projectDidFinishImport(ProjectRef, vesk::Path) {
    operationDidFinish();
}

void ZBLCDController::projectDidFinishExport(ProjectRef, vesk::Path) {
    operationDidFinish();
}

void ZBLCDController::projectDidFinishSaveOperation(ProjectRef, vesk::Path) {
    operationDidFinish();
}

void ZBLCDController::projectDidFinishApplyingEffect(ProjectRef, std::string) {
    operationDidFinish();
}
