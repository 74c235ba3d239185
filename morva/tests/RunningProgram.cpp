#include "morva/tests/RunningProgram.h"

#include "testsupport/ExternalTool.h"
#include "testsupport/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace programtest {

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool waitForClientMessage(xcb_connection_t* connection,
                          const std::function<bool(const xcb_client_message_event_t&)>& wanted,
                          double seconds) {
    bool arrived = false;
    waitUntil(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                arrived |= (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                           wanted(*reinterpret_cast<const xcb_client_message_event_t*>(event));
                std::free(event);
            }
            return arrived;
        },
        seconds);
    return arrived;
}

std::string xdotool(const std::string& arguments) {
    const testsupport::ToolRun run = testsupport::runTool("xdotool " + arguments);
    EXPECT_EQ(run.exitCode, 0) << "xdotool " << arguments << ": " << run.output;
    return run.output;
}

void ProgramWithoutSound::SetUp() {
    MORVA_REQUIRE_PRIVATE_DISPLAY();
    ::setenv("PULSE_SERVER", "unix:/nonexistent/morva/native", 1);
}

void typeIntoFileDialog(const std::string& dialog, const std::string& path) {
    xdotool("windowfocus --sync " + dialog);
    // In quotes, which the dialog takes a name in, the path is nothing the field's completer can
    // match, so its list never pops up. Once up it catches keys, the Return among them, and a
    // directory read late on a busy machine could bring it up even after the Return.
    xdotool("type --delay 10 '\"" + path + "\"'");
    xdotool("key Return");
}

void quitWithCtrlQ(RunningProgram& program, const std::string& window, double seconds) {
    xdotool("windowfocus --sync " + window);
    xdotool("key --clearmodifiers ctrl+q");
    EXPECT_EQ(program.waitForExit(seconds), std::optional<int>(0));
}

void saveAsMorvaDocument(const std::string& window, const std::string& destination, int seconds) {
    xdotool("windowfocus --sync " + window);
    xdotool("key --clearmodifiers ctrl+alt+s");
    const auto dialog = windowTitled("Save as Morva Document", seconds);
    ASSERT_TRUE(dialog) << "no save dialog";
    typeIntoFileDialog(*dialog, destination);
}

void saveAs(const std::string& window, const std::string& path, const std::string& keys) {
    xdotool("windowfocus --sync " + window);
    xdotool("key --clearmodifiers " + keys);
    const auto panel = windowTitled("Save As...", int(kStartSeconds));
    ASSERT_TRUE(panel) << "no Save As panel";
    xdotool("windowfocus --sync " + *panel);
    xdotool("key --clearmodifiers Return");
    const auto dialog = windowTitled("Export Audio File", int(kStartSeconds));
    ASSERT_TRUE(dialog) << "no save dialog";
    typeIntoFileDialog(*dialog, path);
}

namespace {

// The tests' own connection to the run's display.
xcb_connection_t* display() {
    static xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    return connection;
}

// Popups (a field's completion list, a menu, a tool tip) pass the window manager by; untitled, they
// carry the program's name, as its questions do, and are never the window a test looks for.
bool isPopup(const std::string& id) {
    xcb_connection_t* const connection = display();
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, xcb_window_t(std::stoul(id))), nullptr),
        &std::free);
    return attributes && attributes->override_redirect;
}

} // namespace

std::vector<std::string> shownPopUpMenus() {
    const testsupport::ToolRun windows = testsupport::runTool("xdotool search --onlyvisible --class morva");
    std::vector<std::string> menus;
    std::istringstream ids(windows.output);
    for (std::string id; std::getline(ids, id);) {
        const testsupport::ToolRun type = testsupport::runTool("xprop -id " + id + " _NET_WM_WINDOW_TYPE");
        if (type.output.find("_NET_WM_WINDOW_TYPE_POPUP_MENU") != std::string::npos) menus.push_back(id);
    }
    return menus;
}

