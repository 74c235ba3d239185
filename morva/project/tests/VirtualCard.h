// A virtual sound card for the project's transport tests: stereo speakers and a stereo
// microphone whose signal (and start status) the test gives, installed as the backend and the
// configured devices for the life of the object.
#pragma once

#include "platform/audio/VirtualBackend.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/DeviceRelease.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/foundation/Config.h"

#include <memory>

namespace morva::test {

// Works through process-wide state (the backend, the device factory, the configured device ids),
// so only one card can be in place at a time.
class VirtualCard {
public:
    explicit VirtualCard(audio::VirtualBackend::Signal microphone = {},
                         audio::Status microphoneStart = audio::kNoErr) {
        auto speakers = audio::VirtualBackend::simpleDevice("speakers", 0, 2, 44100);
        auto mic = audio::VirtualBackend::simpleDevice("mic", 2, 0, 44100);
        mic.inputSignal = std::move(microphone);
        mic.startStatus = microphoneStart;
        backend->setDevices({speakers, mic});
        backend->setDefaultDevice(audio::Direction::Output, "speakers");
        backend->setDefaultDevice(audio::Direction::Input, "mic");
        // The devices and the backend are in place before the ids are looked up by UID below.
        audio::setBackend(backend);
        vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
        vesk::cfg::g_syscfg.outputAudioDeviceID =
            vesk::devices::outputDeviceInfoForDeviceUID("speakers").deviceID;
        vesk::cfg::g_syscfg.inputAudioDeviceID = vesk::devices::inputDeviceInfoForDeviceUID("mic").deviceID;
    }
    // Takes the card down in order: first the free running, then the main queue until it is empty,
    // as one block can queue another, then the device releases still under way. Only after that do
    // the factory and the backend go, which those might still use.
    ~VirtualCard() {
        if (m_freeRunning) backend->stopFreeRunning();
        while (dispatch::drainMainQueue() > 0) {
        }
        vesk::devices::waitForDeviceReleases();
        vesk::devices::setDeviceFactory(nullptr);
        audio::setBackend(nullptr);
        vesk::cfg::g_syscfg.outputAudioDeviceID = 0;
        vesk::cfg::g_syscfg.inputAudioDeviceID = 0;
    }
    VirtualCard(const VirtualCard&) = delete;
    VirtualCard& operator=(const VirtualCard&) = delete;

    void runFreely() {
        backend->startFreeRunning();
        m_freeRunning = true;
    }

    const std::shared_ptr<audio::VirtualBackend> backend = std::make_shared<audio::VirtualBackend>();

private:
    // Set by runFreely(), so that the destructor stops only a card that was started; otherwise the
    // test steps it.
    bool m_freeRunning = false;
};

} // namespace morva::test
