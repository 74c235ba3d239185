// The real program against what a careless hand or a hostile neighbour gives it, on the run's
// virtual X server without a sound server: a FIFO or a device named as a sound file, a flood of
// the instance socket, the signals of a logout, and the scratch folders a killed process left.
// Every wait is on something observable from outside and bounded; the program must end cleanly.
#include "morva/tests/RunningProgram.h"
#include "platform/foundation/File.h"
#include "platform/foundation/LocalSocket.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace programtest;
using namespace std::string_literals;
namespace localsocket = foundation::localsocket;

namespace {

void makeTone(const std::string& path) {
    const testsupport::ToolRun run =
        testsupport::runTool("sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth 0.5 sine 440");
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

size_t descriptorsOf(pid_t pid) {
    std::error_code ec;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

// Dismisses the alert the program shows with its name as title.
void dismissAlert() {
    const auto alert = windowTitled("Morva", int(kStartSeconds));
    ASSERT_TRUE(alert) << "no alert";
    xdotool("windowfocus --sync " + *alert);
    xdotool("key --clearmodifiers Return");
    ASSERT_TRUE(waitUntil([] { return !windowTitled("Morva", 0); }, kEndSeconds)) << "the alert stayed";
}

// Asks a window whether its program answers, as a window manager does (_NET_WM_PING): the program
// answers from its event loop, so the answer shows that the loop turns.
class Pinger {
public:
    Pinger() : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = internAtom(m_connection, "WM_PROTOCOLS");
        m_ping = internAtom(m_connection, "_NET_WM_PING");
        // The answer goes to the root window, to whoever listens there for its own or its
        // children's news (toolkits differ in which they name).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~Pinger() { xcb_disconnect(m_connection); }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;

    // The time the answer took, or nothing when none came within `seconds`.
    std::optional<std::chrono::duration<double>> ping(const std::string& window, double seconds) {
        const auto start = std::chrono::steady_clock::now();
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(std::stoul(window));
        message.type = m_protocols;
        message.data.data32[0] = m_ping;
        message.data.data32[1] = ++m_token;
        message.data.data32[2] = message.window;
        xcb_send_event(m_connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
        const bool answered = waitForClientMessage(
            m_connection,
            [&](const xcb_client_message_event_t& reply) {
                return reply.data.data32[0] == m_ping && reply.data.data32[1] == m_token;
            },
            seconds);
        if (!answered) return std::nullopt;
        return std::chrono::steady_clock::now() - start;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_protocols = XCB_NONE, m_ping = XCB_NONE;
    uint32_t m_token = 0;
};

// Without a sound server: one would be joined a moment after the window shows, moving the
// descriptor count the flood is measured against.
class HostileInput : public ProgramWithoutSound {};

} // namespace

// A FIFO used to hold the program in the sound-file library's open for ever, at start and when
// handed over; a device the same. Each is refused with an alert, and the program runs on.
TEST_F(HostileInput, AFifoOrADeviceNamedAsASoundFileIsRefusedWithoutWaiting) {
    testsupport::TempDir folder;
    ASSERT_EQ(::mkfifo((folder / "song.wav").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero.wav");

    RunningProgram morva(folder.path(), {"song.wav"});
    dismissAlert();
    // The file that failed to open leaves the empty document in its place.
    ASSERT_TRUE(windowTitled("Morva - Untitled", int(kStartSeconds))) << "no window after the refusal";

    RunningProgram second(folder.path(), {"zero.wav"});
    EXPECT_EQ(second.waitForExit(kEndSeconds), std::optional<int>(0)) << "the second start did not hand over";
    dismissAlert();

    // Handed over again, its alert still open when a logout ends the program.
    RunningProgram third(folder.path(), {"song.wav"});
    EXPECT_EQ(third.waitForExit(kEndSeconds), std::optional<int>(0));
    ASSERT_TRUE(windowTitled("Morva", int(kStartSeconds)));
    ::kill(morva.pid(), SIGTERM);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}

// A logout, Ctrl+C or a closed terminal ends the program through its teardown: the temporary
// bundle of the open sound file goes with the window, the private scratch folder with the process.
TEST_F(HostileInput, TerminationSignalsEndTheProgramThroughItsTeardown) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        testsupport::TempDir folder;
        makeTone(folder / "tone.wav");
        RunningProgram morva(folder.path(), {"tone.wav"});
        ASSERT_TRUE(windowTitled("Morva - tone.wav", int(kStartSeconds))) << "the editor window did not open";
        ASSERT_FALSE(bundlesUnder(folder / "tmp").empty()) << "no temporary bundle to leave behind";
        ASSERT_EQ(::kill(morva.pid(), signal), 0);
        EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
        waitForRemoversIn(folder / "tmp");
        EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp")) << "the scratch folder was left behind";
    }
}

// A start leaves alone what it did not make and mark in the temporary folder: a folder named like
// its scratch folder but unmarked, the folder of one still running (it holds its lock) and a
// bundle the user saved there. (What a killed Morva left goes: the user's files tests.)
TEST_F(HostileInput, ScratchFoldersThatAreNotMarkedAsAbandonedStayAtStart) {
    testsupport::TempDir folder;
    const std::string tmp = folder / "tmp";
    for (const char* bundle : {"morva-Dead01/vesk1-abc.mrv", "morva-Live01/vesk1-def.mrv", "saved.mrv"}) {
        std::filesystem::create_directories(tmp + "/" + bundle);
        testsupport::TempDir::writeAll(tmp + "/" + bundle + "/samples", "samples");
    }
    foundation::FolderLock running;
    ASSERT_TRUE(running.tryLock(tmp + "/morva-Live01"));

    RunningProgram morva(folder.path(), {});
    ASSERT_TRUE(windowTitled("Morva - Untitled", int(kStartSeconds)));
    ::kill(morva.pid(), SIGTERM);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
    for (const char* bundle : {"morva-Dead01/vesk1-abc.mrv", "morva-Live01/vesk1-def.mrv", "saved.mrv"})
        EXPECT_EQ(testsupport::TempDir::readAll(tmp + "/" + bundle + "/samples"), "samples") << bundle;
}

// The instance socket under a flood: malformed, partial and huge requests, ten thousand requests
// (missing files among them, whose alerts used to nest until the stack ran out) and a thousand
// idle connections. The program holds a few descriptors for them, answers its window within a
// second, and ends cleanly. MORVA_SOCKET_FUZZ_SEED repeats a run, MORVA_SOCKET_FUZZ_REQUESTS
// makes a longer one by hand.
TEST_F(HostileInput, TheInstanceSocketHoldsThroughAFlood) {
    constexpr int kIdle = 1000, kSenders = 4;
    const char* requestsText = std::getenv("MORVA_SOCKET_FUZZ_REQUESTS");
    const int requests = requestsText ? std::atoi(requestsText) : 10000;
    const char* seedText = std::getenv("MORVA_SOCKET_FUZZ_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
    SCOPED_TRACE("MORVA_SOCKET_FUZZ_SEED=" + std::to_string(seed));
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    testsupport::TempDir folder;
    ASSERT_EQ(::mkfifo((folder / "song.wav").c_str(), 0600), 0);
    RunningProgram morva(folder.path(), {});
    const auto window = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(window);
    const std::string socket = folder / "run/morva/instance";
    const size_t descriptorsAtRest = descriptorsOf(morva.pid());

    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i)
        if (const int fd = localsocket::connectTo(socket); fd >= 0) idle.push_back(fd);
    EXPECT_EQ(idle.size(), size_t(kIdle));

    const std::string fifo = folder / "song.wav";
    std::atomic<int> taken{0};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender)
        senders.emplace_back([&, sender] {
            std::mt19937 random(seed + unsigned(sender));
            std::uniform_int_distribution<int> byte(0, 255);
            for (int i = sender; i < requests; i += kSenders) {
                std::string request;
                bool complete = true;
                switch (i % 10) {
                case 0: // a missing sound file: an alert, then the rest wait behind it
                case 1:
                    request = "/nonexistent/" + std::to_string(i) + ".wav\0\0"s;
                    break;
                case 2: // the FIFO again and again: merged while it waits
                    request = fifo + "\0\0"s;
                    break;
                case 3: // nothing: brings the window forward
                    request = "\0"s;
                    break;
                case 4: // relative paths and files of no sound kind
                    request = "a.wav\0../b.wav\0/etc/passwd\0/dev/zero\0\0"s;
                    break;
                case 5: // bytes of any kind, NULs and broken UTF-8 among them
                    for (int n = 0; n < 200; ++n)
                        request += char(byte(random));
                    request += "\0\0"s;
                    break;
                case 6: // many paths at once
                    for (int n = 0; n < 200; ++n)
                        request += "/nonexistent/" + std::to_string(n) + ".txt\0"s;
                    request += "\0"s;
                    break;
                case 7: // cut off and closed
                    request = "/nonexistent/partial.wav";
                    complete = false;
                    break;
                case 8: // huge, now and then
                    request = i % 1000 == 8 ? std::string(2 << 20, 'a') : "/x.txt\0\0"s;
                    complete = i % 1000 != 8;
                    break;
                default: // a path with a line break in the middle of a UTF-8 sequence
                    request = "/nonexistent/\xc3\n\xa9.wav\0\0"s;
                    break;
                }
                const int fd = localsocket::connectTo(socket);
                if (fd < 0) continue;
                const bool written = localsocket::writeAll(fd, request, 5000);
                // The instance answers and closes a connection once it has taken the request.
                if (written && complete && localsocket::waitForClose(fd, 10000)) ++taken;
                ::close(fd);
            }
        });
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_GT(taken.load(), requests * 8 / 10) << "the instance stopped taking requests";

    // A missing file's alert is up, and the requests after it wait behind it.
    EXPECT_TRUE(windowTitled("Morva", int(kEndSeconds))) << "no alert for the missing files";
    // Its connections, and what an alert of its own holds open.
    EXPECT_LE(descriptorsOf(morva.pid()), descriptorsAtRest + 32) << "the instance holds idle connections";
    Pinger pinger;
    const auto answer = pinger.ping(*window, kEndSeconds);
    ASSERT_TRUE(answer) << "the window does not answer";
    EXPECT_LT(answer->count(), 1.0) << "the window took " << answer->count() << " s to answer";
    EXPECT_TRUE(windowTitled("Morva - Untitled", 1)) << "the window's title changed";
    for (int fd : idle)
        ::close(fd);

    ::kill(morva.pid(), SIGTERM);
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
    waitForRemoversIn(folder / "tmp");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp")) << "the scratch folder was left behind";
}