std::optional<std::string> windowTitled(const std::string& title, int seconds) {
    std::string pattern;
    for (char c : title) {
        if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    // A query polled until the window exists (it sends nothing to the program); one search also
    // fails at once when a window it walks through vanishes meanwhile, as a closing dialog does.
    std::optional<std::string> found;
    waitUntil(
        [&] {
            const testsupport::ToolRun run =
                testsupport::runTool("xdotool search --onlyvisible --name '^" + pattern + "$'");
            if (run.exitCode != 0) return false;
            std::istringstream ids(run.output);
            for (std::string id; !found && std::getline(ids, id);)
                if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos && !isPopup(id))
                    found = id;
            return found.has_value();
        },
        seconds);
    return found;
}

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return value;
}

namespace {

// The programs the tests have started and not yet let go of.
std::vector<RunningProgram*>& startedPrograms() {
    static std::vector<RunningProgram*> programs;
    return programs;
}

// At a test's first failure, where each program it runs is then, before the test goes on to end it.
class ReportProgramsOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        for (RunningProgram* program : startedPrograms())
            program->reportWhereItIs();
    }
};

std::filesystem::path settingsFile(const std::string& folder) {
    return std::filesystem::path(folder) / "config/morva/Morva.plist";
}

} // namespace

void writeProgramSettings(const std::string& folder, const std::string& entries) {
    const std::filesystem::path settings = settingsFile(folder);
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            << entries << "</dict></plist>\n";
}

std::vector<std::string> bundlesUnder(const std::string& folder) {
    std::vector<std::string> bundles;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".mrv") bundles.push_back(entry.path().string());
    return bundles;
}

// The read-in saves the working copy and only then, in the turn of the main thread that lets
// commands in again, tells the window it holds the file, which shows itself changed until then: keys
// sent once the copy is saved and the mark went are taken. Each window has a working copy of its own.
bool waitForTheFileToComeIn(const std::string& folder, const std::string& title, double seconds) {
    const auto everyCopySaved = [&] {
        size_t copies = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(folder + "/tmp", error), end;
             !error && entry != end; entry.increment(error)) {
            if (entry->path().extension() != ".mrv") continue;
            entry.disable_recursion_pending();
            if (!std::filesystem::exists(entry->path() / "metadata.plist", error)) return false;
            ++copies;
        }
        return !error && copies > 0;
    };
    return waitUntil([&] { return everyCopySaved() && windowTitled(title, 0); }, seconds);
}

std::map<std::string, uintmax_t> sampleFileSizes(const std::string& folder) {
    std::map<std::string, uintmax_t> sizes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename() == "samples.float32") sizes[entry.path()] = entry.file_size();
    return sizes;
}

