// The controller's life cycle, the visible range, the tick, the project's callbacks and the
// answers to the view.
#include "morva/waveform/ZBWaveViewController.h"

#include "morva/project/TemporaryBundle.h"

#include "morva/panels/ZBCustomRangeWindowController.h"
#include "morva/waveform/ZBWaveView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Beep.h"
#include "vesk/document/MarkerLayout.h"
#include "vesk/document/WaveDocument.h"

#include <QMenu>

#include <cstdlib>

std::shared_ptr<ZBWaveViewController> ZBWaveViewController::create(std::shared_ptr<MorvaProject> project) {
    std::shared_ptr<ZBWaveViewController> controller(new ZBWaveViewController(std::move(project)));
    controller->m_project->registerListener(controller);
    controller->registerCommands();
    return controller;
}

ZBWaveViewController::ZBWaveViewController(std::shared_ptr<MorvaProject> project)
    : m_project(std::move(project)), m_userDefaults(&foundation::UserDefaults::standard()) {}

// The project holds its listeners weakly and skips the ones gone; the cache deletes the peak
// files written since its last save.
ZBWaveViewController::~ZBWaveViewController() = default;

void ZBWaveViewController::reportFault(pxo::Error error) const {
    // Unset, the error has printed itself already.
    if (!m_errorReporter) return;
    // A report may show a window, which only the main thread can.
    dispatch::mainQueue()->async([reporter = m_errorReporter, error = std::move(error)] { reporter(error); });
}

void ZBWaveViewController::setWaveView(ZBWaveView* view) {
    m_waveView = view;
    if (view) view->setDelegate(weak_from_this());
}

// --- Life cycle

void ZBWaveViewController::configureWithNewDocument() {
    auto document = m_project->document();
    if (!document) return;
    // Opening empties the folder, so no peaks outlive an opening of the document.
    (void)m_mipmapCache.initWithPath(document->path().pathByAppendingPathComponent("peaks"));
    m_restoreTo100PercentAfterRecording = true;
    // While recording, the switch shows or hides the live waveform at once.
    m_updateDuringRecordingObserver =
        m_userDefaults->observeKey(kUpdateDuringRecordingKey, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && self->m_project->isRecording()) self->switchToRecordingMode();
        });
    m_lastRecordingUpdateOffset = 0;
    m_generatorCounter = 0;
    changeDisplayRange(vesk::Range(0, activeLength()));
    requestRefresh();
    reloadWaveViewWithCurrentRevision();
}

void ZBWaveViewController::destroyEverything() {
    m_updateDuringRecordingObserver.reset();
    // A long document's peak jobs read its samples for seconds and keep its files open: they
    // stop, and a removal of the bundle asked from now on first waits for them.
    m_peakJobs->cancel();
    beforeLaterBundleRemovals([jobs = m_peakJobs] { jobs->waitForAll(); });
    std::lock_guard lock(m_peakFilesLock);
    m_writesPeakFiles = false;
}

void ZBWaveViewController::lockUserInterface() {
    if (m_waveView) m_waveView->lock();
}

void ZBWaveViewController::unlockUserInterface() {
    if (m_waveView) m_waveView->unlock();
}

void ZBWaveViewController::switchColorScheme(const std::string& schemeName) {
    if (m_waveView) m_waveView->switchColorScheme(QString::fromStdString(schemeName));
}

// --- Visible range

vesk::Range ZBWaveViewController::displayRange() const {
    return m_project->visibleRange();
}

vesk::Range ZBWaveViewController::limitedToDocument(vesk::Range range) const {
    const Int64 length = activeLength();
    if (range.end() > length) range.m_begin = length - range.m_length;
    if (range.m_begin < 0) range.m_begin = 0;
    if (range.m_length > length) {
        range.m_begin = 0;
        range.m_length = length;
    }
    return range;
}

