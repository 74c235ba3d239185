#pragma once
// The device button of an editor window's title bar and its popover: the machine's audio inputs
// and outputs, the current one of each in green, and the output volume of the window's document.
// A click on a device makes it the application's device and remembers its UID: on a worker, after
// any device choice under way, so that the click returns at once; the lists and the other windows
// learn the outcome on the main queue. A device that fails to open shows the error and stays
// unchosen, so a second click tries it again.
// The devices are asked of the sound server on a worker, so a late or silent server never holds
// the window up: the popover shows the last lists read at once and fills in when the server
// answers; until a list has been read, an empty list says that it waits for the sound server. An
// open popover asks again after every device choice, which the server's coming brings about.
// Made with create() by the window controller, which holds it; it holds the project and listens
// to it, and is the delegate of both lists. Main thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButton.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "morva/project/MorvaProjectEventListener.h"
#include "morva/shell/ZBPlacedSubcontroller.h"
#include "platform/foundation/NotificationCenter.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/foundation/optional.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class MorvaProject;
class NRUILabel;

class ZBDeviceSelectorController : public ZBPlacedSubcontroller,
                                   public MorvaProjectEventListener,
                                   public NRListViewDelegate,
                                   public std::enable_shared_from_this<ZBDeviceSelectorController> {
public:
    // Posted on the default centre after a device choice, whether the device opened or not.
    static constexpr const char* kDevicesDidChangeNotification = "MorvaAudioDevicesDidChange";
    static constexpr double kCellHeight = 22;
    // Shown over a list that is empty while the sound server has not yet answered.
    static inline const QString kWaitingForServerText = QStringLiteral("Waiting for the sound server\u2026");

    struct DeviceLists {
        std::vector<vesk::devices::AudioDeviceInfo> inputs;
        std::vector<vesk::devices::AudioDeviceInfo> outputs;
        // False when the sound server could not be asked: the lists say nothing then.
        bool read = true;
    };
    struct Hooks {
        std::function<void()> beep;
        std::function<void(const pxo::Error&)> showError;
        // Asks for the devices present; run on a worker, it may wait for the sound server.
        std::function<DeviceLists()> listDevices;
    };
    // Registers with the project as a listener. Hooks left empty beep, show the error window and
    // list the catalogue's devices.
    static std::shared_ptr<ZBDeviceSelectorController> create(std::shared_ptr<MorvaProject> project,
                                                              Hooks hooks = {});
    ~ZBDeviceSelectorController() override;

    // The title-bar button.
    QWidget* view() const override;
    // The popover and its parts, made when first asked for: most windows never show them.
    QWidget* devicePopover();
    NRUISlider* outputVolumeSlider();
    NRUIListView* inputDeviceListView();
    NRUIListView* outputDeviceListView();

    // Asks for the devices present on a worker, unless an asking is still under way; the lists
    // take the answer on the main queue.
    void updateDevices();
    // Shows the popover below the sender with the devices last listed, and asks for them afresh.
    void showDevicePopup(QWidget* sender);
    // The slider moved: the document's playback volume and the remembered gain.
    void volumeChange();

    // NRListViewDelegate
    int64_t numRowsInListView(NRUIListView& listView) override;
    uip::View* cellForIndexInListView(int64_t row, NRUIListView& listView) override;
    NRListViewCellData cellDataForIndexInListView(int64_t row, NRUIListView& listView) override;
    double cellHeightForIndexInListView(int64_t, NRUIListView&) override { return kCellHeight; }
    void listViewUserDidClickCellAtIndex(NRUIListView& listView, int64_t row) override;

    // WaveEditorSubcontroller
    // Nothing is asked of the sound server for a new window: the lists are only shown by the
    // popup, which asks, and a late or silent server would hold the window up meanwhile.
    void configureWithNewDocument() override {}
    void destroyEverything() override {}
    void lockUserInterface() override {}
    void unlockUserInterface() override {}
    void switchColorScheme(const std::string&) override {}

    // MorvaProjectEventListener
    void projectDidBeginRecording(ProjectRef) override {}
    void projectDidBeginPlayback(ProjectRef) override;
    void projectDidFinishPlayback(ProjectRef) override;

private:
    ZBDeviceSelectorController(std::shared_ptr<MorvaProject> project, Hooks hooks);

    void makePopoverUnlessMade();
    void showWhetherWaitingForTheServer();
    // The devices a list shows; nullptr for a list that is neither of the two.
    const std::vector<vesk::devices::AudioDeviceInfo>* devicesOf(const NRUIListView& listView) const;
    bool isOutputList(const NRUIListView& listView) const { return &listView == m_outputDeviceListView; }
    // What a choice made on its worker did, for the main thread once it has ended.
    struct ChoiceOutcome {
        bool tried = false, chosen = false;
        pxo::Error error;
    };
    void chooseDevice(bool output, const vesk::devices::AudioDeviceInfo& device);
    void deviceChoiceEnded(bool output, const ChoiceOutcome& outcome);

    std::shared_ptr<MorvaProject> m_project;
    Hooks m_hooks;
    std::vector<vesk::devices::AudioDeviceInfo> m_inputDeviceList;
    std::vector<vesk::devices::AudioDeviceInfo> m_outputDeviceList;
    QPointer<NRUIIconButton> m_button;
    QPointer<QWidget> m_popover;
    QPointer<NRUISlider> m_outputVolumeSlider;
    QPointer<NRUIListView> m_inputDeviceListView;
    QPointer<NRUIListView> m_outputDeviceListView;
    QPointer<NRUILabel> m_inputWaitingWords;
    QPointer<NRUILabel> m_outputWaitingWords;
    foundation::NotificationCenter::Observer m_devicesObserver;
    bool m_listing = false;
    bool m_listAgain = false; // a device notice came while asking
    bool m_listsRead = false;
};
