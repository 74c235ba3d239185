/*
 * Backs the older engine's helpers: a printf-style log behind its own atomic switch, a fatal stop,
 * and small file, alert and audio helpers that lean on the engine's shared utilities. The switch
 * is the one piece of state kept here, and log() reads it on each call, while misuse() writes
 * whatever its setting. The other functions work from their arguments alone.
 */
#include "vesk_v1/v1_Utils.h"

#include <atomic>
#include <cstdarg>
#include <sys/stat.h>

namespace v1_vesk::utils {

namespace log {

namespace {
std::atomic<bool> g_loggingEnabled{false};
}

void enableLogging() {
    g_loggingEnabled = true;
}
void disableLogging() {
    g_loggingEnabled = false;
}
bool loggingEnabled() {
    return g_loggingEnabled;
}

void log(const char* format, ...) {
    // Tested before the argument list is opened, so a silent log formats nothing.
    if (!g_loggingEnabled) return;
    va_list args;
    va_start(args, format);
    vesk::utils::log::vfflog(format, args);
    va_end(args);
}

void misuse(const char* signature, int line, const char* message) {
    dielog("[FATAL] %s [%d] {\n\t%s\n}\n", signature, line, message);
}

} // namespace log

namespace fs {

// An existing directory gives false too, since mkdir fails on it. The process's umask is taken off
// the 0777 mode.
bool createDir(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

} // namespace fs

namespace os {

void deviceErrorBox(const std::string& device, const pxo::Error& error) {
    messageBox_async(
        "Unexpected Error in " + device + "!",
        "Core Audio returned the following error code: '" + std::to_string(error.code) +
            "'\n. Please contact support! It is advised that you save your work and restart the app.");
}

} // namespace os

namespace audio {

bool deviceFormatMatches(const vesk::AudioFormat& device, const vesk::AudioFormat& clip,
                         const char* widthWarning) {
    // Stays null while the formats agree. Rates are compared without their fraction, so 44100.4
    // and 44100 Hz match.
    const char* warning = nullptr;
    if (device.bytePerSample != clip.bytePerSample)
        warning = widthWarning;
    else if (static_cast<vesk::Int64>(device.sampleRate) != static_cast<vesk::Int64>(clip.sampleRate))
        warning = "device and target buffer has to be set to the same sample rate!";
    else if (device.channelCount != clip.channelCount)
        warning = "device and target buffer has to have the same number of channels active!";
    if (warning) VESK_WARN("%s", warning);
    return !warning;
}

std::string audioUnitName(const vesk::AudioComponentDescription& description) {
    constexpr size_t kMaxBytes = 511;
    const std::string name = vesk::utils::audio::audioUnitName(description);
    if (name == "Not Found!") return name;
    std::string full = vesk::utils::audio::audioUnitManufactuerer(description) + ": " + name;
    if (full.size() > kMaxBytes) {
        // full[end] is the first byte dropped. If a three-byte character starts at byte 510, byte
        // 511 is a continuation byte, so the cut moves back to 510.
        size_t end = kMaxBytes;
        // Never cut a character in two: back off to the start of the one that does not fit.
        while (end > 0 && (static_cast<unsigned char>(full[end]) & 0xC0) == 0x80)
            --end;
        full.resize(end);
    }
    return full;
}

} // namespace audio

} // namespace v1_vesk::utils