void ZBWaveViewController::changeDisplayRange(vesk::Range range) {
    range = limitedToDocument(range);
    m_restoreTo100PercentAfterRecording = range.m_begin == 0 && range.m_length == activeLength();
    if (m_waveView) m_waveView->setRepresentedRange(range);
    m_project->setVisibleRange(range);
    refreshForNewRange();
}

void ZBWaveViewController::refreshForNewRange() {
    if (m_waveView && m_project->transportState() == vesk::TransportState::Idle)
        m_waveView->markDirty();
    else
        requestRefresh();
}

void ZBWaveViewController::requestRefresh() {
    m_forceWaveViewRefresh = true;
    wakeTick();
}

bool ZBWaveViewController::isTrackingGesture() const {
    return m_waveView && m_waveView->isTrackingMouse();
}

// --- Tick

namespace {

// The visible range that keeps the cursor in view, within a document of `length` frames.
vesk::Range followingCursor(vesk::Range range, vesk::Int64 cursor, vesk::Int64 length) {
    if (cursor < range.m_begin)
        range.m_begin = cursor - range.m_length;
    else if (cursor > range.end())
        range.m_begin = cursor;
    if (range.m_begin < 0) range.m_begin = 0;
    if (range.m_length > length) {
        range.m_begin = 0;
        range.m_length = length;
    }
    if (range.end() > length) range.m_begin = length - range.m_length;
    if (cursor > range.end()) range.m_begin = cursor - range.m_length;
    return range;
}

} // namespace

void ZBWaveViewController::tick() {
    ZBWaveView* view = m_waveView;
    auto document = m_project->document();
    if (!view || !document || view->mode() == ZBWaveDisplayMode::RecordingHidden) return;

    const auto idle = ZBIdleTickMark::of(*m_project, *document);
    if (idle && !m_forceWaveViewRefresh && idle == m_idleTickMark) return;
    m_idleTickMark = idle;

    const Int64 cursor = m_project->shownCursorPosition();
    const auto transport = m_project->transportState();
    const double rate = m_project->workingFormat().sampleRate;
    const vesk::Range visible = m_project->visibleRange();

    bool due = false;
    if (transport == vesk::TransportState::Recording) {
        // Two points' worth of frames, or a fifteenth of a second when that is more; a view not
        // laid out yet has no points, so only the time counts.
        const double width = view->bounds().width();
        const Int64 pixels =
            width > 0 ? static_cast<Int64>(2.0 * static_cast<double>(visible.m_length) / width) : 0;
        const double fifteenth = rate / 15.0;
        const Int64 threshold =
            fifteenth > static_cast<double>(pixels) ? static_cast<Int64>(fifteenth) : pixels;
        if (std::llabs(cursor - m_lastRecordingUpdateOffset) >= threshold) {
            m_lastRecordingUpdateOffset = cursor;
            due = true;
        }
    }
    if (view->cursorPosition() != cursor) {
        view->setCursorPositionAnimated(cursor, transport == vesk::TransportState::Idle);
        if (due) m_forceWaveViewRefresh = true;
    }
    if (transport != vesk::TransportState::Idle && (cursor < visible.m_begin || cursor > visible.end()))
        m_forceWaveViewRefresh = transport == vesk::TransportState::Playing || due;
    if (!m_forceWaveViewRefresh) return;

    m_forceWaveViewRefresh = false;
    followCursorWhilePlayingOrRecording(m_project->transportState());
    view->markDirty();
}

void ZBWaveViewController::followCursorWhilePlayingOrRecording(vesk::TransportState state) {
    if (state == vesk::TransportState::Idle) return;
    const Int64 cursor = m_project->shownCursorPosition();
    const Int64 length = activeLength();
    const vesk::Range visible = m_project->visibleRange();
    vesk::Range shown = visible;
    if (state == vesk::TransportState::Recording) {
        // A recording shorter than five seconds stays whole in view while the view shows less.
        const double fiveSeconds = m_project->workingFormat().sampleRate * 5.0;
        if (fiveSeconds > static_cast<double>(length) &&
            fiveSeconds > static_cast<double>(visible.m_length)) {
            shown.m_begin = 0;
            shown.m_length = length;
        }
    }
    shown = followingCursor(shown, cursor, length);
    if (state == vesk::TransportState::Recording &&
        (shown.m_begin != visible.m_begin || shown.m_length != visible.m_length))
        m_killTmpData = true;
    m_waveView->setRepresentedRange(shown);
    m_project->setVisibleRange(shown);
}

