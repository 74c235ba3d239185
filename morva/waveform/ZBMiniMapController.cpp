#include "morva/waveform/ZBMiniMapController.h"

#include "morva/waveform/ZBMiniMapView.h"
#include "morva/waveform/ZBWaveEditorSidebarView.h"

std::shared_ptr<ZBMiniMapController> ZBMiniMapController::create(std::shared_ptr<MorvaProject> project,
                                                                 foundation::UserDefaults& defaults) {
    std::shared_ptr<ZBMiniMapController> controller(new ZBMiniMapController(std::move(project), defaults));
    controller->m_project->registerListener(controller);
    return controller;
}

// The project holds its listeners weakly and skips the ones gone.
ZBMiniMapController::ZBMiniMapController(std::shared_ptr<MorvaProject> project,
                                         foundation::UserDefaults& defaults)
    : m_project(std::move(project)), m_defaults(defaults) {}

void ZBMiniMapController::setMiniMapView(ZBMiniMapView* view) {
    m_miniMapView = view;
    if (view) view->setDelegate(weak_from_this());
}

ZBMiniMapView* ZBMiniMapController::miniMapView() const {
    return m_miniMapView;
}

void ZBMiniMapController::setSidebarView(ZBWaveEditorSidebarView* view) {
    m_sidebarView = view;
}

ZBWaveEditorSidebarView* ZBMiniMapController::sidebarView() const {
    return m_sidebarView;
}

// --- Life cycle

void ZBMiniMapController::configureWithNewDocument() {
    m_updateDuringRecordingObserver =
        m_defaults.observeKey(kUpdateDuringRecordingKey, [weakSelf = weak_from_this()] {
            auto self = weakSelf.lock();
            if (!self) return;
            if (self->m_project->isRecording()) self->switchToRecordingMode();
        });
    renderMiniMap();
}

void ZBMiniMapController::destroyEverything() {
    m_updateDuringRecordingObserver.reset();
}

void ZBMiniMapController::lockUserInterface() {
    if (m_miniMapView) m_miniMapView->lock();
}

void ZBMiniMapController::unlockUserInterface() {
    if (m_miniMapView) m_miniMapView->unlock();
}

void ZBMiniMapController::switchColorScheme(const std::string& schemeName) {
    const QString name = QString::fromStdString(schemeName);
    if (m_miniMapView) m_miniMapView->switchColorScheme(name);
    if (m_sidebarView) m_sidebarView->switchColorScheme(name);
}

// --- Envelope

void ZBMiniMapController::renderMiniMap() {
    auto document = m_project->document();
    if (!document) return;
    const auto revision = m_project->activeRevisionID();
    const vesk::Int64 cursor = document->cursorPositionInFrames(revision);
    const vesk::Int64 length = document->lengthInFrames(revision);
    const auto width = static_cast<vesk::Int64>(m_miniMapView ? m_miniMapView->bounds().width() : 0);
    const uint64_t request = ++m_renderRequest;
    // The document and the controller stay alive until the hand-over has run, even when the
    // window closes in between; only the hand-over lets go of them, on the main thread.
    m_renderQueue->async(
        [self = shared_from_this(), document, revision, cursor, length, width, request]() mutable {
            ZBMiniMapView::Envelope envelope;
            // A document not longer than the strip is wide, or a strip under 16 points, gives no
            // envelope: the strip then draws none.
            (void)document->renderMiniMap(revision, vesk::Range(0, length), width, envelope);
            dispatch::mainQueue()->async([self = std::move(self), document = std::move(document),
                                          envelope = std::move(envelope), cursor, length, request]() mutable {
                // After an edit and a quick undo an older render may finish last.
                if (request != self->m_renderRequest || !self->m_miniMapView) return;
                self->m_miniMapView->setDataDisplayRangeCursorPositionDocumentLenght(
                    std::move(envelope), vesk::Range(0, length), cursor, length);
            });
        });
}

// --- Tick

void ZBMiniMapController::tick() {
    ZBMiniMapView* view = m_miniMapView;
    auto document = m_project->document();
    if (!view || !document || view->mode() == ZBWaveDisplayMode::RecordingHidden) return;
    // The visible range reaches the strip through the project's callback as well.
    const auto mark = ZBIdleTickMark::of(*m_project, *document);
    if (mark && mark == m_idleTickMark) return;
    m_idleTickMark = mark;
    const vesk::Int64 cursor = m_project->shownCursorPosition();
    const vesk::Range visible = m_project->visibleRange();
    const bool idle = m_project->transportState() == vesk::TransportState::Idle;
    view->setAnimateContentChanges(idle);
    const vesk::Range shown = view->displayRange();
    if (shown.begin() != visible.begin() || shown.length() != visible.length())
        view->setDisplayRange(visible);
    if (view->cursorPosition() != cursor) view->setCursorPositionAnimated(cursor, idle);
}

// --- Project callbacks

void ZBMiniMapController::projectDidBeginRecording(ProjectRef) {
    switchToRecordingMode();
}

void ZBMiniMapController::switchToRecordingMode() {
    if (!m_miniMapView) return;
    const bool live = m_defaults.boolForKey(kUpdateDuringRecordingKey);
    m_miniMapView->switchMode(live ? ZBWaveDisplayMode::RecordingLive : ZBWaveDisplayMode::RecordingHidden);
}

void ZBMiniMapController::projectDidSwitchActiveRevision(ProjectRef, RevisionID revision,
                                                         RevisionID previousRevision) {
    auto document = m_project->document();
    if (!document) return;
    if (document->didAudioDataChangeBetweenRevisions(previousRevision, revision)) {
        renderMiniMap();
        return;
    }
    if (m_miniMapView)
        m_miniMapView->setCursorPositionAnimated(document->cursorPositionInFrames(revision), false);
}

void ZBMiniMapController::projectDidFinishRecording(ProjectRef) {
    if (m_miniMapView) m_miniMapView->switchMode(ZBWaveDisplayMode::Normal);
    renderMiniMap();
}

void ZBMiniMapController::projectDidChangeVisibleRange(ProjectRef) {
    if (m_miniMapView) m_miniMapView->setDisplayRange(m_project->visibleRange());
}

// --- Answer to the strip

// Every step of a drag, final or not: the waveform follows the box while it moves.
void ZBMiniMapController::miniMapDidChangeDisplayRangeIsFinalSelection(ZBMiniMapView&,
                                                                       const vesk::Range& range, bool) {
    m_project->setVisibleRange(range);
}
