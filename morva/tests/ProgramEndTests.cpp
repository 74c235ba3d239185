// The ends of the real program that ask nothing, on the run's virtual X server without a sound
// server: the signals of a logout or a service manager, the display going away under it, a kill.
// Whatever ends it, an edited document is kept in a Morva document and named at the next start.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/PrivateDisplay.h"
#include "testsupport/TaggedSoundFile.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <signal.h>
#include <sndfile.h>
#include <stop_token>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace programtest;
namespace sfs = std::filesystem;

namespace {

constexpr int kRate = 44100;

class ProgramEnd : public ProgramWithoutSound {
protected:
    void SetUp() override {
        ProgramWithoutSound::SetUp();
        if (!IsSkipped()) configureEngineForBundles();
    }
};

void makeTone(const std::string& path) {
    std::vector<std::vector<float>> tone(1, std::vector<float>(size_t(kRate / 2)));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = 0.4f * float(std::sin(2 * M_PI * 440 * double(i) / kRate));
    testsupport::writeTaggedSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, tone);
}

// Where a start in `folder` keeps the documents of an end that asked nothing.
std::string keptFolder(const testsupport::TempDir& folder) {
    return folder / "home/.local/share/morva/Kept at session end";
}

// The number of markers of the revision the bundle opens at; none when it does not open.
std::optional<size_t> markersIn(const std::string& bundle) {
    vesk::WaveDocument document;
    const auto opened =
        document.initWithDataAtPath(vesk::Path(bundle), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    if (!opened) return std::nullopt;
    return document.markers(opened.value()).size();
}

// Whether a record of unsaved changes stands beside a temporary bundle below folder: the working
// copy it names has been written.
bool unsavedRecordBelow(const std::string& folder) {
    std::error_code error;
    for (sfs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().extension() == ".unsaved") return true;
    return false;
}

// Starts the program again in `folder`, waits for its notice saying `words`, and quits it.
void expectTheNextStartToTell(const testsupport::TempDir& folder, const std::vector<std::string>& words) {
    const std::string log = folder / "next-start.log";
    RunningProgram again(folder.path(), {}, log);
    const auto window = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(window) << "the next start showed no window";
    dismissAlertSaying(log, words);
    quitWithCtrlQ(again, *window);
}

} // namespace

// A logout's or a service manager's SIGTERM, and the SIGHUP of a closed terminal, with an edited
// window: the program keeps the document in a Morva document, ends by itself, leaves no scratch
// folder, and the next start names what it kept and where.
TEST_F(ProgramEnd, ATerminationSignalKeepsTheEditedDocumentForTheNextStart) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        testsupport::TempDir folder;
        makeTone(folder / "tone.wav");
        {
            RunningProgram morva(folder.path(), {"tone.wav"});
            ASSERT_TRUE(waitForTheFileToComeIn(folder.path(), "Morva - tone.wav", kStartSeconds))
                << "the sound file did not come in";
            const auto window = windowTitled("Morva - tone.wav", 0);
            ASSERT_TRUE(window);
            dropMarker(*window, "Morva - tone.wav");
            ASSERT_EQ(::kill(morva.pid(), signal), 0);
            EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0)) << "the program did not end";
        }
        EXPECT_EQ(markersIn(keptFolder(folder) + "/tone.mrv"), std::optional<size_t>(1))
            << "the edit was not kept";
        waitForRemoversIn(folder / "tmp");
        EXPECT_TRUE(sfs::is_empty(folder / "tmp")) << "the scratch folder was left behind";
        expectTheNextStartToTell(folder, {"Morva kept the unsaved documents of your last session.",
                                          "\u201Ctone.mrv\u201D", keptFolder(folder)});
    }
}

