#include "platform/audio/RefusedConnections.h"

#include "platform/audio/PulseLibrary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace audio {

namespace {

// About a third of a second in all: long enough for a server held up by a busy machine to
// accept again, short enough for a caller that must report a server that went away.
constexpr int kAttempts = 6;
constexpr std::chrono::milliseconds kPause(60);

// The one local socket the process's clients reach the server at, when that is all they are told.
std::optional<std::string> localServerSocket() {
    if (const char* server = std::getenv("PULSE_SERVER")) {
        const std::string named = server;
        if (named.rfind("unix:", 0) != 0 || named.find_first_of(" \t") != std::string::npos)
            return std::nullopt;
        return named.substr(5);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) return std::string(runtime) + "/pulse/native";
    return std::nullopt;
}

// Whether a server listens at the socket, however full its queue is: an absent one is not waited
// for.
bool listens(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return true;
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;
    const bool refused =
        connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EAGAIN;
    close(probe);
    return !refused;
}

} // namespace

bool pauseBeforeAnotherConnection(pa_context* context, int attempt,
                                  std::chrono::steady_clock::time_point deadline) {
    if (!context || pulse().pa_context_errno(context) != PA_ERR_CONNECTIONREFUSED || attempt >= kAttempts)
        return false;
    if (std::chrono::steady_clock::now() + kPause >= deadline) return false;
    if (const auto socket = localServerSocket(); socket && !listens(*socket)) return false;
    std::this_thread::sleep_for(kPause);
    return true;
}

} // namespace audio
