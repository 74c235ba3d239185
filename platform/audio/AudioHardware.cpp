/*
 * Turns status codes into text and holds the one backend the process shares. The backend is made
 * on first request, and both accessors take the same mutex, so concurrent first callers get the
 * same object.
 */
#include "platform/audio/AudioHardware.h"

#include "platform/audio/PulseBackend.h"

#include <mutex>

namespace audio {

std::string statusDescription(Status status) {
    switch (status) {
    case kNoErr:
        return "No error.";
    case kNoServer:
        return "The sound server cannot be reached.";
    case kTimedOut:
        return "The sound server did not answer in time.";
    case kUnreadable:
        return "The device does not report this property.";
    case kOutOfMemory:
        return "Out of memory.";
    case kNoDevice:
        return "The audio device is not present.";
    case kBadFormat:
        return "The audio device cannot serve this format.";
    case kStreamFailed:
        return "The sound server refused or lost the audio stream.";
    case kNotRunning:
        return "The audio stream is not running.";
    case kAlreadyRunning:
        return "The audio stream is already running.";
    // A code without a text of its own keeps its number: -10 gives "Audio hardware error -10."
    default:
        return "Audio hardware error " + std::to_string(status) + ".";
    }
}

namespace {

std::mutex g_backendMutex;
std::shared_ptr<Backend> g_backend;

} // namespace

std::shared_ptr<Backend> currentBackend() {
    std::lock_guard lock(g_backendMutex);
    if (!g_backend) g_backend = std::make_shared<PulseBackend>();
    return g_backend;
}

void setBackend(std::shared_ptr<Backend> backend) {
    std::lock_guard lock(g_backendMutex);
    // Callers holding the former backend keep it alive through their shared_ptr. After a null, the
    // next currentBackend() makes a new PulseBackend.
    g_backend = std::move(backend);
}

} // namespace audio
