/*
 * Keeps the process-wide configuration and chooses the audio devices, either directly or on worker
 * threads that run one after another. Queued choices form a chain of futures: g_choice holds the
 * latest, and each one waits for its predecessor before it runs. The device readers and setters
 * first call waitForDeviceChoices(), so they see the outcome of the whole chain. The names and
 * extensions are plain values that take no part in this.
 */
#include "vesk/foundation/Config.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/foundation/AUCache.h"
#include "vesk/foundation/Log.h"

#include <future>
#include <mutex>

namespace vesk::cfg {

SysConfig g_syscfg;

// Atomics cannot be moved, so each device id is loaded from the other object and stored here. The
// two ids are carried over one by one, not as a pair.
SysConfig::SysConfig(SysConfig&& other) noexcept
    : waveDocumentFileExtensions(std::move(other.waveDocumentFileExtensions)),
      waveDocumentHumanReadableName(std::move(other.waveDocumentHumanReadableName)),
      multiTrackProjectFileExtension(std::move(other.multiTrackProjectFileExtension)),
      multiTrackProjectHumanReadableName(std::move(other.multiTrackProjectHumanReadableName)),
      inputAudioDeviceID(other.inputAudioDeviceID.load()),
      outputAudioDeviceID(other.outputAudioDeviceID.load()),
      supportEmailAddress(std::move(other.supportEmailAddress)) {}

SysConfig& SysConfig::operator=(SysConfig&& other) noexcept {
    waveDocumentFileExtensions = std::move(other.waveDocumentFileExtensions);
    waveDocumentHumanReadableName = std::move(other.waveDocumentHumanReadableName);
    multiTrackProjectFileExtension = std::move(other.multiTrackProjectFileExtension);
    multiTrackProjectHumanReadableName = std::move(other.multiTrackProjectHumanReadableName);
    inputAudioDeviceID = other.inputAudioDeviceID.load();
    outputAudioDeviceID = other.outputAudioDeviceID.load();
    supportEmailAddress = std::move(other.supportEmailAddress);
    return *this;
}

namespace {

// A device id is kept only while its device exists; a failure records "none".
bool chooseDevice(devices::AudioDeviceID id, bool (*create)(devices::AudioDeviceID, pxo::Error&),
                  std::atomic<devices::AudioDeviceID>& stored, pxo::Error& error) {
    // The id is stored only after the device has been made; until then readers of the atomic still
    // see the previous one.
    if (create(id, error)) {
        stored = id;
        return true;
    }
    stored = devices::kNoAudioDevice;
    return false;
}

// The device choices under way on workers, each waiting for the one before it.
std::mutex g_choiceMutex;
// The latest choice, guarded by g_choiceMutex. It is shared because the next choice in the chain
// and any number of waiters hold copies of it.
std::shared_future<void> g_choice;
// Lets waitForDeviceChoices() return without taking the mutex when nothing was queued. It changes
// only under g_choiceMutex, together with g_choice.
std::atomic<bool> g_choosing{false};
// Set on the thread that runs a choice: its own setters must not wait for it.
thread_local bool t_insideChoice = false;
// The choices queued or still in their `choose`: what deviceChoiceUnderWay() tells.
std::atomic<int> g_unfinishedChoices{0};

} // namespace

bool init(pxo::Error& error) {
    // Must come before the devices are chosen, since it replaces the whole configuration and would
    // wipe their ids.
    resetToDefaults();
    // A sound server may take its whole time limit to answer, or answer never: the defaults are
    // then chosen on a worker, and the device readers wait for them instead of the start.
    if (devices::choosingMayWait()) {
        chooseDevicesMeanwhile([] {
            pxo::Error ignored; // logged where it happens
            (void)chooseDefaultDevices(ignored);
        });
        return true;
    }
    (void)chooseDefaultDevices(error);
    return true;
}

void resetToDefaults() {
    // A choice still running would store its ids in the configuration while it is being replaced.
    waitForDeviceChoices();
    g_syscfg = SysConfig();
    setWaveDocumentFileExtensions({Path("rix2")});
    setWaveDocumentHumanReadableName("Vesk Audio File Version 2 (.rix2)");
    setMultiTrackProjectFileExtension(Path("zolp"));
    setMultiTrackProjectHumanReadableName("Vesk Multi Track Project (.zolp)");
    g_AUCache = std::make_shared<AUCache>();
}

// Tries the output even when the input failed. error is written only on failure, so it keeps the
// input's error when the output succeeds and holds the output's when both fail.
bool chooseDefaultDevices(pxo::Error& error) {
    waitForDeviceChoices();
    bool chosen = true;
    const devices::AudioDeviceID input = devices::defaultInputDeviceID();
    if (!chooseDevice(input, devices::createInputDevice, g_syscfg.inputAudioDeviceID, error)) {
        VESK_WARN("couldn't create input device with id %i", static_cast<int>(input));
        chosen = false;
    }
    const devices::AudioDeviceID output = devices::defaultOutputDeviceID();
    if (!chooseDevice(output, devices::createOutputDevice, g_syscfg.outputAudioDeviceID, error)) {
        VESK_WARN("couldn't create output device with id %i", static_cast<int>(output));
        chosen = false;
    }
    return chosen;
}

void waitForDeviceChoices() {
    // A choice that waited for its own future would never end, so on its thread this returns at
    // once.
    if (t_insideChoice || !g_choosing.load(std::memory_order_acquire)) return;
    for (;;) {
        std::shared_future<void> latest;
        {
            std::lock_guard lock(g_choiceMutex);
            if (!g_choice.valid()) return;
            // The zero timeout only asks whether the latest choice has ended, so the mutex is
            // never held during a real wait.
            if (g_choice.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                latest = std::move(g_choice);
                g_choice = {};
                // Cleared under the mutex that chooseDevicesMeanwhile() holds when it sets the
                // flag, so a choice queued at the same moment is not forgotten.
                g_choosing = false;
                // Rethrows what the latest choice threw. The future has already been taken out of
                // g_choice, so only this caller gets the exception and later ones return normally.
                latest.get(); // what the choice threw
                return;
            }
            // A copy is waited on after the lock is released, so that another choice can be queued
            // in the meantime.
            latest = g_choice;
        }
        // Each choice waits for the one before it, so the latest covers them all; one begun
        // meanwhile is waited for on the next turn.
        latest.wait();
    }
}

bool deviceChoiceUnderWay() {
    return g_unfinishedChoices.load(std::memory_order_acquire) > 0;
}

void chooseDevicesMeanwhile(std::function<void()> choose, std::function<void()> ended) {
    std::lock_guard lock(g_choiceMutex);
    // Counted before the worker starts, so a queued choice shows at once. With two queued the
    // count is 2, falls to 1 when the first `choose` ends and to 0 after the second.
    g_unfinishedChoices.fetch_add(1, std::memory_order_acq_rel);
    // The new task takes a copy of the previous future. Without it, overwriting g_choice could
    // drop the last reference to a running std::async task, which blocks until that task ends.
    g_choice = std::async(std::launch::async, [before = g_choice, choose = std::move(choose),
                                               ended = std::move(ended)]() mutable {
                   // wait() does not rethrow, so this choice runs even when the one before it
                   // threw.
                   if (before.valid()) before.wait();
                   t_insideChoice = true;
                   {
                       // Over also when `choose` throws: the throw is for the waiters.
                       const struct Finished {
                           ~Finished() { g_unfinishedChoices.fetch_sub(1, std::memory_order_acq_rel); }
                       } finished;
                       choose();
                   }
                   // Posted after the count has gone down, so `ended` no longer sees this choice
                   // as under way; it is not posted when `choose` throws. The future becomes ready
                   // only when this task returns, so a device reader called in `ended` may still
                   // wait briefly.
                   if (ended) dispatch::mainQueue()->async(std::move(ended));
               }).share();
    g_choosing = true;
}

// These values have neither a lock nor a wait. The getters return copies, which a later set does
// not change.
void setWaveDocumentFileExtensions(std::vector<Path> extensions) {
    g_syscfg.waveDocumentFileExtensions = std::move(extensions);
}
std::vector<Path> waveDocumentFileExtensions() {
    return g_syscfg.waveDocumentFileExtensions;
}

void setWaveDocumentHumanReadableName(std::string name) {
    g_syscfg.waveDocumentHumanReadableName = std::move(name);
}
std::string waveDocumentHumanReadableName() {
    return g_syscfg.waveDocumentHumanReadableName;
}

void setMultiTrackProjectFileExtension(Path extension) {
    g_syscfg.multiTrackProjectFileExtension = std::move(extension);
}
Path multiTrackProjectFileExtension() {
    return g_syscfg.multiTrackProjectFileExtension;
}

void setMultiTrackProjectHumanReadableName(std::string name) {
    g_syscfg.multiTrackProjectHumanReadableName = std::move(name);
}
std::string multiTrackProjectHumanReadableName() {
    return g_syscfg.multiTrackProjectHumanReadableName;
}

bool setInputAudioDevice(devices::AudioDeviceID id, pxo::Error& error) {
    waitForDeviceChoices();
    // A matching id is not enough, because the stored id starts at 0 before any device is made: a
    // device must exist too, unless "none" is asked for. After a failure "none" is stored, so
    // asking for the same id again goes on to create it.
    if (id == g_syscfg.inputAudioDeviceID && (devices::g_inputDevice || id == devices::kNoAudioDevice))
        return true;
    return chooseDevice(id, devices::createInputDevice, g_syscfg.inputAudioDeviceID, error);
}

bool setOutputAudioDevice(devices::AudioDeviceID id, pxo::Error& error) {
    waitForDeviceChoices();
    if (id == g_syscfg.outputAudioDeviceID && (devices::g_outputDevice || id == devices::kNoAudioDevice))
        return true;
    return chooseDevice(id, devices::createOutputDevice, g_syscfg.outputAudioDeviceID, error);
}

devices::AudioDeviceID inputAudioDeviceID() {
    waitForDeviceChoices();
    return g_syscfg.inputAudioDeviceID;
}
devices::AudioDeviceID outputAudioDeviceID() {
    waitForDeviceChoices();
    return g_syscfg.outputAudioDeviceID;
}
// Judges by the stored id alone and does not look at the device object.
bool hasInputAudioDevice() {
    waitForDeviceChoices();
    return g_syscfg.inputAudioDeviceID != devices::kNoAudioDevice;
}
bool hasOutputAudioDevice() {
    waitForDeviceChoices();
    return g_syscfg.outputAudioDeviceID != devices::kNoAudioDevice;
}

// resetToDefaults(), and so init(), puts the default address back; an address set before either is
// lost.
void setSupportEmailAddress(std::string address) {
    g_syscfg.supportEmailAddress = std::move(address);
}
std::string supportEmailAddress() {
    return g_syscfg.supportEmailAddress;
}

} // namespace vesk::cfg
