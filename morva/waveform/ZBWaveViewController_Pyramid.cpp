// The peak pyramid of long documents: reload of the active revision, the generation job and the
// peak cache's upkeep.
#include "morva/waveform/ZBWaveViewController.h"

#include "morva/waveform/ZBWaveView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "vesk/document/WaveFormLevels.h"
#include "vesk/support/SelectionManager.h"

#include <algorithm>
#include <cmath>

namespace {

bool isLong(vesk::Int64 length, double sampleRate) {
    return static_cast<double>(length) > sampleRate * 5.0;
}

} // namespace

ZBWaveViewController::Int64 ZBWaveViewController::mapWidthForViewWidth(double width) {
    const auto steps = width > 0 ? static_cast<Int64>(width / static_cast<double>(kWidthClassStep)) : 0;
    return std::max<Int64>(steps, 1) * kWidthClassStep;
}

ZBWaveViewController::Int64 ZBWaveViewController::mapWidth() const {
    return mapWidthForViewWidth(m_waveView ? m_waveView->bounds().width() : 0);
}

std::string ZBWaveViewController::cacheKeyForRevisionID(vesk::WaveDocumentRevisionID revision) const {
    return std::to_string(revision.value) + "_" + std::to_string(mapWidth());
}

size_t ZBWaveViewController::firstLevelIndexForZoom(double zoom) {
    size_t nearest = 0;
    for (size_t i = 1; i < kLevelFactors.size(); ++i)
        if (std::fabs(zoom - static_cast<double>(kLevelFactors[i])) <
            std::fabs(zoom - static_cast<double>(kLevelFactors[nearest])))
            nearest = i;
    return nearest;
}

std::vector<ZBWaveViewController::Int64>
ZBWaveViewController::levelCountsForDocument(Int64 length, double sampleRate, Int64 width) {
    // Pyramids are drawn only for more than five seconds in view, on a view narrower than two
    // width classes: no level finer than this is ever picked.
    const double finest =
        std::ceil(static_cast<double>(length) * 2.0 * static_cast<double>(width) / (5.0 * sampleRate));
    std::vector<Int64> counts;
    for (const Int64 factor : kLevelFactors) {
        const Int64 count = factor * width;
        if (!(static_cast<double>(count) >= finest)) {
            counts.push_back(count);
            continue;
        }
        counts.push_back(std::max(static_cast<Int64>(finest), Int64{1}));
        break;
    }
    return counts;
}

bool ZBWaveViewController::isGenerating(const std::string& key) const {
    const auto entry = m_workList.find(key);
    return entry != m_workList.end() && entry->second;
}

bool ZBWaveViewController::isGeneratingAny() const {
    return std::any_of(m_workList.begin(), m_workList.end(), [](const auto& entry) { return entry.second; });
}

std::vector<vesk::Marker>
ZBWaveViewController::markersWithPreview(vesk::WaveDocumentRevisionID revision) const {
    auto markers = m_project->document()->allMarkers(revision);
    markers.insert(markers.end(), m_fakeMarkers.begin(), m_fakeMarkers.end());
    return markers;
}

ZBWaveViewController::RevisionState ZBWaveViewController::activeRevisionState() const {
    auto document = m_project->document();
    auto manager = m_project->selectionManager();
    RevisionState state;
    state.revision = m_project->activeRevisionID();
    state.cursor = document->cursorPositionInFrames(state.revision);
    state.length = document->lengthInFrames(state.revision);
    state.selections = manager->allSelections(state.length);
    state.markers = markersWithPreview(state.revision);
    state.selectedMarkerIDs = manager->selectedMarkerIDs();
    state.format = m_project->workingFormat();
    return state;
}

void ZBWaveViewController::handOver(ZBSharedPeakPyramid pyramid, const RevisionState& state,
                                    bool ignoreMetadata) {
    if (!m_waveView) return;
    m_waveView
        ->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
            std::move(pyramid), state.cursor, state.length, state.selections, state.markers,
            state.selectedMarkerIDs, state.format, ignoreMetadata);
}

void ZBWaveViewController::reloadWaveViewWithCurrentRevision() {
    if (!dispatch::isMainThread())
        reportFault(
            PXO_ERROR(665, "ZBWaveViewController reloadWaveViewWithCurrentRevision is not on main thread!"));
    if (!m_project->document() || m_project->isRecording()) return;

    const RevisionState state = activeRevisionState();
    // Presses map onto the active revision at once, though its peaks may come later: the old
    // revision's length would pin every point of the new range to its end, and a drag of its
    // markers would write them back over the new revision's.
    if (m_waveView) m_waveView->setDocumentLengthAndMarkers(state.length, state.markers);
    const vesk::Range visible = m_project->visibleRange();
    if (visible.m_length > state.length || visible.m_length == 0) {
        const vesk::Range whole(0, state.length);
        m_project->setVisibleRange(whole);
        if (m_waveView) m_waveView->setRepresentedRange(whole);
    }
    const std::string key = cacheKeyForRevisionID(state.revision);
    const Int64 width = mapWidth();

    auto cached = m_pyramids.filled(
        [&](ZBPeakPyramid& buffers) { return m_mipmapCache.retrievePeaksReusing(key, buffers); });
    if (cached) {
        handOver(std::move(cached), state, false);
        requestRefresh();
        return;
    }
    // The view keeps what it shows until the running generation delivers.
    if (m_workList[key]) return;
    if (!isLong(state.length, state.format.sampleRate)) {
        handOver(std::make_shared<const ZBPeakPyramid>(), state, false);
        requestRefresh();
        return;
    }
    const double zoom = static_cast<double>(state.length) / static_cast<double>(visible.m_length);
    startGeneration(key, state, width, firstLevelIndexForZoom(zoom));
    requestRefresh();
}

