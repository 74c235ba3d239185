// The engine's view of the machine's sound devices: the inputs and outputs the hardware layer
// reports, found by UID or id, and described as text. Free functions over the current
// platform backend (audio::currentBackend); nothing is kept between calls, so every lookup asks
// the hardware afresh. Any thread; meant for start-up, device choice and opening a device,
// never for the audio path.
#pragma once

#include "platform/audio/AudioHardware.h"
#include "vesk/foundation/Devices.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::devices {

// Input or output: the direction a device is listed in.
using AudioObjectPropertyScope = audio::Direction;

struct AudioDeviceInfo {
    std::string uid;
    std::string name;
    std::string manufacturer;
    std::vector<double> supportedSampleRates; // the maximum of each nominal range, in reported order
    Int32 channelCount = 0;                   // in the listed direction
    AudioDeviceID deviceID = 0;

    // "{", then one tab-indented line per field and the rates with six decimals, then "}".
    std::string info_string() const;
};

std::vector<AudioDeviceInfo> enumerateInputDevices();
std::vector<AudioDeviceInfo> enumerateOutputDevices();
// The devices with streams in the direction, in the hardware's order. Never fails as a whole:
// a device that cannot be read is left out with a warning.
std::vector<AudioDeviceInfo> enumerateDeviesForScope(AudioObjectPropertyScope scope);
// The same, or nothing when the hardware's device list could not be read at all (no sound server,
// or one that did not answer): told apart from a machine without devices in that direction.
std::optional<std::vector<AudioDeviceInfo>> readDevicesForScope(AudioObjectPropertyScope scope);

AudioDeviceInfo inputDeviceInfoForDeviceUID(const std::string& uid);
AudioDeviceInfo outputDeviceInfoForDeviceUID(const std::string& uid);
AudioDeviceInfo inputDeviceInfoForAudioDeviceID(AudioDeviceID id);
AudioDeviceInfo outputDeviceInfoForAudioDeviceID(AudioDeviceID id);
// The first entry whose UID equals the text byte for byte; the placeholder ("unknown" texts, no
// rates, 0 channels, id 0) when none does.
AudioDeviceInfo deviceInfoForDeviceUID(const std::vector<AudioDeviceInfo>& devices, const std::string& uid);
// The first entry with the id; the placeholder when none has it.
AudioDeviceInfo deviceInfoForAudioDeviceID(const std::vector<AudioDeviceInfo>& devices, AudioDeviceID id);

// The system's default device in the direction; kNoAudioDevice when there is no sound server, no
// default, or the hardware refuses to say. The engine asks through defaultInputDeviceID() and
// defaultOutputDeviceID() (vesk/foundation/Devices.h), which the hardware factory answers with it.
AudioDeviceID hardwareDefaultDeviceID(AudioObjectPropertyScope scope);

// Whether opening and starting a device may wait for a sound server's answer: a thread that must
// stay responsive then leaves them to another.
bool openingDevicesMayWait();

// Calls `changed`, on a thread of the sound layer's, whenever the sound server becomes reachable,
// a device comes or goes or a default changes, for as long as the watch lives; null when the
// current backend's devices never change by themselves. It opens the server's library: never
// made on the main thread at start-up.
std::unique_ptr<audio::ServerWatch> watchDevices(std::function<void()> changed);

} // namespace vesk::devices
