#pragma once
// Connects one document's project to the overview strip: renders the envelope of the whole
// document in the background whenever the audio changes, keeps the box and the cursor in step
// with the project on the editor's tick, makes every range the strip asks for the project's
// visible range, and passes scheme changes on to the strip and the side panel.
//
// Always made with create(); main thread only, except the envelope's rendering on the
// default-priority global queue. Renders may overlap: each carries a number, and only the newest
// request's envelope reaches the strip.
#include "morva/project/MorvaProject.h"
#include "morva/project/MorvaProjectEventListener.h"
#include "morva/project/WaveEditorSubcontroller.h"
#include "morva/waveform/ZBIdleTickMark.h"
#include "morva/waveform/ZBMiniMapViewDelegate.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class ZBMiniMapView;
class ZBWaveEditorSidebarView;

class ZBMiniMapController : public MorvaProjectEventListener,
                            public WaveEditorSubcontroller,
                            public ZBMiniMapViewDelegate,
                            public std::enable_shared_from_this<ZBMiniMapController> {
public:
    // The user default that chooses between modes 1 and 2 while recording.
    static constexpr const char* kUpdateDuringRecordingKey = "waveViewUpdateDuringRecording";

    // Registers the controller with the project. The recording default is read from `defaults`,
    // which must outlive the controller.
    static std::shared_ptr<ZBMiniMapController>
    create(std::shared_ptr<MorvaProject> project,
           foundation::UserDefaults& defaults = foundation::UserDefaults::standard());
    ZBMiniMapController(const ZBMiniMapController&) = delete;
    ZBMiniMapController& operator=(const ZBMiniMapController&) = delete;

    // The views the window lays out (owned by it); the controller becomes the strip's delegate.
    void setMiniMapView(ZBMiniMapView* view);
    ZBMiniMapView* miniMapView() const;
    void setSidebarView(ZBWaveEditorSidebarView* view);
    ZBWaveEditorSidebarView* sidebarView() const;

    // Where the envelope renders; tests hold renders back to finish them in another order.
    void setRenderQueue(std::shared_ptr<dispatch::Queue> queue) { m_renderQueue = std::move(queue); }

    // --- WaveEditorSubcontroller
    // Follows the recording default from now on and renders the first envelope.
    void configureWithNewDocument() override;
    void destroyEverything() override;
    void lockUserInterface() override;
    void unlockUserInterface() override;
    void switchColorScheme(const std::string& schemeName) override;

    // Renders the active revision's envelope at the strip's width; the strip's box covers the
    // whole document until the next tick.
    void renderMiniMap();
    // The refresh timer's beat, right after the waveform controller's: box and cursor follow the
    // project, animated only while the transport is idle.
    void tick();

    // --- MorvaProjectEventListener
    void projectDidBeginRecording(ProjectRef project) override;
    void projectDidSwitchActiveRevision(ProjectRef project, RevisionID revision,
                                        RevisionID previousRevision) override;
    void projectDidFinishRecording(ProjectRef project) override;
    void projectDidChangeVisibleRange(ProjectRef project) override;

    // --- ZBMiniMapViewDelegate
    void miniMapDidChangeDisplayRangeIsFinalSelection(ZBMiniMapView& view, const vesk::Range& range,
                                                      bool isFinalSelection) override;

private:
    ZBMiniMapController(std::shared_ptr<MorvaProject> project, foundation::UserDefaults& defaults);

    // Mode 1 or 2, as the recording default says.
    void switchToRecordingMode();

    std::shared_ptr<MorvaProject> m_project;
    foundation::UserDefaults& m_defaults;
    // What the last tick found while idle; nothing while the document plays or records.
    std::optional<ZBIdleTickMark> m_idleTickMark;
    QPointer<ZBMiniMapView> m_miniMapView;
    QPointer<ZBWaveEditorSidebarView> m_sidebarView;
    std::shared_ptr<dispatch::Queue> m_renderQueue = dispatch::globalQueue(dispatch::Priority::Default);
    // The number of the newest render asked for; an older one finishing later is dropped.
    uint64_t m_renderRequest = 0;
    foundation::NotificationCenter::Observer m_updateDuringRecordingObserver;
};
