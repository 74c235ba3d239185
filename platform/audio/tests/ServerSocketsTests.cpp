// Where the sound server's clients look for it, and the watch that hears its socket come.
#include "platform/audio/ServerSockets.h"
#include "platform/dispatch/Dispatch.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace audio;

namespace {

using Sockets = std::optional<std::vector<std::string>>;

// Looks names up in `environment` instead of the process's own variables, so the cases do not
// depend on the machine. A name missing from the map gives null, as getenv does, which keeps an
// unset variable apart from one set to nothing.
Sockets socketsWith(const std::map<std::string, std::string>& environment) {
    return serverSockets([&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

// A listening socket at `path`, as a server's; closed with the object.
class Listening {
public:
    explicit Listening(const std::string& path) : m_socket(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Binding creates the socket's file, which is the event the arrival waits for. Closing the
        // descriptor later does not remove that file.
        m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  listen(m_socket, 1) == 0;
    }
    ~Listening() { close(m_socket); }
    bool bound() const { return m_bound; }

private:
    int m_socket;
    bool m_bound = false;
};

// Waits until the descriptor has something to report. A timeout (0) and a failed poll (-1) both
// count as not readable.
bool readable(int descriptor) {
    pollfd ready{descriptor, POLLIN, 0};
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(dispatch::kStateWaitLimit);
    return poll(&ready, 1, int(limit.count())) == 1;
}

} // namespace

TEST(ServerSockets, FollowTheServerListOrTheRuntimeFoldersAndGiveUpWhereNoFileShowsTheServer) {
    const testsupport::TempDir home;
    const std::string system = "/var/run/pulse/native";
    struct Case {
        std::map<std::string, std::string> environment;
        Sockets expected;
    };
    // A server list wins over the runtime folders, and a single entry that is no local socket,
    // such as tcp:studio:4713, voids the whole answer even beside a usable one. PULSE_RUNTIME_PATH
    // wins over XDG_RUNTIME_DIR and is itself the socket's folder: /p gives /p/native, while /r
    // gives /r/pulse/native.
    const Case cases[] = {
        {{{"PULSE_SERVER", "unix:/a/native"}, {"XDG_RUNTIME_DIR", "/r"}}, Sockets({"/a/native"})},
        {{{"PULSE_SERVER", "{0123abcd}unix:/a/native /b/native"}}, Sockets({"/a/native", "/b/native"})},
        {{{"PULSE_SERVER", "unix:/a/native tcp:studio:4713"}}, std::nullopt},
        {{{"PULSE_SERVER", "studio"}}, std::nullopt},
        {{{"PULSE_SERVER", ""}}, std::nullopt},
        {{{"XDG_RUNTIME_DIR", "/r"}, {"HOME", home.path()}}, Sockets({"/r/pulse/native", system})},
        {{{"PULSE_RUNTIME_PATH", "/p"}, {"XDG_RUNTIME_DIR", "/r"}}, Sockets({"/p/native", system})},
        {{{"HOME", home.path()}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto server = c.environment.find("PULSE_SERVER");
        EXPECT_EQ(socketsWith(c.environment), c.expected)
            << (server == c.environment.end() ? "(no server list)" : server->second);
    }

    // A server named in a client configuration may be anywhere.
    std::filesystem::create_directories(home / ".config/pulse/client.conf.d");
    // The leading semicolon makes the line a comment, so the setting is not in force and the
    // sockets are still answered.
    testsupport::TempDir::writeAll(home / ".config/pulse/client.conf", "; default-server = tcp:studio\n");
    EXPECT_TRUE(socketsWith({{"XDG_RUNTIME_DIR", "/r"}, {"HOME", home.path()}}));
    // The same setting in force, this time indented and in the drop-in folder: both must be read
    // for the answer to become none.
    testsupport::TempDir::writeAll(home / ".config/pulse/client.conf.d/50-studio.conf",
                                   "  default-server = tcp:studio\n");
    EXPECT_EQ(socketsWith({{"XDG_RUNTIME_DIR", "/r"}, {"HOME", home.path()}}), std::nullopt);
}

// The socket's folder comes first, then the socket in it: both are heard, and only the socket
// counts as the server's coming.
TEST(ServerSockets, TheArrivalHearsTheFolderAndThenTheSocketCome) {
    const testsupport::TempDir runtime;
    const std::string socket = runtime / "pulse/native";
    // Only the runtime folder exists yet, so the watch has to begin although the socket's own
    // folder is missing.
    SocketArrival arrival({socket});
    ASSERT_TRUE(arrival.watching());
    EXPECT_FALSE(arrival.anyPresent());

    testsupport::TempDir::writeAll(runtime / "other", "");
    ASSERT_TRUE(std::filesystem::create_directory(runtime / "pulse"));
    ASSERT_TRUE(readable(arrival.descriptor()));
    EXPECT_FALSE(arrival.takeEvents()) << "a folder is not the server";

    // The pid file is a decoy in the right folder. It and the socket both come before the wait, so
    // the socket is already there to be found whichever of them wakes the poll.
    testsupport::TempDir::writeAll(runtime / "pulse/pid", "");
    const Listening server(socket);
    ASSERT_TRUE(server.bound());
    ASSERT_TRUE(readable(arrival.descriptor()));
    EXPECT_TRUE(arrival.takeEvents());
    EXPECT_TRUE(arrival.anyPresent());
}