void ZBWaveViewController::startGeneration(const std::string& key, const RevisionState& state, Int64 width,
                                           size_t firstLevel) {
    if (m_generatorCounter++ == 0)
        foundation::NotificationCenter::defaultCenter().post(kDidStartGeneratingNotification);
    m_workList[key] = true;
    wakeTick();
    dispatch::globalQueue(dispatch::Priority::High)
        ->async([self = shared_from_this(), document = m_project->document(), key, state, width, firstLevel,
                 ticket = m_peakJobs->begin()]() mutable {
            self->generate(document, key, state, width, firstLevel);
            ticket.reset();
            // The window may have closed meanwhile: the controller and the document are let go on
            // the main thread, whose objects they hold.
            dispatch::mainQueue()->async([self = std::move(self), document = std::move(document)] {});
        });
}

void ZBWaveViewController::generate(const std::shared_ptr<const vesk::WaveDocument>& document,
                                    const std::string& key, const RevisionState& state, Int64 width,
                                    size_t firstLevel) {
    ZBPeakPyramid pyramid;
    if (isLong(state.length, state.format.sampleRate)) {
        // Every level from one read of the document; the level nearest the zoom is shown first.
        const std::vector<Int64> counts =
            levelCountsForDocument(state.length, state.format.sampleRate, width);
        firstLevel = std::min(firstLevel, counts.size() - 1);
        const bool rendered =
            bool(vesk::renderWaveFormLevels(*document, state.revision, vesk::Range(0, state.length), counts,
                                            pyramid, &m_peakJobs->cancelled()));
        // The window has closed, or the history has dropped the revision: nothing to show or keep.
        // After a close, nothing to wait for on the main queue either, which may be waiting for the
        // bundle's removal, which waits for this job.
        if (!rendered || m_peakJobs->isCancelled()) {
            dispatch::mainQueue()->async([self = shared_from_this(), key] {
                self->m_workList[key] = false;
                self->countGenerationEnded();
            });
            return;
        }
        auto first = std::make_shared<const ZBPeakPyramid>(ZBPeakPyramid{pyramid[firstLevel]});
        dispatch::mainQueue()->sync([&] {
            countGenerationEnded();
            deliverGenerated(std::move(first), state, true);
        });
        {
            std::lock_guard lock(m_peakFilesLock);
            if (m_writesPeakFiles) m_mipmapCache.setPeaks(key, pyramid);
        }
        // The file read back into the spare: here a kernel read into pages is slow the first time
        // even after user code wrote them, so the first cached reload would pay for it.
        m_pyramids.prepareSpare(
            [&](ZBPeakPyramid& buffers) { return m_mipmapCache.retrievePeaksReusing(key, buffers); });
    }
    auto whole = m_pyramids.share(std::move(pyramid));
    dispatch::mainQueue()->sync([&] {
        m_workList[key] = false;
        deliverGenerated(std::move(whole), state, false);
    });
}

void ZBWaveViewController::countGenerationEnded() {
    if (--m_generatorCounter == 0)
        foundation::NotificationCenter::defaultCenter().post(kDidEndGeneratingNotification);
}

void ZBWaveViewController::deliverGenerated(ZBSharedPeakPyramid pyramid, const RevisionState& state,
                                            bool withState) {
    auto document = m_project->document();
    if (!document) return;
    const auto active = m_project->activeRevisionID();
    // Another revision shown now takes the pyramid only when its audio is the same (a marker or
    // tag edit during the generation).
    if (active != state.revision && !(document->hasDocumentRevision(active) &&
                                      !document->didAudioDataChangeBetweenRevisions(active, state.revision)))
        return;
    // The first delivery brings the active revision's format, cursor, selections and markers as
    // they are now, not as the job began: a view that never got the format draws no channels.
    handOver(std::move(pyramid), withState ? activeRevisionState() : state, !withState);
}

// --- Peak cache upkeep

void ZBWaveViewController::projectDidFinishSaveOperation(ProjectRef, vesk::Path) {
    m_mipmapCache.save();
}

void ZBWaveViewController::projectDidRebase(ProjectRef) {
    m_mipmapCache.save();
    if (auto document = m_project->document())
        (void)m_mipmapCache.initWithPath(document->path().pathByAppendingPathComponent("peaks"));
}
