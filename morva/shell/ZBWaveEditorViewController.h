#pragma once
// Hosts an editor window's waveform and overview: makes the waveform and overview controllers with
// their views in two anchors of its own view (the overview strip with the side panel above the
// waveform), passes the window's fan-out messages on to both (the waveform first), drives both from
// one timer at the preferences' refresh rate, greys the whole area while the window is locked, and
// puts the waveform controller into the responder chain right after itself, so its selection, zoom
// and scroll commands are reached from the menu bar.
// Made with create() by the window controller, which places it and holds it. Main thread only.

#include "morva/shell/ZBAnchorView.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "vesk/foundation/Types.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class MorvaProject;
class ZBMiniMapController;
class ZBWaveViewController;

class ZBWaveEditorViewController : public ZBPlacedSubcontroller,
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
    const QTimer* updateTimer() const { return m_updateTimer.get(); }
    // One tick per 1/rate seconds; rates below one a second (zero, negative, unreadable) count as one.
    static std::chrono::milliseconds updateIntervalForRate(float ticksPerSecond);
    void createUpdateTimer();
    void destroyUpdateTimer();
    // The timer's beat: the waveform controller, then the overview controller.
    void tick();

    // The silence detector's preview markers.
    void addFakeMarkersForRanges(const std::vector<vesk::Range>& ranges);
    void clearFakeMarkers();

    // WaveEditorSubcontroller
    void configureWithNewDocument() override;
    void destroyEverything() override;
    void lockUserInterface() override;
    void unlockUserInterface() override;
    void switchColorScheme(const std::string& schemeName) override;

private:
    ZBWaveEditorViewController(std::shared_ptr<MorvaProject> project, foundation::UserDefaults& defaults);

    void spawnMiniMapController();
    void spawnWaveViewController();

    std::shared_ptr<MorvaProject> m_project;
    foundation::UserDefaults& m_defaults;
    QPointer<ZBAnchorView> m_view;
    QPointer<ZBAnchorView> m_miniMapAnchor, m_waveViewAnchor;
    std::shared_ptr<ZBMiniMapController> m_miniMapController;
    std::shared_ptr<ZBWaveViewController> m_waveViewController;
    std::unique_ptr<QTimer> m_updateTimer;
    foundation::NotificationCenter::Observer m_refreshIntervalObserver;
};