ZBWaveViewController::Int64 ZBWaveViewController::activeLength() const {
    auto document = m_project->document();
    return document ? document->lengthInFrames(m_project->activeRevisionID()) : 0;
}

// --- Project callbacks

void ZBWaveViewController::projectDidSwitchActiveRevision(ProjectRef, RevisionID revision,
                                                          RevisionID previousRevision) {
    auto document = m_project->document();
    if (!document) return;
    const bool changed = !document->hasDocumentRevision(previousRevision) ||
                         document->didAudioDataChangeBetweenRevisions(previousRevision, revision);
    m_killTmpData = true;
    if (!dispatch::isMainThread())
        reportFault(PXO_ERROR(667, "ZBWaveViewController documentDidChangeRevision is not on main thread!"));
    if (m_project->isRecording()) return;
    if (changed) {
        reloadWaveViewWithCurrentRevision();
        return;
    }
    // Same audio: the new key stands for the pyramid of the revision it was compared with (the
    // history's predecessor may hold other audio after an undo).
    if (revision != previousRevision)
        m_mipmapCache.linkKeys(cacheKeyForRevisionID(revision), cacheKeyForRevisionID(previousRevision));
    if (m_waveView) m_waveView->setMarkers(markersWithPreview(revision));
    requestRefresh();
}

void ZBWaveViewController::projectDidUpdateSelections(ProjectRef) {
    if (m_waveView) m_waveView->setSelections(m_project->allSelections());
}

void ZBWaveViewController::projectDidChangeVisibleRange(ProjectRef) {
    const vesk::Range visible = m_project->visibleRange();
    // The notice of a range the view shows and was refreshed for already (a gesture, a command, a
    // page turned while playing) asks for nothing more; a recording keeps its own throttle.
    if (m_waveView && m_project->transportState() != vesk::TransportState::Recording &&
        m_waveView->representedRange() == visible && m_waveView->refreshedRange() == visible)
        return;
    if (m_waveView) m_waveView->setRepresentedRange(visible);
    requestRefresh();
}

// --- Answers to the view

void ZBWaveViewController::waveViewDidChangeDisplayRange(ZBWaveView&, const vesk::Range& range) {
    wakeTick();
    m_project->setVisibleRange(range);
    m_restoreTo100PercentAfterRecording = range.m_begin == 0 && range.m_length == activeLength();
    if (m_project->transportState() == vesk::TransportState::Recording)
        m_killTmpData = true;
    else
        refreshForNewRange();
}

void ZBWaveViewController::waveViewDidChangeProposedSelection(ZBWaveView&, const vesk::Selection& selection) {
    wakeTick();
    m_project->setProposedSelection(selection);
    // The toolbar's label shows it at its next tick, which rests until told.
    foundation::NotificationCenter::defaultCenter().post(kDidChangeProposedSelectionNotification,
                                                         m_project.get());
}

void ZBWaveViewController::waveViewDidUpdateSelections(ZBWaveView&,
                                                       const std::vector<vesk::Selection>& selections) {
    wakeTick();
    m_project->setSelections(selections);
}

void ZBWaveViewController::waveViewDidChangeCursorPosition(ZBWaveView&, Int64 frame) {
    wakeTick();
    if (m_project->isRecording() || activeLength() == 0) return;
    m_project->moveCursorToPosition(frame);
}

