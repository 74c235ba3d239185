#include "morva/shell/DeviceFollower.h"

#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/shell/ZBDeviceSelectorController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "vesk/foundation/Config.h"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// About a quarter of a minute in all: a server still silent by then is heard of through the watch.
constexpr std::array kRetryPauses{250ms, 500ms, 1000ms, 2000ms, 4000ms, 8000ms};

// What each direction lacked after the last choice, while a retry is pending; by Direction.
bool g_awaiting[2] = {false, false};

void chooseStoredOrDefault(const char* defaultsKey,
                           std::vector<vesk::devices::AudioDeviceInfo> (*enumerate)(),
                           bool (*setDevice)(vesk::devices::AudioDeviceID, pxo::Error&),
                           vesk::devices::AudioDeviceID (*defaultDevice)()) {
    const std::string uid = foundation::UserDefaults::standard().stringForKey(defaultsKey);
    // Listed first even without a stored device: the list asks the server afresh, where the
    // default alone would take a server that ran out of time once for silent still.
    const auto present = enumerate();
    pxo::Error error;
    // A stored device that has gone falls back to the default without a word.
    if (!uid.empty() && setDevice(vesk::devices::deviceInfoForDeviceUID(present, uid).deviceID, error))
        return;
    (void)setDevice(defaultDevice(), error);
}

} // namespace

std::shared_ptr<DeviceFollower> DeviceFollower::create(DevicesChanged changed) {
    return std::shared_ptr<DeviceFollower>(new DeviceFollower(std::move(changed)));
}

DeviceFollower::DeviceFollower(DevicesChanged changed) : m_changed(std::move(changed)) {
    m_retry.setSingleShot(true);
    QObject::connect(&m_retry, &QTimer::timeout, [this] { chooseAgain(); });
}

DeviceFollower::~DeviceFollower() {
    // A choice under way is not waited for: it may be asking a silent server. It holds the
    // follower weakly, and the program's end leaves it to the process (see main).
    g_awaiting[0] = g_awaiting[1] = false;
}

bool DeviceFollower::awaitingDevice(vesk::devices::AudioObjectPropertyScope direction) {
    return g_awaiting[int(direction)];
}

void DeviceFollower::start() {
    if (m_started) return;
    m_started = true;
    chooseAgain();
}

void DeviceFollower::chooseAgain(bool fresh) {
    if (fresh) m_retries = 0;
    if (m_choosing) {
        m_again = true;
        return;
    }
    m_retry.stop();
    m_choosing = true;
    // From now until its end is handled here: a press meanwhile waits for the choice, also once
    // the worker has finished it and before the main queue has come to its end.
    g_awaiting[0] = g_awaiting[1] = true;
    const bool makeWatch = !m_watch;
    // Written by the choice on its worker, read once it has ended.
    auto outcome = std::make_shared<ChoiceOutcome>();
    vesk::cfg::chooseDevicesMeanwhile(
        [weak = weak_from_this(), makeWatch, outcome] {
            // Read inside the choice, whose own readers do not wait for it.
            const auto input = vesk::cfg::inputAudioDeviceID(), output = vesk::cfg::outputAudioDeviceID();
            chooseStoredOrDefault(MorvaDefaultsKeys::kInputDeviceUID, vesk::devices::enumerateInputDevices,
                                  vesk::cfg::setInputAudioDevice, vesk::devices::defaultInputDeviceID);
            chooseStoredOrDefault(MorvaDefaultsKeys::kOutputDeviceUID, vesk::devices::enumerateOutputDevices,
                                  vesk::cfg::setOutputAudioDevice, vesk::devices::defaultOutputDeviceID);
            outcome->inputChanged = input != vesk::cfg::inputAudioDeviceID();
            outcome->outputChanged = output != vesk::cfg::outputAudioDeviceID();
            outcome->lacksInput = !vesk::cfg::hasInputAudioDevice();
            outcome->lacksOutput = !vesk::cfg::hasOutputAudioDevice();
            if (makeWatch)
                outcome->watch = vesk::devices::watchDevices([weak] {
                    dispatch::mainQueue()->async([weak] {
                        if (auto self = weak.lock()) self->chooseAgain(true);
                    });
                });
        },
        [weak = weak_from_this(), outcome] {
            // Let go on the main thread, also when the follower has gone.
            auto watch = std::move(outcome->watch);
            auto self = weak.lock();
            if (!self) return;
            if (watch) self->m_watch = std::move(watch);
            self->choiceEnded(*outcome);
        });
}

// Reads what the choice found rather than the devices now: a choice queued behind it (a click in
// a device popover) may still be asking the server.
void DeviceFollower::choiceEnded(const ChoiceOutcome& outcome) {
    m_choosing = false;
    if ((outcome.inputChanged || outcome.outputChanged) && m_changed)
        m_changed(outcome.inputChanged, outcome.outputChanged);
    const bool lacksInput = outcome.lacksInput, lacksOutput = outcome.lacksOutput;
    if (!lacksInput && !lacksOutput) m_retries = 0;
    const bool again = std::exchange(m_again, false);
    const bool retry = again || ((lacksInput || lacksOutput) && m_retries < int(kRetryPauses.size()));
    g_awaiting[int(audio::Direction::Input)] = retry && lacksInput;
    g_awaiting[int(audio::Direction::Output)] = retry && lacksOutput;
    // Under way before the notice, so that a kept press waits for it.
    if (again)
        chooseAgain();
    else if (retry)
        m_retry.start(kRetryPauses[size_t(m_retries++)]);
    foundation::NotificationCenter::defaultCenter().post(
        ZBDeviceSelectorController::kDevicesDidChangeNotification);
}