bool removerWorksOn(const std::string& path) {
    const std::string arguments = std::string("--remove-scratch-folder") + '\0' + path;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        // A process may end while it is read: it then works on nothing.
        const int file = ::open((entry->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        ::close(file);
        if (got > 0 && std::string_view(buffer, size_t(got)).find(arguments) != std::string_view::npos)
            return true;
    }
    return false;
}

void waitForRemoversIn(const std::string& folder, double seconds) {
    waitUntil([&] { return !removerWorksOn(folder + "/"); }, seconds);
}

RunningProgram::RunningProgram(const std::string& folder, const std::vector<std::string>& arguments,
                               const std::string& errorLog, const std::vector<std::string>& wrapper) {
    // From its second start in a folder the program would bring up the welcome window over the
    // window a test drives, and it would take the keys meant for that window: the settings it
    // starts with turn it off, as a user may. A test that wrote settings of its own keeps them.
    if (!std::filesystem::exists(settingsFile(folder)))
        writeProgramSettings(folder, "<key>ShowSplashScreen</key><false/>");
    m_wrapped = !wrapper.empty();
    m_errorLog = errorLog;
    m_folder = folder;
    // Never on a display the run did not start: a test that forgot its fixture's check fails here
    // rather than open windows on a developer's desktop.
    if (const auto why = testsupport::whyNotPrivateDisplay()) {
        ADD_FAILURE() << "The program was not started: " << *why;
        m_status = 125;
        return;
    }
    // A key the tests press acts once: a release late on a busy machine must not let the display
    // repeat it. The run's display starts without repeat, but any client may turn it on for all.
    const uint32_t noRepeat = XCB_AUTO_REPEAT_MODE_OFF;
    std::free(xcb_request_check(
        display(), xcb_change_keyboard_control_checked(display(), XCB_KB_AUTO_REPEAT_MODE, &noRepeat)));
    m_pid = ::fork();
    if (m_pid != 0) {
        static const bool listening = [] {
            ::testing::UnitTest::GetInstance()->listeners().Append(new ReportProgramsOnFailure);
            return true;
        }();
        (void)listening;
        startedPrograms().push_back(this);
        return;
    }
    if (!errorLog.empty()) {
        const int log = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (log < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(125);
        ::close(log);
    }
    for (const char* name : {"home", "config", "state", "run", "tmp"})
        std::filesystem::create_directories(folder + "/" + name);
    std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (folder + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
    ::setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // A crash seen only on a loaded machine is found from its core, where the system leaves one here.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = core.rlim_max;
        (void)::setrlimit(RLIMIT_CORE, &core);
    }
    std::vector<char*> argv;
    for (const std::string& argument : wrapper)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(const_cast<char*>(kMorvaProgram));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv.front(), argv.data());
    ::_exit(127);
}

pid_t RunningProgram::programPid(double seconds) const {
    if (!m_wrapped) return m_pid;
    pid_t child = -1;
    waitUntil(
        [&] {
            std::ifstream children("/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) +
                                   "/children");
            return bool(children >> child);
        },
        seconds);
    return child;
}

RunningProgram::~RunningProgram() {
    std::erase(startedPrograms(), this);
    if (m_pid > 0 && !m_status) {
        // A tracer killed first lets its program go on, holding the test's output open for good.
        if (m_wrapped)
            if (const pid_t program = programPid(0); program > 0) ::kill(program, SIGKILL);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void RunningProgram::reportWhereItIs() {
    siginfo_t ended{};
    if (m_reported || m_pid <= 0 || m_status ||
        ::waitid(P_PID, id_t(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0)
        return;
    m_reported = true;
    std::string report;
    if (ended.si_pid == 0) {
        report = "The program runs on. Its threads:\n";
        if (const pid_t program = programPid(0); program > 0)
            report += testsupport::runTool(
                          "timeout 60 gdb -nx -batch -p " + std::to_string(program) +
                          " -ex 'info threads' -ex 'thread 1' -ex 'bt 40' 2>&1 | grep -v '^\\[New LWP'")
                          .output;
    } else if (ended.si_code == CLD_EXITED) {
        report = "The program has ended with status " + std::to_string(ended.si_status) + ".\n";
    } else {
        report = std::string("The program was ended by a signal: ") + ::strsignal(ended.si_status) +
                 (ended.si_code == CLD_DUMPED ? " (core dumped)" : "") + ".\n";
        if (ended.si_code == CLD_DUMPED)
            report +=
                testsupport::runTool("cd '" + m_folder +
                                     "' && for core in core*; do [ -f \"$core\" ] && timeout 120 gdb -nx "
                                     "-batch -ex 'thread apply all bt 30' '" +
                                     kMorvaProgram + "' \"$core\" 2>&1 | grep -v '^\\[New LWP'; done")
                    .output;
    }
    report +=
        "Its windows and the others on the display:\n" +
        testsupport::runTool("for w in $(xdotool search --onlyvisible --name .); do xdotool getwindowname "
                             "\"$w\"; done")
            .output;
    if (!m_errorLog.empty())
        report += "The end of its log:\n" + testsupport::runTool("tail -n 40 '" + m_errorLog + "'").output;
    std::cerr << report << std::flush;
}

std::optional<int> RunningProgram::waitForExit(double seconds) {
    if (m_pid <= 0) return m_status;
    waitUntil(
        [&] {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        },
        seconds);
    return m_status;
}

} // namespace programtest
