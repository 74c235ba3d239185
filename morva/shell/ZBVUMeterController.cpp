/*
 * Turns the project's begin and finish callbacks into the life of one repeating timer that feeds a
 * level meter. A begin callback creates the timer, each tick copies the current peak of one
 * channel to the meter, and a finish callback drops the timer before the meter glides down.
 */
#include "morva/shell/ZBVUMeterController.h"

#include "duvaver2/NRUIKit/Views/NRUIVUMeter/NRUIVUMeter.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/DisplayRefreshTimer.h"
#include "morva/shell/ZBWaveEditorContentView.h"
#include "platform/ui/Animator.h"
#include "vesk/document/WaveDocument.h"

using vesk::TransportState;

std::shared_ptr<ZBVUMeterController> ZBVUMeterController::create(std::shared_ptr<MorvaProject> project,
                                                                 int32_t direction) {
    std::shared_ptr<ZBVUMeterController> controller(new ZBVUMeterController(std::move(project), direction));
    // Registering needs a shared pointer to the controller, which does not exist yet inside the
    // constructor.
    controller->m_project->registerListener(controller);
    return controller;
}

ZBVUMeterController::ZBVUMeterController(std::shared_ptr<MorvaProject> project, int32_t direction)
    : m_project(std::move(project)), m_vuDirection(direction),
      m_vuView(uip::View::create<NRUIVUMeter>(
          QRectF(0, 0, ZBWaveEditorContentView::kMeterWidth, ZBWaveEditorContentView::kMeterHeight))) {}

ZBVUMeterController::~ZBVUMeterController() {
    m_project->unregisterListener({});
    // A placed view belongs to its parent widget, so only one that was never placed is deleted
    // here.
    if (m_vuView && !m_vuView->parent()) delete m_vuView.data();
}

QWidget* ZBVUMeterController::view() const {
    return m_vuView;
}

void ZBVUMeterController::configureWithNewDocument() {
    if (m_vuView) m_vuView->setInverted(m_vuDirection == 1);
}

void ZBVUMeterController::destroyEverything() {
    destroyUpdateTimer();
}

void ZBVUMeterController::createUpdateTimer() {
    // A glide to zero left from the last run would fight the new levels.
    if (m_vuView) uip::Animator::shared().cancel(static_cast<const QObject*>(m_vuView.data()), "volume");
    // The callback may hold a bare this because the timer is a member and goes with the
    // controller. Assigning also drops a timer still left from an earlier run, so there is one at
    // most.
    m_updateTimer = makeDisplayRefreshTimer([this] { refresh(); });
}

void ZBVUMeterController::destroyUpdateTimer() {
    m_updateTimer.reset();
}

void ZBVUMeterController::refresh() {
    auto document = m_project->document();
    if (!document || !m_vuView) return;
    // Works on a copy: with one channel, assigned channel 1 reads channel 0, but m_assignedChannel
    // stays 1 and counts again once the format has two.
    int32_t channel = m_assignedChannel;
    // A mono document shows its one channel on both meters.
    if (channel < 0 || channel >= m_project->workingFormat().channelCount) channel = 0;
    switch (m_project->transportState()) {
    case TransportState::Recording:
        m_vuView->setVolume(document->recordingPeakForchannel(channel));
        break;
    case TransportState::Playing:
        m_vuView->setVolume(document->playbackPeakForChannel(channel));
        break;
    default:
        break;
    }
}

void ZBVUMeterController::runDidFinish() {
    // The timer goes first, so that no later refresh sets a level against the glide.
    destroyUpdateTimer();
    if (m_vuView) m_vuView->animateVolume(0);
}

void ZBVUMeterController::projectDidBeginPlayback(ProjectRef) {
    createUpdateTimer();
}

void ZBVUMeterController::projectDidBeginRecording(ProjectRef) {
    createUpdateTimer();
}

void ZBVUMeterController::projectDidFinishPlayback(ProjectRef) {
    runDidFinish();
}

void ZBVUMeterController::projectDidFinishRecording(ProjectRef) {
    runDidFinish();
}
