/*
 * Works out which local sockets a client would try, and uses inotify to hear one of them appear.
 * serverSockets() answers nothing when the server could come without any listed file showing it.
 * SocketArrival takes such a list, and arm() watches the nearest existing folder on the way to
 * each socket. As folders come and go, takeEvents() drains the descriptor, calls arm() again to
 * move the watches along, and only then looks for a socket.
 */
#include "platform/audio/ServerSockets.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audio {

namespace {

// A socket may be created in place or moved in, and the watched folder may itself be deleted or
// renamed. IN_ONLYDIR makes the watch fail on a path that isn't a folder.
constexpr uint32_t kArrivals = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The socket an entry of a server list names ("{machine}unix:/path", "unix:/path", "/path");
// nothing for a network address.
std::optional<std::string> unixSocket(std::string entry) {
    // For example, "{host}unix:/tmp/p" loses "{host}", then "unix:", and leaves "/tmp/p", while
    // "tcp:host" fails the slash test.
    if (entry.starts_with('{')) {
        const size_t end = entry.find('}');
        if (end == std::string::npos) return std::nullopt;
        entry.erase(0, end + 1);
    }
    if (entry.starts_with("unix:")) entry.erase(0, 5);
    if (!entry.starts_with('/')) return std::nullopt;
    return entry;
}

// Matches on the start of the setting's name, whatever value follows. A file that can't be opened
// yields no lines and so answers false.
bool namesADefaultServer(const std::filesystem::path& file) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';' || line[start] == '#') continue;
        if (line.compare(start, 14, "default-server") == 0) return true;
    }
    return false;
}

// Every client configuration the library may read, each with its folder of additions.
bool aConfigurationNamesADefaultServer(const std::function<const char*(const char*)>& variable) {
    std::vector<std::filesystem::path> files{"/etc/pulse/client.conf"};
    if (const char* own = variable("PULSE_CLIENTCONFIG"); own && *own) files.emplace_back(own);
    if (const char* config = variable("XDG_CONFIG_HOME"); config && *config)
        files.push_back(std::filesystem::path(config) / "pulse/client.conf");
    if (const char* home = variable("HOME"); home && *home) {
        files.push_back(std::filesystem::path(home) / ".config/pulse/client.conf");
        files.push_back(std::filesystem::path(home) / ".pulse/client.conf");
    }
    for (const auto& file : files) {
        if (namesADefaultServer(file)) return true;
        std::error_code error;
        // With the error code, a missing folder of additions gives an empty range instead of an
        // exception.
        for (const auto& added : std::filesystem::directory_iterator(file.string() + ".d", error))
            if (added.path().extension() == ".conf" && namesADefaultServer(added.path())) return true;
    }
    return false;
}

} // namespace

std::optional<std::vector<std::string>>
serverSockets(const std::function<const char*(const char*)>& variable) {
    std::vector<std::string> sockets;
    if (const char* servers = variable("PULSE_SERVER")) {
        std::istringstream list(servers);
        for (std::string entry; list >> entry;) {
            auto socket = unixSocket(entry);
            // One entry that isn't a local socket voids the whole list, since the server could
            // then be reached without any file appearing.
            if (!socket) return std::nullopt;
            sockets.push_back(std::move(*socket));
        }
        if (sockets.empty()) return std::nullopt;
        return sockets;
    }
    if (aConfigurationNamesADefaultServer(variable)) return std::nullopt;
    if (const char* runtime = variable("PULSE_RUNTIME_PATH"); runtime && *runtime)
        sockets.push_back(std::string(runtime) + "/native");
    else if (const char* user = variable("XDG_RUNTIME_DIR"); user && *user)
        sockets.push_back(std::string(user) + "/pulse/native");
    else
        return std::nullopt;
    sockets.emplace_back("/var/run/pulse/native");
    return sockets;
}

SocketArrival::SocketArrival(std::vector<std::string> sockets) : m_sockets(std::move(sockets)) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a descriptor nothing is armed, and m_watching stays false.
    if (m_fd >= 0) arm();
}

SocketArrival::~SocketArrival() {
    if (m_fd >= 0) close(m_fd);
}

void SocketArrival::arm() {
    std::vector<Awaited> awaited;
    bool every = true;
    for (const std::filesystem::path socket : m_sockets) {
        std::filesystem::path folder = socket.parent_path(), name = socket.filename();
        struct stat status {};
        // Climbs until a folder exists, keeping the name of the child just left. With only
        // /run/user present, /run/user/7/pulse/native ends up watching /run/user for "7".
        while (stat(folder.c_str(), &status) != 0 && errno == ENOENT && folder != folder.parent_path()) {
            name = folder.filename();
            folder = folder.parent_path();
        }
        const int watch = inotify_add_watch(m_fd, folder.c_str(), kArrivals);
        if (watch < 0) {
            every = false;
            continue;
        }
        awaited.push_back({watch, name.string()});
    }
    // The kernel returns the same number for a folder that is already watched, so a number found
    // in both lists must stay; only watches with no further use are removed.
    for (const Awaited& old : m_awaited)
        if (std::ranges::none_of(awaited, [&](const Awaited& now) { return now.watch == old.watch; }))
            inotify_rm_watch(m_fd, old.watch);
    m_awaited = std::move(awaited);
    m_watching = every;
}

bool SocketArrival::takeEvents() {
    alignas(inotify_event) char buffer[4096];
    bool concerned = false;
    for (ssize_t length; (length = read(m_fd, buffer, sizeof buffer)) > 0;) {
        for (const char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Records vary in length: len counts the padded name after the header, and is 0 for
            // events on the folder itself.
            at += sizeof(inotify_event) + event->len;
            // Events were lost: the way is looked at afresh.
            if (event->mask & IN_Q_OVERFLOW) concerned = true;
            for (const Awaited& awaited : m_awaited) {
                if (awaited.watch != event->wd) continue;
                // A folder on the way went, or the awaited name came.
                const bool gone = event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED);
                if (gone || (event->len > 0 && awaited.name == event->name)) concerned = true;
            }
        }
    }
    if (!concerned) return false;
    // Rearming comes before the look at the sockets, so one that appeared before its new watch was
    // set is still found.
    arm();
    return anyPresent();
}

bool SocketArrival::anyPresent() const {
    struct stat status {};
    return std::ranges::any_of(m_sockets,
                               [&](const std::string& socket) { return stat(socket.c_str(), &status) == 0; });
}

} // namespace audio
