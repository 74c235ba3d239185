/*
 * Runs a program in a child process inside a throwaway folder tree, with both tied to one object.
 * The constructor makes the folders and forks, waitForEnd polls for the exit, and the destructor
 * kills a child not yet reaped before deleting the tree. A positive m_pid marks a child still to
 * reap.
 */
#include "MorvaRun.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace fs = std::filesystem;

fs::path privateFolder(const char* kind) {
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / (std::string("morva-") + kind + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data());
}

MorvaRun::MorvaRun(const XSession& session, const char* program, const Environment& environment,
                   const std::vector<std::string>& arguments)
    : m_home(privateFolder("bench-run")) {
    for (const char* folder : {"config", "run", "tmp"})
        fs::create_directories(m_home / folder);
    // create_directories leaves the mode to the umask; a runtime folder must be owner-only (0700).
    fs::permissions(m_home / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::setenv("DISPLAY", session.displayName().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_home / "run").c_str(), 1);
        ::setenv("TMPDIR", (m_home / "tmp").c_str(), 1);
        // Applied last, so a given pair such as DISPLAY overrides the value set above.
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(program, argv.data());
        ::_exit(127);
    }
}

MorvaRun::~MorvaRun() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    fs::remove_all(m_home);
}

std::optional<int> MorvaRun::waitForEnd(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The pid may be reused once reaped; -1 keeps the destructor from killing a stranger.
            m_pid = -1;
            return status;
        }
        // Tested after the poll, so even a zero limit checks once.
        if (Clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace bench