namespace {

vesk::Range limitedToLength(vesk::Range range, vesk::Int64 length) {
    if (range.m_begin < 0) range.setBeginEnd(0, range.end());
    if (range.end() > length) range.setBeginEnd(range.m_begin, length);
    return range;
}

} // namespace

ZBWaveViewDelegate::ChannelData
ZBWaveViewController::avgDataForWaveViewRangeViewBounds(ZBWaveView& view, const vesk::Range& range,
                                                        const QRectF& viewBounds) {
    std::lock_guard lock(m_tmpDataLock);
    if (m_killTmpData.exchange(false)) m_tmpData.clear();
    auto document = m_project->document();
    if (!document) return m_tmpData;
    // Read on this worker: the revision may be one the history has just dropped (the empty one a
    // file read into a new document replaces), whose view a newer load brings.
    const auto revision = m_project->activeRevisionID();
    const auto held = document->readUnlessGone(revision, [&] {
        const vesk::Range limited = limitedToLength(range, document->lengthInFrames(revision));
        if (view.mode() == ZBWaveDisplayMode::RecordingLive) {
            updateLiveData(limited, viewBounds);
            return true;
        }
        (void)document->renderWaveFormEx(revision, limited, static_cast<Int64>(viewBounds.width()),
                                         vesk::WaveDocument::WaveFormModePeaks, m_tmpData);
        return true;
    });
    if (!held) m_tmpData.clear();
    return m_tmpData;
}

ZBWaveViewDelegate::ChannelData
ZBWaveViewController::wireFrameDataForWaveViewRangeViewBounds(ZBWaveView&, const vesk::Range& range,
                                                              const QRectF& viewBounds) {
    auto document = m_project->document();
    if (!document) return {};
    const auto revision = m_project->activeRevisionID(); // may have gone, as above
    std::lock_guard lock(m_tmpDataLock);
    const auto held = document->readUnlessGone(revision, [&] {
        const vesk::Range limited = limitedToLength(range, document->lengthInFrames(revision));
        return document->renderWaveFormEx(revision, limited, static_cast<Int64>(viewBounds.width()),
                                          vesk::WaveDocument::WaveFormModeRaw, m_tmpData);
    });
    if (!held) m_tmpData.clear();
    return m_tmpData;
}

void ZBWaveViewController::waveViewDidSelectMarkerAddToExistingSelection(const vesk::Marker& marker,
                                                                         bool addToExistingSelection) {
    m_project->selectMarker(marker.ID, addToExistingSelection);
    if (m_waveView) m_waveView->setSelectedMarkerIDs(m_project->selectedMarkerIDs());
}

void ZBWaveViewController::waveViewDidDeselectAllMarkers(ZBWaveView&) {
    m_project->deselectAllMarkers();
}

void ZBWaveViewController::waveViewDidAlterMarkers(ZBWaveView& view) {
    wakeTick();
    // A marker drag changes the document as a menu command does, under the same rule; refused, the
    // markers go back to where the document has them.
    if (!m_project->acceptsDocumentCommands()) {
        uip::beep();
        view.setMarkers(markersWithPreview(m_project->activeRevisionID()));
        return;
    }
    auto markers = documentMarkersOf(view.markers());
    // The view may still hold a longer document's length for a moment after an edit: a drag never
    // hands the project a marker outside the document, which it would refuse with an error.
    if (auto document = m_project->document())
        vesk::markerlayout::fitToLength(markers, document->lengthInFrames(m_project->activeRevisionID()));
    m_project->updateMarkers(markers);
}

void ZBWaveViewController::waveViewDidSetContextMarker(const pxo::optional<vesk::Marker>& marker) {
    m_project->setContextMarker(marker);
}

void ZBWaveViewController::waveViewDidSetChannelMuted(ZBWaveView&, Int64 channel, bool muted) {
    m_project->setChannelMuted(channel, muted);
}

bool ZBWaveViewController::waveViewIsChannelMuted(ZBWaveView&, Int64 channel) {
    return m_project->isChannelMuted(channel);
}
