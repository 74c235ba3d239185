// The engine's process-wide configuration: the document kinds' extensions and names, the chosen
// input and output device ids and the support address shown with errors. Filled by init() on the
// main thread at start-up (or in steps, the devices chosen on a worker meanwhile); the names and
// devices are then set on the main thread only, while the device ids may be read from any thread.
#pragma once

#include "vesk/foundation/Devices.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/optional.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace vesk::cfg {

struct SysConfig {
    std::vector<Path> waveDocumentFileExtensions;
    std::string waveDocumentHumanReadableName;
    Path multiTrackProjectFileExtension;
    std::string multiTrackProjectHumanReadableName;
    std::atomic<devices::AudioDeviceID> inputAudioDeviceID{0};
    std::atomic<devices::AudioDeviceID> outputAudioDeviceID{0};
    std::string supportEmailAddress = kDefaultSupportEmailAddress;

    static constexpr const char* kDefaultSupportEmailAddress = "";

    SysConfig() = default;
    SysConfig(SysConfig&& other) noexcept;
    SysConfig& operator=(SysConfig&& other) noexcept;
};

extern SysConfig g_syscfg;

// Resets the configuration to the engine's defaults, creates the default devices (a device that
// cannot be made is logged and recorded as none; its error is left in error) and an empty
// plug-in catalogue. Always true. Where asking for the devices may wait (DeviceFactory::mayWait),
// they are chosen meanwhile as by chooseDevicesMeanwhile, and error is left alone.
bool init(pxo::Error& error);
// init() in two steps, for a start-up that chooses the devices meanwhile: the defaults and the
// empty catalogue (main thread), then the default devices as init() makes them (false when one
// could not be made).
void resetToDefaults();
bool chooseDefaultDevices(pxo::Error& error);

// Choosing devices asks the sound server, which takes a while (its whole time limit when none
// answers), so it may be done on a worker: `choose` runs there after any choice already under
// way, and every device id reader and setter below waits for all of them first. `choose` itself
// sets devices as usual. `ended`, when given, runs on the main queue once `choose` has returned
// and this choice no longer counts as under way; deviceChoiceUnderWay() then tells whether one
// queued after it still does, which the readers below would wait for. Main thread.
void chooseDevicesMeanwhile(std::function<void()> choose, std::function<void()> ended = {});
// Returns once the choices under way have ended; a process that made one calls it before it ends.
void waitForDeviceChoices();
// Whether a choice is queued or its `choose` still runs; never waits.
bool deviceChoiceUnderWay();

void setWaveDocumentFileExtensions(std::vector<Path> extensions);
std::vector<Path> waveDocumentFileExtensions();
void setWaveDocumentHumanReadableName(std::string name);
std::string waveDocumentHumanReadableName();
void setMultiTrackProjectFileExtension(Path extension);
Path multiTrackProjectFileExtension();
void setMultiTrackProjectHumanReadableName(std::string name);
std::string multiTrackProjectHumanReadableName();

// Makes the device for the id the current one; the current id (or "none" when none is current)
// is true at once. The id is stored only when the device exists; a failure records "none" and
// leaves the device's error in error, so the same id tries again.
bool setInputAudioDevice(devices::AudioDeviceID id, pxo::Error& error);
bool setOutputAudioDevice(devices::AudioDeviceID id, pxo::Error& error);
devices::AudioDeviceID inputAudioDeviceID();
devices::AudioDeviceID outputAudioDeviceID();
bool hasInputAudioDevice();
bool hasOutputAudioDevice();

// Where users are asked to report persistent errors.
void setSupportEmailAddress(std::string address);
std::string supportEmailAddress();

} // namespace vesk::cfg