// A Morva killed with an edit in a new document: the next start brings the document back from the
// scratch folder, as it was after its last change, names it and where it went, and the scratch
// folder goes only then.
TEST_F(ProgramEnd, AKilledMorvasUnsavedWorkIsBroughtBackAtTheNextStart) {
    testsupport::TempDir folder;
    std::vector<std::string> scratch;
    {
        RunningProgram morva(folder.path(), {});
        const auto window = windowTitled("Morva - Untitled", int(kStartSeconds));
        ASSERT_TRUE(window) << "no editor window";
        dropMarker(*window, "Morva - Untitled");
        ASSERT_TRUE(waitUntil([&] { return unsavedRecordBelow(folder / "tmp"); }, kStateSeconds))
            << "the edit was never written to the scratch folder";
        for (const auto& entry : sfs::directory_iterator(folder / "tmp"))
            scratch.push_back(entry.path());
        ::kill(morva.pid(), SIGKILL);
        ASSERT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(-1));
    }
    expectTheNextStartToTell(
        folder, {"Morva brought back unsaved documents.", "\u201CUntitled.mrv\u201D", keptFolder(folder)});
    EXPECT_EQ(markersIn(keptFolder(folder) + "/Untitled.mrv"), std::optional<size_t>(1))
        << "the brought back document lost its edit";
    for (const std::string& left : scratch)
        EXPECT_FALSE(sfs::exists(sfs::symlink_status(left))) << left << " stayed after it was brought back";
}

namespace {

// An X server of the test's own, which the test may end: Xvfb on a free display number. Being the
// test's own, it is a private display, and it carries the run's token as the run's display does.
class OwnDisplay {
public:
    OwnDisplay() {
        int number[2];
        if (::pipe(number) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(number[0]);
            const std::string fd = std::to_string(number[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                     "tcp", "-noreset", "-r", nullptr);
            ::_exit(127);
        }
        ::close(number[1]);
        // Written once the server takes connections; nothing when it could not start.
        char digits[16] = {};
        for (size_t got = 0; got < sizeof digits - 1;) {
            const ssize_t n = ::read(number[0], digits + got, sizeof digits - 1 - got);
            if (n <= 0 || digits[got + size_t(n) - 1] == '\n') break;
            got += size_t(n);
        }
        ::close(number[0]);
        const std::string name(digits, std::strcspn(digits, "\n"));
        const char* token = std::getenv("MORVA_VIRTUAL_DISPLAY");
        if (name.empty() || !token) return;
        const testsupport::ToolRun marked = testsupport::runTool(
            "xprop -display :" + name + " -root -f " + testsupport::kPrivateDisplayProperty + " 8s -set " +
            testsupport::kPrivateDisplayProperty + " " + token);
        if (marked.exitCode == 0) m_display = ":" + name;
    }
    ~OwnDisplay() { end(); }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    const std::string& name() const { return m_display; }
    void end() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// DISPLAY names another server while it lives: for the program started meanwhile and for xdotool.
class DisplayFor {
public:
    explicit DisplayFor(const std::string& display) : m_previous(std::getenv("DISPLAY")) {
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayFor() { ::setenv("DISPLAY", m_previous.c_str(), 1); }

private:
    std::string m_previous;
};

// Whether a document bundle below folder has been saved (the reading-in of its file ends so).
bool workingCopySavedBelow(const std::string& folder) {
    std::error_code error;
    for (sfs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().extension() == ".mrv" && sfs::exists(entry->path() / "metadata.plist", error))
            return true;
    return false;
}

// The window of that whole title on the current DISPLAY, waiting up to `seconds` for it.
std::optional<std::string> windowOnDisplay(const std::string& title, double seconds) {
    std::optional<std::string> found;
    waitUntil(
        [&] {
            const testsupport::ToolRun run =
                testsupport::runTool("xdotool search --onlyvisible --name '^" + title + "$'");
            const std::string id = run.output.substr(0, run.output.find('\n'));
            if (run.exitCode == 0 && !id.empty()) found = id;
            return found.has_value();
        },
        seconds);
    return found;
}

} // namespace

// The X server goes away under an edited window: the toolkit ends the program past its teardown,
// and the next start brings the document back from the scratch folder and names it.
TEST_F(ProgramEnd, TheDisplaysEndKeepsTheEditedDocumentForTheNextStart) {
    testsupport::TempDir folder;
    makeTone(folder / "tone.wav");
    {
        OwnDisplay server;
        ASSERT_FALSE(server.name().empty()) << "Xvfb did not start, or could not be marked as the run's";
        const DisplayFor onIt(server.name());
        RunningProgram morva(folder.path(), {"tone.wav"}, folder / "morva.log");
        const auto window = windowOnDisplay("Morva - tone\\.wav", kStartSeconds);
        ASSERT_TRUE(window) << "the editor window did not open";
        // Editing keys are let go until the file has come in and its working copy is saved.
        ASSERT_TRUE(waitUntil([&] { return workingCopySavedBelow(folder / "tmp"); }, kStartSeconds));
        press(*window, "ctrl+alt+m");
        ASSERT_TRUE(windowOnDisplay("Morva - tone\\.wav\\*", kStateSeconds)) << "no marker was dropped";
        server.end();
        const auto status = morva.waitForExit(kEndSeconds);
        ASSERT_TRUE(status) << "the program did not end with its display";
        EXPECT_NE(status, std::optional<int>(-1)) << "the program was killed by a signal";
    }
    expectTheNextStartToTell(folder, {"Morva brought back unsaved documents.", "\u201Ctone.mrv\u201D"});
    EXPECT_EQ(markersIn(keptFolder(folder) + "/tone.mrv"), std::optional<size_t>(1))
        << "the edit was not kept";
}

namespace {

// A session manager of the test's own (XSMP through libSM), which the program finds through
// SESSION_MANAGER: it registers the program, and the test has it end the session. One per process.
class TestSessionManager {
public:
    TestSessionManager() {
        // The library's default ends the process at a connection's end.
        IceSetIOErrorHandler([](IceConn) {});
        char error[256] = {};
        if (!SmsInitialize("morva-tests", "1", newClient, this, acceptAnyHost, sizeof error, error)) return;
        int count = 0;
        IceListenObj* listeners = nullptr;
        if (!IceListenForConnections(&count, &listeners, sizeof error, error)) return;
        m_listeners.assign(listeners, listeners + count);
        for (IceListenObj listener : m_listeners)
            IceSetHostBasedAuthProc(listener, acceptAnyHost);
        char* ids = IceComposeNetworkIdList(count, listeners);
        m_networkIds = ids;
        std::free(ids);
    }
    TestSessionManager(const TestSessionManager&) = delete;
    TestSessionManager& operator=(const TestSessionManager&) = delete;

    // What SESSION_MANAGER names; empty when the manager could not listen.
    const std::string& networkIds() const { return m_networkIds; }
    bool registered() const { return m_client != nullptr; }
    bool saveDone() const { return m_saveDone; }
    bool interactionAsked() const { return m_interactionAsked; }
    bool closed() const { return m_closed; }

    // Answers the program on a thread of its own until stopped, so that it never waits for the test.
    void serveMeanwhile() {
        m_serving = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::lock_guard lock(m_lock);
                serve();
            }
        });
    }
    void stopServing() { m_serving = {}; }
    bool serveUntil(const std::function<bool()>& done, double seconds) { return waitUntil(done, seconds); }
    // A shutdown that allows no question, then the session's end.
    void saveYourselfForShutdown() {
        std::lock_guard lock(m_lock);
        SmsSaveYourself(m_client, SmSaveBoth, True, SmInteractStyleNone, False);
    }
    void die() {
        std::lock_guard lock(m_lock);
        SmsDie(m_client);
    }

private:
    static Bool acceptAnyHost(char*) { return True; }

