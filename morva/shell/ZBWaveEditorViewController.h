#pragma once
// Hosts an editor window's waveform and overview: makes the waveform and overview controllers with
// their views in two anchors of its own view (the overview strip with the side panel above the
// waveform), passes the window's fan-out messages on to both (the waveform first), drives both from
// one timer at the preferences' refresh rate, greys the whole area while the window is locked, and
// puts the waveform controller into the responder chain right after itself, so its selection, zoom
// and scroll commands are reached from the menu bar.
// The timer beats while something the ticks follow can change (playback, recording, a long
// command, a peak generation, a gesture, an animation, a refresh asked for) and rests otherwise;
// the project's callbacks and the waveform controller's requests wake it on its grid, so the ticks
// that show something come at the same times as before.
// Made with create() by the window controller, which places it and holds it; it listens to the
// project. Main thread only.

#include "morva/project/MorvaProjectEventListener.h"
#include "morva/shell/ZBAnchorView.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/RefreshTimer.h"
#include "vesk/foundation/Types.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

class MorvaProject;
class ZBMiniMapController;
class ZBWaveViewController;

class ZBWaveEditorViewController : public ZBPlacedSubcontroller,
                                   public MorvaProjectEventListener,
                                   public std::enable_shared_from_this<ZBWaveEditorViewController> {
public:
    static constexpr double kMiniMapHeight = 48;

    // The refresh rate is read from `defaults`, which must outlive the controller.
    static std::shared_ptr<ZBWaveEditorViewController>
    create(std::shared_ptr<MorvaProject> project,
           foundation::UserDefaults& defaults = foundation::UserDefaults::standard());
    ~ZBWaveEditorViewController() override;

    QWidget* view() const override;
    ZBAnchorView* miniMapAnchor() const { return m_miniMapAnchor; }
    ZBAnchorView* waveViewAnchor() const { return m_waveViewAnchor; }
    // Both exist from configureWithNewDocument on.
    ZBMiniMapController* miniMapController() const { return m_miniMapController.get(); }
    ZBWaveViewController* waveViewController() const { return m_waveViewController.get(); }

    // The refresh timer; none before configuration and after destroyEverything.
    const uip::RefreshTimer* updateTimer() const { return m_updateTimer.get(); }
    // One tick per 1/rate seconds; rates below one a second (zero, negative, unreadable) count as one.
    static std::chrono::milliseconds updateIntervalForRate(float ticksPerSecond);
    void createUpdateTimer();
    void destroyUpdateTimer();
    // The timer's beat: the waveform controller, then the overview controller.
    void tick();
    // Whether a later tick may find something to show without being woken: the timer beats on
    // while it may.
    bool somethingCanChange() const;

    // The silence detector's preview markers.
    void addFakeMarkersForRanges(const std::vector<vesk::Range>& ranges);
    void clearFakeMarkers();

    // WaveEditorSubcontroller
    void configureWithNewDocument() override;
    void destroyEverything() override;
    void lockUserInterface() override;
    void unlockUserInterface() override;
    void switchColorScheme(const std::string& schemeName) override;

    // MorvaProjectEventListener: the callbacks after which a tick may have work wake the timer.
    void projectDidBeginRecording(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidSwitchActiveRevision(ProjectRef, RevisionID, RevisionID) override { wakeUpdateTimer(); }
    void projectDidChangeCursorPosition(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidChangePlaybackPosition(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidChangeRecordingPosition(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidFinishRecording(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidBeginPlayback(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidFinishPlayback(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidBeginImport(ProjectRef, vesk::Path) override { wakeUpdateTimer(); }
    void projectDidFinishImport(ProjectRef, vesk::Path) override { wakeUpdateTimer(); }
    void projectDidBeginApplyingEffect(ProjectRef, std::string) override { wakeUpdateTimer(); }
    void projectDidFinishApplyingEffect(ProjectRef, std::string) override { wakeUpdateTimer(); }
    void projectDidBeginPaste(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidFinishPaste(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidRebase(ProjectRef) override { wakeUpdateTimer(); }
    void projectDidChangeVisibleRange(ProjectRef) override { wakeUpdateTimer(); }

private:
    ZBWaveEditorViewController(std::shared_ptr<MorvaProject> project, foundation::UserDefaults& defaults);

    void spawnMiniMapController();
    void spawnWaveViewController();
    void wakeUpdateTimer();

    std::shared_ptr<MorvaProject> m_project;
    foundation::UserDefaults& m_defaults;
    QPointer<ZBAnchorView> m_view;
    QPointer<ZBAnchorView> m_miniMapAnchor, m_waveViewAnchor;
    std::shared_ptr<ZBMiniMapController> m_miniMapController;
    std::shared_ptr<ZBWaveViewController> m_waveViewController;
    std::unique_ptr<uip::RefreshTimer> m_updateTimer;
    // Between lockUserInterface and unlockUserInterface: a long command runs.
    bool m_locked = false;
    foundation::NotificationCenter::Observer m_refreshIntervalObserver;
};
