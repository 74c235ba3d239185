// Where the sound server's clients look for it, and a watch for its socket's coming: an absent
// server is waited for, not asked after again and again. Private to the sound-server backend.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace audio {

// The local sockets a client tries, as the library orders them: the unix entries of PULSE_SERVER,
// else the user's socket (PULSE_RUNTIME_PATH, else XDG_RUNTIME_DIR/pulse) and the system's.
// Nothing when the server might come where no file shows it: a network address, a server named
// in a client configuration file, no runtime folder. `variable` answers an environment
// variable's value, or null.
std::optional<std::vector<std::string>>
serverSockets(const std::function<const char*(const char*)>& variable);

// Hears a socket of the list come, or a folder on its way to it (each is watched in its nearest
// folder that exists, through inotify). Used on one thread.
class SocketArrival {
public:
    explicit SocketArrival(std::vector<std::string> sockets);
    ~SocketArrival();
    SocketArrival(const SocketArrival&) = delete;
    SocketArrival& operator=(const SocketArrival&) = delete;

    // Whether every socket's coming would be heard.
    bool watching() const { return m_watching; }
    // Readable when something came; -1 when the kernel gave no watch.
    int descriptor() const { return m_fd; }
    // Reads what came: true when it concerns a socket of the list and one is there now.
    bool takeEvents();
    bool anyPresent() const;

private:
    // Watches each socket's nearest folder that exists, for the next name on the way.
    void arm();

    struct Awaited {
        int watch;
        std::string name;
    };
    std::vector<std::string> m_sockets;
    std::vector<Awaited> m_awaited;
    int m_fd = -1;
    bool m_watching = false;
};

} // namespace audio