    void serve() {
        std::vector<pollfd> fds;
        for (IceListenObj listener : m_listeners)
            fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        for (IceConn connection : m_connections)
            fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 20) <= 0) return;
        for (size_t i = 0; i < m_listeners.size(); ++i)
            if (fds[i].revents & POLLIN) accept(m_listeners[i]);
        for (size_t i = m_listeners.size(); i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP)) {
                IceConn connection = m_connections[i - m_listeners.size()];
                if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) {
                    m_closed = true;
                    IceSetShutdownNegotiation(connection, False);
                    IceCloseConnection(connection);
                    std::erase(m_connections, connection);
                    return;
                }
            }
    }

    void accept(IceListenObj listener) {
        IceAcceptStatus status;
        IceConn connection = IceAcceptConnection(listener, &status);
        if (!connection) return;
        IceConnectStatus connected;
        while ((connected = IceConnectionStatus(connection)) == IceConnectPending)
            if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) break;
        if (connected == IceConnectAccepted)
            m_connections.push_back(connection);
        else
            IceCloseConnection(connection);
    }

    static Status newClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks,
                            char** /*failureReason*/) {
        auto* self = static_cast<TestSessionManager*>(data);
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
                SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        callbacks->register_client.manager_data = self;
        callbacks->register_client.callback = [](SmsConn connection, SmPointer data,
                                                 char* previous) -> Status {
            std::free(previous);
            char* id = SmsGenerateClientID(connection);
            const Status replied = id && SmsRegisterClientReply(connection, id);
            std::free(id);
            if (replied) static_cast<TestSessionManager*>(data)->m_client = connection;
            return replied;
        };
        callbacks->interact_request.manager_data = self;
        callbacks->interact_request.callback = [](SmsConn connection, SmPointer data, int) {
            static_cast<TestSessionManager*>(data)->m_interactionAsked = true;
            SmsInteract(connection);
        };
        callbacks->interact_done.manager_data = self;
        callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
        callbacks->save_yourself_request.manager_data = self;
        callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {};
        callbacks->save_yourself_phase2_request.manager_data = self;
        callbacks->save_yourself_phase2_request.callback = [](SmsConn connection, SmPointer) {
            SmsSaveYourselfPhase2(connection);
        };
        callbacks->save_yourself_done.manager_data = self;
        callbacks->save_yourself_done.callback = [](SmsConn, SmPointer data, Bool) {
            static_cast<TestSessionManager*>(data)->m_saveDone = true;
        };
        callbacks->close_connection.manager_data = self;
        callbacks->close_connection.callback = [](SmsConn, SmPointer data, int count, char** reasons) {
            SmFreeReasons(count, reasons);
            static_cast<TestSessionManager*>(data)->m_closed = true;
        };
        callbacks->set_properties.manager_data = self;
        callbacks->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp** properties) {
            for (int i = 0; i < count; ++i)
                SmFreeProperty(properties[i]);
            std::free(properties);
        };
        callbacks->delete_properties.manager_data = self;
        callbacks->delete_properties.callback = [](SmsConn, SmPointer, int count, char** names) {
            for (int i = 0; i < count; ++i)
                std::free(names[i]);
            std::free(names);
        };
        callbacks->get_properties.manager_data = self;
        callbacks->get_properties.callback = [](SmsConn connection, SmPointer) {
            SmsReturnProperties(connection, 0, nullptr);
        };
        return 1;
    }

    std::vector<IceListenObj> m_listeners;
    std::vector<IceConn> m_connections;
    std::string m_networkIds;
    std::atomic<SmsConn> m_client = nullptr;
    std::atomic<bool> m_saveDone = false;
    std::atomic<bool> m_interactionAsked = false;
    std::atomic<bool> m_closed = false;
    std::mutex m_lock;
    std::jthread m_serving;
};

} // namespace

