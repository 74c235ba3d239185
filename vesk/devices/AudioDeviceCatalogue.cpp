/*
 * Turns the device records of the current audio backend into AudioDeviceInfo values and answers
 * lookups over them. Both directions funnel into readDevicesForScope, which fetches the records
 * once, drops those unusable in the wanted direction and copies the rest; the enumerate functions
 * flatten its failure to an empty list. The input and output lookups build such a list and search
 * it front to back, so a miss and an unreadable device list end in the same placeholder. The
 * default device, waiting and watching functions ask the backend directly.
 */
#include "vesk/devices/AudioDeviceCatalogue.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <cstdio>
#include <optional>

namespace vesk::devices {

namespace {

using DeviceList = audio::Property<std::vector<audio::DeviceRecord>>;

// The values are positional and have to follow the field order of the struct: uid, name,
// manufacturer, rates, channel count, id.
AudioDeviceInfo placeholderInfo() {
    return AudioDeviceInfo{"unknown", "unknown", "unknown", {}, 0, 0};
}

// The hardware hands text over through a 255-byte buffer: at most 254 bytes of UTF-8.
bool fitsCString(const std::string& text) {
    // size() counts bytes, not characters: 127 two-byte characters make 254 bytes and pass, 128
    // make 256 and fail.
    return text.size() <= 254 && utils::str::isValidUtf8(text);
}

// Reads the device list; nothing, with a warning, when it cannot be read.
std::optional<std::vector<audio::DeviceRecord>> readDeviceList() {
    DeviceList list = audio::currentBackend()->devices();
    if (list.ok()) return std::move(list.value);
    if (list.status == audio::kOutOfMemory)
        VESK_WARN("Unable to allocate memory");
    else
        VESK_WARN("the sound server's list of devices cannot be read: %s",
                  audio::statusDescription(list.status).c_str());
    return std::nullopt;
}

} // namespace

std::string AudioDeviceInfo::info_string() const {
    std::string text = "{\n";
    text += "\tdevice uid: " + uid + "\n";
    text += "\tdevice AudioDeviceID: " + std::to_string(deviceID) + "\n";
    text += "\tdevice name: " + name + "\n";
    text += "\tdevice manufacturer: " + manufacturer + "\n";
    text += "\tdevice channelcount: " + std::to_string(channelCount) + "\n";
    text += "\tsupported sample rates: {\n";
    for (double rate : supportedSampleRates) {
        // 48000 prints as two tabs, 12 characters and a newline, 15 in all; snprintf cuts a longer
        // text at the buffer's size instead of overrunning it.
        char line[64];
        std::snprintf(line, sizeof line, "\t\t%f\n", rate);
        text += line;
    }
    text += "\t}\n}\n";
    return text;
}

std::vector<AudioDeviceInfo> enumerateInputDevices() {
    return enumerateDeviesForScope(audio::Direction::Input);
}

std::vector<AudioDeviceInfo> enumerateOutputDevices() {
    return enumerateDeviesForScope(audio::Direction::Output);
}

std::vector<AudioDeviceInfo> enumerateDeviesForScope(AudioObjectPropertyScope scope) {
    return readDevicesForScope(scope).value_or(std::vector<AudioDeviceInfo>{});
}

std::optional<std::vector<AudioDeviceInfo>> readDevicesForScope(AudioObjectPropertyScope scope) {
    const auto list = readDeviceList();
    // Only this failure yields no value. Later ones skip a device or end the loop, and the entries
    // gathered so far are still returned.
    if (!list) return std::nullopt;
    std::vector<AudioDeviceInfo> devices;
    for (const audio::DeviceRecord& device : *list) {
        // Lookups match on the UID, so a record without a readable one is dropped, while an
        // unreadable name or maker is merely replaced.
        if (!device.uid.ok()) {
            VESK_WARN("a device's identifier cannot be read (status %i)", device.uid.status);
            continue;
        }
        // A copy, because the list is const and the text may be replaced. A name that was read but
        // is empty stays empty, unlike an empty maker.
        std::string name = device.name.value;
        if (!device.name.ok()) {
            VESK_WARN("the name of device '%s' cannot be read (status %i)", device.uid.value.c_str(),
                      device.name.status);
            name = "Unknown Device";
        }
        std::string manufacturer = device.manufacturer.value;
        if (!device.manufacturer.ok()) {
            VESK_WARN("the maker of device '%s' cannot be read (status %i)", name.c_str(),
                      device.manufacturer.status);
            manufacturer = "Unknown";
        }
        // Most devices a sound server makes (null sinks, network ones) name no maker: no fault.
        if (manufacturer.empty()) manufacturer = "Unknown";

        const auto& streams = device.streams(scope);
        // Running out of memory ends the whole walk instead of skipping one device; the caller
        // then gets a shorter list, not a failure.
        if (streams.status == audio::kOutOfMemory) {
            VESK_WARN("Unable to allocate memory");
            break;
        }
        if (!streams.ok()) {
            VESK_WARN(
                "the channels of device '%s' cannot be read (status %i%s)", name.c_str(), streams.status,
                streams.failedStep == audio::Property<std::vector<uint32_t>>::Step::Size ? ", their number"
                                                                                         : "");
            continue;
        }
        // Tested before the texts and rates, so an output-only device draws none of their warnings
        // while inputs are listed.
        if (streams.value.empty()) continue; // nothing in this direction

        // Checks the texts after replacement: an unreadable name has become "Unknown Device" by
        // now and passes.
        if (!fitsCString(device.uid.value) || !fitsCString(name) || !fitsCString(manufacturer)) {
            VESK_WARN("a device's name, maker or identifier is longer than 254 bytes or not UTF-8");
            continue;
        }

        const auto& rates = device.nominalRates;
        // Two cases count as naming no rates: the step that asks for their size failed, or the
        // read succeeded with an empty list. Other failures get the next warning; the device is
        // left out either way.
        if ((!rates.ok() && rates.failedStep == audio::Property<std::vector<audio::RateRange>>::Step::Size) ||
            (rates.ok() && rates.value.empty())) {
            VESK_WARN("device '%s' names no sample rates", name.c_str());
            continue;
        }
        if (!rates.ok()) {
            VESK_WARN("the sample rates of device '%s' cannot be read", name.c_str());
            continue;
        }
        // Only upper bounds are kept: ranges of 44100 to 44100 and 8000 to 96000 become 44100 and
        // 96000.
        std::vector<double> maxima;
        for (const audio::RateRange& range : rates.value)
            maxima.push_back(range.maximum);

        // name and manufacturer are moved from here, so nothing after this line may use them.
        devices.push_back({device.uid.value, std::move(name), std::move(manufacturer), std::move(maxima),
                           static_cast<Int32>(device.channelCount(scope)), device.id});
    }
    return devices;
}

AudioDeviceInfo inputDeviceInfoForDeviceUID(const std::string& uid) {
    return deviceInfoForDeviceUID(enumerateInputDevices(), uid);
}

AudioDeviceInfo outputDeviceInfoForDeviceUID(const std::string& uid) {
    return deviceInfoForDeviceUID(enumerateOutputDevices(), uid);
}

AudioDeviceInfo inputDeviceInfoForAudioDeviceID(AudioDeviceID id) {
    return deviceInfoForAudioDeviceID(enumerateInputDevices(), id);
}

AudioDeviceInfo outputDeviceInfoForAudioDeviceID(AudioDeviceID id) {
    return deviceInfoForAudioDeviceID(enumerateOutputDevices(), id);
}

// Returns a copy, so the result outlives the temporary list that the input and output lookups pass
// in.
AudioDeviceInfo deviceInfoForDeviceUID(const std::vector<AudioDeviceInfo>& devices, const std::string& uid) {
    for (const auto& device : devices)
        if (device.uid == uid) return device;
    return placeholderInfo();
}

AudioDeviceInfo deviceInfoForAudioDeviceID(const std::vector<AudioDeviceInfo>& devices, AudioDeviceID id) {
    for (const auto& device : devices)
        if (device.deviceID == id) return device;
    return placeholderInfo();
}

AudioDeviceID hardwareDefaultDeviceID(AudioObjectPropertyScope scope) {
    const auto found = audio::currentBackend()->defaultDevice(scope);
    // A failed answer becomes kNoAudioDevice, and its status is dropped without a warning.
    return found.ok() ? found.value : kNoAudioDevice;
}

bool openingDevicesMayWait() {
    return audio::currentBackend()->mayWaitForAnswers();
}

std::unique_ptr<audio::ServerWatch> watchDevices(std::function<void()> changed) {
    return audio::currentBackend()->watchServer(std::move(changed));
}

} // namespace vesk::devices
