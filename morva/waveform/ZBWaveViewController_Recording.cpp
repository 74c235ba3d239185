// The live waveform while the document records: the view's recording modes, the averages extended
// with each request, and the return to the finished document.
#include "morva/waveform/ZBWaveViewController.h"

#include "morva/waveform/ZBRecordingPeaks.h"
#include "morva/waveform/ZBWaveView.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

// The preference is read afresh at each call, so the mode follows its value at the moment
// recording begins.
void ZBWaveViewController::switchToRecordingMode() {
    if (!m_waveView) return;
    const bool live = m_userDefaults->boolForKey(kUpdateDuringRecordingKey);
    m_waveView->switchMode(live ? ZBWaveDisplayMode::RecordingLive : ZBWaveDisplayMode::RecordingHidden);
}

void ZBWaveViewController::projectDidBeginRecording(ProjectRef) {
    m_killTmpData = true;
    {
        // Half a second before the cursor, so the first update overlaps what was there.
        std::lock_guard lock(m_tmpDataLock);
        m_desiredAccumulator = 0.0;
        // At 44100 Hz a cursor at 100000 gives 100000 - 22050 = 77950, while one at 10000 would
        // give -12050 and is raised to 0 below.
        const double from =
            static_cast<double>(m_project->cursorPosition()) + m_project->workingFormat().sampleRate * -0.5;
        m_lastRecordingDataUpdateOffset = std::max<Int64>(static_cast<Int64>(from), 0);
    }
    switchToRecordingMode();
}

ZBWaveViewController::Int64 ZBWaveViewController::recordingDataUpdateOffset() {
    std::lock_guard lock(m_tmpDataLock);
    return m_lastRecordingDataUpdateOffset;
}

void ZBWaveViewController::projectDidChangeRecordingPosition(ProjectRef) {
    const Int64 position = m_project->cursorPosition();
    // The length only grows here: recording over the middle of a longer document must not cut off
    // the part behind the cursor.
    if (m_waveView && m_waveView->documentLength() < position) m_waveView->setDocumentLength(position);
}

void ZBWaveViewController::projectDidChangeCursorPosition(ProjectRef) {
    // During a recording the offset belongs to updateLiveData. Moving it to the cursor here would
    // leave the next update an empty fresh range and skip the frames just recorded.
    if (m_project->isRecording()) return;
    std::lock_guard lock(m_tmpDataLock);
    m_lastRecordingDataUpdateOffset = m_project->cursorPosition();
}

void ZBWaveViewController::projectDidFinishRecording(ProjectRef) {
    if (!dispatch::isMainThread())
        reportFault(PXO_ERROR(666, "ZBWaveViewController documentDidEndRecording is not on main thread!"));
    m_killTmpData = true;
    if (m_waveView) m_waveView->switchMode(ZBWaveDisplayMode::Normal);
    m_mipmapCache.release();
    // The reload returns early while the project still records, so this notification has to arrive
    // after that state has ended.
    reloadWaveViewWithCurrentRevision();
}

// Needs an open document, and a caller that holds m_tmpDataLock, since the offset is read and
// moved here without taking it.
void ZBWaveViewController::updateLiveData(const vesk::Range& range, const QRectF& viewBounds) {
    auto document = m_project->document();
    const auto revision = m_project->activeRevisionID();
    const vesk::Range visible = m_project->visibleRange();
    const Int64 cursor = document->cursorPositionInFrames(revision);
    vesk::Range fresh;
    fresh.setBeginEnd(m_lastRecordingDataUpdateOffset, cursor);
    // Moved before the branch, so the first full rendering also counts as having covered
    // everything up to the cursor.
    m_lastRecordingDataUpdateOffset = cursor;
    if (m_tmpData.empty()) {
        (void)document->renderWaveFormEx(revision, range, static_cast<Int64>(viewBounds.width()),
                                         vesk::WaveDocument::WaveFormModePeaks, m_tmpData);
        return;
    }
    update_existing_data(m_tmpData, fresh, visible, *document, revision,
                         m_project->workingFormat().sampleRate, m_desiredAccumulator);
}

void ZBWaveViewController::scrollToSelectionVisibleIfNotVisibleAlready() {
    if (m_restoreTo100PercentAfterRecording) {
        changeDisplayRange(vesk::Range(0, activeLength()));
        return;
    }
    const auto target = firstSelectionWidenedBy(2);
    if (!target) return;
    const vesk::Range shown = displayRange();
    // Both ends must be in view: with 200 to 400 shown, a target of 100 to 300 still changes the
    // range.
    if (target->m_begin >= shown.m_begin && target->end() <= shown.end()) return;
    changeDisplayRange(*target);
}
