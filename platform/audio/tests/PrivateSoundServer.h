// Tests that need the private sound server that scripts/test.sh starts (a null sink, its monitor,
// both the defaults) skip, saying why, when the script could not start it or did not run. The
// helpers serve benchmarks too, which link no GoogleTest: the skip is a macro, so only the test
// files that use it need GoogleTest's header. Its reason starts with the words of
// testsupport/RunSkip.h (which benchmarks may not include), so that script fails on the skip.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#define MORVA_REQUIRE_PRIVATE_SOUND_SERVER()                                                                 \
    do {                                                                                                     \
        const char* state = std::getenv("MORVA_SOUND_SERVER");                                               \
        if (!state || std::string(state) != "started")                                                       \
            GTEST_SKIP() << "Missing what scripts/test.sh provides: no private sound server: "               \
                         << (state ? state : "run the tests through scripts/test.sh, which starts one");     \
    } while (false)

namespace morva::test {

// The null sink the script loads and makes the default output.
inline const std::string kNullSink = "morva_test_sink";

// Points the sound server's clients at a socket that does not exist, for the life of the object.
class ScopedAbsentSoundServer {
public:
    ScopedAbsentSoundServer() {
        if (const char* current = std::getenv("PULSE_SERVER")) m_saved = current;
        setenv("PULSE_SERVER", "unix:/nonexistent/morva/native", 1);
    }
    ~ScopedAbsentSoundServer() {
        if (m_saved)
            setenv("PULSE_SERVER", m_saved->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }
    ScopedAbsentSoundServer(const ScopedAbsentSoundServer&) = delete;
    ScopedAbsentSoundServer& operator=(const ScopedAbsentSoundServer&) = delete;

private:
    std::optional<std::string> m_saved;
};

// A "sound server" that takes every connection and never says a word, reached by the process's
// clients (PULSE_SERVER) for the life of the object; it counts the connections.
class ScopedSilentSoundServer {
public:
    ScopedSilentSoundServer() {
        m_path = std::filesystem::temp_directory_path() / ("morva-silent-" + std::to_string(getpid()));
        std::filesystem::remove(m_path);
        m_socket = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_socket, 8) != 0)
            return;
        if (const char* current = std::getenv("PULSE_SERVER")) m_saved = current;
        setenv("PULSE_SERVER", ("unix:" + m_path.string()).c_str(), 1);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                pollfd ready{m_socket, POLLIN, 0};
                if (poll(&ready, 1, 20) == 1) {
                    std::lock_guard lock(m_mutex);
                    acceptWaiting();
                }
            }
        });
    }
    ~ScopedSilentSoundServer() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        for (int connection : m_accepted)
            close(connection);
        close(m_socket);
        std::filesystem::remove(m_path);
        if (m_saved)
            setenv("PULSE_SERVER", m_saved->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }
    // Every connection made so far, those still waiting to be accepted included: a busy machine
    // may not have run the accepting thread since a client connected.
    int connections() {
        std::lock_guard lock(m_mutex);
        acceptWaiting();
        return static_cast<int>(m_accepted.size());
    }
    ScopedSilentSoundServer(const ScopedSilentSoundServer&) = delete;
    ScopedSilentSoundServer& operator=(const ScopedSilentSoundServer&) = delete;

private:
    void acceptWaiting() {
        for (pollfd ready{m_socket, POLLIN, 0}; poll(&ready, 1, 0) == 1; ready.revents = 0) {
            const int connection = accept(m_socket, nullptr, nullptr);
            if (connection < 0) return;
            m_accepted.push_back(connection);
        }
    }

    std::filesystem::path m_path;
    int m_socket = -1;
    std::optional<std::string> m_saved;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards m_accepted
    std::vector<int> m_accepted;
    std::thread m_thread;
};

// A sound server of the test's own beside the shared one, which a test may end by its pid as a
// crash or a restart would: a second private daemon with one null sink whose monitor is the
// default input. The process's clients reach it (PULSE_SERVER) for the life of the object, also
// before a daemon made to start later has started.
class ScopedOwnSoundServer {
public:
    enum class Start { Now, Later };

