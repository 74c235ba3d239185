#pragma once
// Runs an editor window's transport bar and answers the transport commands of the menus: play,
// play selection, record, stop, pause, loop, go to the beginning, the end, a marker or a typed
// location, and the playback speed. Every command is a call on the window's project, a Play,
// Play Selection or Record asked for before the document's audio or the devices are there once
// they are; the bar follows the project's playback and recording callbacks.
// Made with create() by the window controller, which holds it; it holds the project and listens
// to it. Main thread only.

#include "morva/project/MorvaProjectEventListener.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "morva/shell/ZBTransportView.h"
#include "platform/foundation/NotificationCenter.h"
#include "vesk/devices/AudioDeviceCatalogue.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class MorvaProject;
class ZBCustomLocationPanelController;

class ZBTransportController : public ZBPlacedSubcontroller,
                              public MorvaProjectEventListener,
                              public std::enable_shared_from_this<ZBTransportController> {
public:
    static constexpr double kScrollAfterRecordingDelayMs = 10;

    // Registers with the project as a listener. `beep` sounds a refused speed command.
    static std::shared_ptr<ZBTransportController> create(std::shared_ptr<MorvaProject> project,
                                                         std::function<void()> beep = defaultBeep);
    static void defaultBeep();
    ~ZBTransportController() override;

    QWidget* view() const override;
    ZBTransportView* transportView() const { return m_transportView; }

    void play();
    void playSelection();
    void record();
    void stopX();
    void pause();
    void toggleLoop();
    void gotoNextMarker();
    void gotoPrevMarker();
    void gotoBeginning();
    void gotoEnd();
    void gotoCustomLocation();
    // The rate of the sender's tag (a menu item's); a sender without a known tag beeps.
    void changePlaybackSpeed(QObject* sender);
    // Menu-item tag to playback rate.
    static std::map<int64_t, float> playbackRates();
    void updateLoopButonState();
    // The go-to sheet while it shows.
    ZBCustomLocationPanelController* customLocationPanel() const { return m_customLocationPanel.get(); }

    bool validateMenuItem(uip::MenuItemState& item) override;
    // Record, from the bar or a menu, starts only where the project accepts document commands;
    // while recording it pauses.
    bool mayPerform(const std::string& action) const override;

    // WaveEditorSubcontroller
    void configureWithNewDocument() override;
    void destroyEverything() override {}
    void lockUserInterface() override;
    void unlockUserInterface() override;
    void switchColorScheme(const std::string&) override {}

    // MorvaProjectEventListener
    void projectDidSwitchActiveRevision(ProjectRef, RevisionID revision, RevisionID previous) override;
    void projectDidBeginPlayback(ProjectRef) override;
    void projectDidFinishPlayback(ProjectRef) override;
    void projectDidBeginRecording(ProjectRef) override;
    void projectDidFinishRecording(ProjectRef) override;
    void projectDidChangeLoopStatus(ProjectRef) override;
    void projectDidChangeCommandAcceptance(ProjectRef) override;
    void projectDidPostError(ProjectRef, pxo::Error) override;

private:
    ZBTransportController(std::shared_ptr<MorvaProject> project, std::function<void()> beep);

    void wireButtons();
    bool activeRevisionHasAudio() const;
    void updatePlayableAudio();
    // Whether the bar's record button may start a recording now: the project's rule.
    void updateRecordAcceptance();
    // A Play asked for while the document is still idle and waits for its first audio (the
    // sound file that opened the window is still being read in) or for the sound devices (still
    // being chosen at start-up) is kept until both are there; so is a Play Selection or a Record
    // asked for while the devices are chosen. The latest one asked for is kept, then carried out,
    // or refused as it would have been once they are there; a device still missing is asked for
    // once more by the command, which tells in words when there is none.
    enum class KeptCommand { None, Play, PlaySelection, Record };
    bool documentIsIdle() const;
    bool playWaitsForFirstAudio() const;
    bool waitsForDevices(vesk::devices::AudioObjectPropertyScope direction) const;
    void runKeptCommandOnceReady();

    std::shared_ptr<MorvaProject> m_project;
    std::function<void()> m_beep;
    QPointer<ZBTransportView> m_transportView;
    std::unique_ptr<ZBCustomLocationPanelController> m_customLocationPanel;
    KeptCommand m_keptCommand = KeptCommand::None;
    // Another window's device choice changes what this bar may enable.
    foundation::NotificationCenter::Observer m_devicesObserver;
};
