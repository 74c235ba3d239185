#pragma once
// Runs one level meter of an editor window: while the document plays or records, reads the peak of
// its channel 24 times a second and shows it; when the run ends the meter glides back to zero. The
// peaks are values the audio threads publish on their own: reading them takes no lock and waits
// for nothing. Made with create() by the window controller, which holds it; it holds the project
// and listens to it. Main thread only.

#include "duvaver2/NRUIKit/Views/NRUIVUMeter/NRUIVUMeter.h"
#include "morva/project/MorvaProjectEventListener.h"
#include "morva/shell/ZBPlacedSubcontroller.h"

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>

class MorvaProject;

class ZBVUMeterController : public ZBPlacedSubcontroller, public MorvaProjectEventListener {
public:
    // Direction 1 fills from the other end (the right-hand meter); any other value is normal.
    static std::shared_ptr<ZBVUMeterController> create(std::shared_ptr<MorvaProject> project,
                                                       int32_t direction);
    ~ZBVUMeterController() override;

    QWidget* view() const override;
    NRUIVUMeter* vuView() const { return m_vuView; }

    int32_t assignedChannel() const { return m_assignedChannel; }
    void setAssignedChannel(int32_t channel) { m_assignedChannel = channel; }

    const QTimer* updateTimer() const { return m_updateTimer.get(); }
    void createUpdateTimer();
    void destroyUpdateTimer();
    // One meter update from the channel's current peak; nothing unless playing or recording.
    void refresh();

    // WaveEditorSubcontroller
    void configureWithNewDocument() override;
    void destroyEverything() override;
    void lockUserInterface() override {}
    void unlockUserInterface() override {}
    void switchColorScheme(const std::string&) override {}

    // MorvaProjectEventListener
    void projectDidBeginPlayback(ProjectRef) override;
    void projectDidBeginRecording(ProjectRef) override;
    void projectDidFinishPlayback(ProjectRef) override;
    void projectDidFinishRecording(ProjectRef) override;

private:
    ZBVUMeterController(std::shared_ptr<MorvaProject> project, int32_t direction);

    void runDidFinish();

    std::shared_ptr<MorvaProject> m_project;
    int32_t m_vuDirection;
    int32_t m_assignedChannel = 0;
    QPointer<NRUIVUMeter> m_vuView;
    std::unique_ptr<QTimer> m_updateTimer;
};