    explicit ScopedOwnSoundServer(Start when = Start::Now) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/morva-own-sound.XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        m_dir = pattern;
        if (const char* current = std::getenv("PULSE_SERVER")) m_saved = current;
        setenv("PULSE_SERVER", ("unix:" + socketPath().string()).c_str(), 1);
        if (when == Start::Now) start();
    }
    // Starts the daemon, its runtime folder made first; whether it started.
    bool start() {
        if (m_dir.empty()) return false;
        std::filesystem::create_directory(m_dir / "runtime");
        std::filesystem::permissions(m_dir / "runtime", std::filesystem::perms::owner_all);
        std::ofstream(m_dir / "server.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socketPath().string()
            << "\nload-module module-null-sink sink_name=morva_own_sink rate=48000 channels=2 "
               "format=float32le"
            << "\nset-default-sink morva_own_sink\nset-default-source morva_own_sink.monitor\n";
        const std::string command =
            "XDG_RUNTIME_DIR=" + (m_dir / "runtime").string() + " HOME=" + m_dir.string() +
            " pulseaudio -n -F " + (m_dir / "server.pa").string() +
            " --exit-idle-time=-1 --daemonize=yes --log-target=file:" + (m_dir / "server.log").string() +
            " 2>/dev/null";
        if (std::system(command.c_str()) != 0) return false;
        std::ifstream(m_dir / "runtime/pulse/pid") >> m_pid;
        return started();
    }
    ~ScopedOwnSoundServer() {
        kill();
        if (m_dir.empty()) return;
        if (m_saved)
            setenv("PULSE_SERVER", m_saved->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    ScopedOwnSoundServer(const ScopedOwnSoundServer&) = delete;
    ScopedOwnSoundServer& operator=(const ScopedOwnSoundServer&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    std::filesystem::path socketPath() const { return m_dir / "runtime/native"; }
    // Stops the daemon as an overloaded machine or a debugger would: it keeps its connections and
    // answers nothing until kill() ends it.
    void freeze() {
        if (m_pid > 0) ::kill(m_pid, SIGSTOP);
    }
    // Lets a frozen daemon run again, with the connections it was given meanwhile.
    void resume() {
        if (m_pid > 0) ::kill(m_pid, SIGCONT);
    }
    // Takes every connection the daemon allows, as many clients would: from now on it drops each
    // new one, and keeps those it had.
    void takeEveryConnection() {
        // The daemon's limit, reached whatever the clients it had: the rest it drops.
        constexpr int kMostConnections = 64;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath().c_str());
        for (int i = 0; i < kMostConnections; ++i) {
            const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connection < 0) return;
            m_taken.push_back(connection);
            if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        }
    }
    // Ends the daemon at once, without its clean-up, and waits until it has gone.
    void kill() {
        for (int connection : m_taken)
            ::close(connection);
        m_taken.clear();
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        for (int i = 0; i < 200 && isAlive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_pid = 0;
    }

private:
    // A daemon nobody reaps stays a zombie, which has ended too.
    bool isAlive() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
        return false;
    }

    std::filesystem::path m_dir;
    pid_t m_pid = 0;
    std::optional<std::string> m_saved;
    std::vector<int> m_taken; // connections held by takeEveryConnection()
};

// Runs a pactl command against the private server; its output, or nothing when it failed.
inline std::optional<std::string> pactl(const std::string& arguments) {
    FILE* pipe = popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    return pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// Whether a capture stream on the private server is fed sound now (one held corked is not).
inline bool capturesFromTheServer() {
    const auto streams = pactl("list source-outputs");
    return streams && streams->find("Corked: no") != std::string::npos;
}

// Whether the process plays into the private server.
inline bool playsIntoTheServer(pid_t pid) {
    const auto streams = pactl("list sink-inputs");
    return streams &&
           streams->find("application.process.id = \"" + std::to_string(pid) + "\"") != std::string::npos;
}

// The private sound server's process, found by its socket; -1 when there is none.
inline pid_t soundServerPid() {
    const char* server = std::getenv("PULSE_SERVER");
    if (!server || std::string(server).rfind("unix:", 0) != 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server + 5);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool found = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    ::close(socket);
    return found ? peer.pid : -1;
}

} // namespace morva::test
