// The older engine's utilities: its own logging switch and misuse stop, and the engine's string,
// file, alert, device-list, plug-in and decibel helpers under the older names. Stateless and callable from
// any thread, except the logging switch, which is set before use.
#pragma once

#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/foundation/AudioUnitUtils.h"
#include "vesk/foundation/Devices.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/foundation/optional.h"

#include <string>

namespace v1_vesk::utils {

namespace log {
// Off at start; nothing in the program turns it on, so log() stays silent.
void enableLogging();
void disableLogging();
bool loggingEnabled();

using vesk::utils::log::dielog;
using vesk::utils::log::fflog;
using vesk::utils::log::logAndAbort;
// Writes only while the older switch is on.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A caller broke the store's contract (not bad input: loading refuses damaged bundles before any
// of this can happen). Writes the "[FATAL]" line and ends the process.
[[noreturn]] void misuse(const char* signature, int line, const char* message);
} // namespace log

namespace str {
using vesk::utils::str::lowercase;
}

namespace fs {
using vesk::utils::fs::bundlePathForFilename;
using vesk::utils::fs::copyItemAtPath;
using vesk::utils::fs::createTempfile;
using vesk::utils::fs::deleteItemAtPath;
using vesk::utils::fs::destroyTempfile;
using vesk::utils::fs::enumerateDirectoryAtPath;
using vesk::utils::fs::isDirectory;
using vesk::utils::fs::pathExists;
using vesk::utils::fs::pathExtension;
// Creates exactly one directory: a missing parent makes it fail.
bool createDir(const std::string& path);
} // namespace fs

namespace os {
using vesk::utils::os::messageBox;
using vesk::utils::os::messageBox_async;
// The older devices' alert for a device that could not be opened ("Unexpected Error in " + the
// device's class), posted to the main queue: the caller never waits for it.
void deviceErrorBox(const std::string& device, const pxo::Error& error);
} // namespace os

namespace audio {
using vesk::utils::audio::enumerateSandboxSafeAudioUnits;
// Whether a device's format and a clip's agree in width, whole hertz and channel count; the first
// difference is logged as a warning (`widthWarning` for the width).
bool deviceFormatMatches(const vesk::AudioFormat& device, const vesk::AudioFormat& clip,
                         const char* widthWarning);
// "maker: name" of the installed effect plug-in, at most 511 bytes of UTF-8; "Not Found!" for none.
std::string audioUnitName(const vesk::AudioComponentDescription& description);

// The machine's devices as the engine's catalogue lists them; an unknown UID or id gives the
// record named "unknown" with id 0.
using vesk::devices::AudioDeviceInfo;
using vesk::devices::enumerateDeviesForScope;
using vesk::devices::enumerateInputDevices;
using vesk::devices::enumerateOutputDevices;
using vesk::devices::inputDeviceInfoForAudioDeviceID;
using vesk::devices::inputDeviceInfoForDeviceUID;
using vesk::devices::outputDeviceInfoForAudioDeviceID;
using vesk::devices::outputDeviceInfoForDeviceUID;
// The system's default devices, as the engine's device layer reports them.
inline vesk::devices::AudioDeviceID defaultInputDevice() {
    return vesk::devices::defaultInputDeviceID();
}
inline vesk::devices::AudioDeviceID defaultOutputDevice() {
    return vesk::devices::defaultOutputDeviceID();
}
} // namespace audio

namespace math {
using vesk::utils::math::decibelToLinear;
using vesk::utils::math::linearToDecibel;
} // namespace math

} // namespace v1_vesk::utils

#define V1_MISUSE(message) ::v1_vesk::utils::log::misuse(__PRETTY_FUNCTION__, __LINE__, message)