// A logout through the session manager that allows no question: the program asks nothing, keeps
// the edited document, tells the manager it is done, and ends at the manager's last word without
// holding the logout up; the next start names what it kept.
TEST_F(ProgramEnd, ASessionsEndThatAllowsNoQuestionKeepsTheDocumentAndEnds) {
    static TestSessionManager manager;
    ASSERT_FALSE(manager.networkIds().empty()) << "the session manager could not listen";
    testsupport::TempDir folder;
    makeTone(folder / "tone.wav");
    const std::string log = folder / "morva.log";
    ::setenv("SESSION_MANAGER", manager.networkIds().c_str(), 1);
    manager.serveMeanwhile();
    RunningProgram morva(folder.path(), {"tone.wav"}, log);
    ::unsetenv("SESSION_MANAGER");
    ASSERT_TRUE(manager.serveUntil([&] { return manager.registered(); }, kStartSeconds))
        << "the program never joined the session";
    ASSERT_TRUE(manager.serveUntil(
        [&] { return waitForTheFileToComeIn(folder.path(), "Morva - tone.wav", 0); }, kStartSeconds))
        << "the sound file did not come in";
    dropMarker(*windowTitled("Morva - tone.wav", 0), "Morva - tone.wav");

    manager.saveYourselfForShutdown();
    ASSERT_TRUE(manager.serveUntil([&] { return manager.saveDone(); }, kStateSeconds))
        << "the program never said it had saved";
    EXPECT_FALSE(manager.interactionAsked());
    manager.die();
    EXPECT_TRUE(manager.serveUntil([&] { return manager.closed(); }, kEndSeconds))
        << "the program held the session's end up";
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0)) << "the program did not end";
    manager.stopServing();
    EXPECT_EQ(alertsIn(log), "") << "the program asked or told something at the session's end";
    expectTheNextStartToTell(
        folder, {"Morva kept the unsaved documents of your last session.", "\u201Ctone.mrv\u201D"});
    EXPECT_EQ(markersIn(keptFolder(folder) + "/tone.mrv"), std::optional<size_t>(1))
        << "the edit was not kept";
}
