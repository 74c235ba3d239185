#include "platform/plugins/CatalogueReader.h"

#include "platform/plugins/CatalogueMessages.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plugins {

namespace {

using Clock = std::chrono::steady_clock;
// How often a waiting read looks at the stop, so that a quit is not held up.
constexpr std::chrono::milliseconds kStopLookInterval{50};

void logProblem(const std::string& message) {
    std::fprintf(stderr, "plug-in catalogue: %s\n", message.c_str());
}

struct Scanner {
    pid_t pid = -1; // also its process group's id
    int report = -1;
};

// The list goes on the scanner's standard input, from a file in memory: a path holds thousands of
// bundles, far more than a command line takes, and the scanner may die before reading it all.
int bundleListFile(const std::string& list) {
    const int fd = ::memfd_create("morva-plugin-bundles", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (size_t written = 0; written < list.size();) {
        const ssize_t n = ::write(fd, list.data() + written, list.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Scanner startScanner(const std::string& program, const std::string& list) {
    const int input = bundleListFile(list);
    if (input < 0) {
        logProblem(std::string("could not hand the plug-in scanner its bundles: ") + std::strerror(errno));
        return {};
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        ::close(input);
        return {};
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    (void)posix_spawn_file_actions_adddup2(&files, input, 0);
    // What plug-ins print goes to the log, never into the report.
    (void)posix_spawn_file_actions_adddup2(&files, 2, 1);
    (void)posix_spawn_file_actions_adddup2(&files, pipe[1], kScanReportDescriptor);
    (void)posix_spawn_file_actions_addclosefrom_np(&files, kScanReportDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals the calling thread blocks or the program handles are the scanner's defaults again.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    (void)posix_spawnattr_setsigmask(&attributes, &none);
    (void)posix_spawnattr_setsigdefault(&attributes, &all);
    // A group of its own, so that whatever a plug-in starts there is ended with it.
    (void)posix_spawnattr_setpgroup(&attributes, 0);
    (void)posix_spawnattr_setflags(&attributes,
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::string name = program, parent = std::to_string(::getpid());
    char* argv[] = {name.data(), parent.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    ::close(input);
    if (failed != 0) {
        logProblem("could not start the plug-in scanner " + program + ": " + std::strerror(failed));
        ::close(pipe[0]);
        return {};
    }
    return {pid, pipe[0]};
}

bool hasEnded(pid_t pid) {
    siginfo_t info{};
    // Left unreaped, so that its id (that of its group) is not given to another process meanwhile.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Ends the scanner and everything it started, and returns its wait status.
int endScanner(const Scanner& scanner) {
    ::kill(-scanner.pid, SIGKILL);
    int status = 0;
    while (::waitpid(scanner.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string howItEnded(int status, bool hung, std::chrono::milliseconds limit) {
    if (hung) return "it did not finish within " + std::to_string(limit.count()) + " ms";
    if (WIFSIGNALED(status))
        return std::string("it ended the reading process (") + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "it ended the reading process (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "it ended the reading process";
}

enum class Run { Finished, Failed, Stopped };

// One run of the scanner over the bundles `active` names: what it tells goes into `readings`, and
// `culprit` is the bundle it was in when it ended or hung before saying it was done, if any.
Run runScanner(const std::string& program, const std::vector<std::string>& bundles,
               const std::vector<size_t>& active, const std::vector<bool>& describe,
               std::vector<BundleReading>& readings, std::optional<size_t>& culprit, std::stop_token stop,
               std::chrono::milliseconds limit) {
    std::string list;
    for (const size_t i : active)
        list += encodeBundleLine(bundles[i], describe[i]);
    const Scanner scanner = startScanner(program, list);
    if (scanner.pid < 0) return Run::Failed;

    // Where the scanner is: in a bundle (by its place in `active`), in the data the bundles share,
    // or between steps. Each step has the limit to itself, however much the scanner writes meanwhile.
    enum class Place { Between, Bundle, Shared };
    Place place = Place::Between;
    size_t current = 0;
    bool done = false, hung = false, ended = false;
    auto stepStarted = Clock::now();
    const auto enter = [&](Place where, size_t bundle = 0) {
        place = where;
        current = bundle;
        stepStarted = Clock::now();
    };
    const auto heard = [&](std::string_view line) {
        const auto message = decodeScanMessage(line);
        if (!message || message->bundle >= active.size()) return;
        BundleReading& reading = readings[active[message->bundle]];
        switch (message->step) {
        case ScanStep::Reading:
            enter(Place::Bundle, message->bundle);
            break;
        case ScanStep::Shared:
            enter(Place::Shared);
            break;
        case ScanStep::Loaded:
            enter(Place::Between);
            break;
        case ScanStep::Describing:
            enter(Place::Bundle, message->bundle);
            reading.effects.clear();
            break;
        case ScanStep::Effect:
            reading.effects.push_back(message->effect);
            reading.effects.back().bundle = bundles[active[message->bundle]];
            break;
        case ScanStep::Described:
            reading.state = BundleReading::State::Described;
            enter(Place::Between);
            break;
        case ScanStep::Done:
            done = true;
            break;
        }
    };
    std::string pending;
    while (!done && !stop.stop_requested()) {
        if (Clock::now() - stepStarted > limit) {
            hung = true;
            break;
        }
        pollfd ready{scanner.report, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(kStopLookInterval.count()));
        if (polled < 0 && errno != EINTR) break;
        if (polled > 0) {
            char buffer[4096];
            const ssize_t n = ::read(scanner.report, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; !done && (end = pending.find('\n')) != std::string::npos;) {
                heard(std::string_view(pending).substr(0, end));
                pending.erase(0, end + 1);
            }
            continue;
        }
        // Everything it wrote is read: a program a plug-in started may still hold the pipe open.
        if (ended) break;
        ended = hasEnded(scanner.pid);
    }
    ::close(scanner.report);
    const int status = endScanner(scanner);
    if (stop.stop_requested()) return Run::Stopped;
    if (done) return Run::Finished;
    const std::string how = howItEnded(status, hung, limit);
    if (place == Place::Bundle) {
        culprit = active[current];
        logProblem(bundles[*culprit] + " could not be read and is left out until it changes: " + how);
    } else if (place == Place::Shared) {
        logProblem("the plug-in scanner failed while loading the specification data the bundles share, "
                   "which is no one bundle's doing: " +
                   how);
    } else {
        logProblem("the plug-in scanner failed outside any bundle: " + how);
    }
    return Run::Failed;
}

std::string programFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

} // namespace

std::string scannerProgram() {
    if (const char* given = std::getenv("MORVA_PLUGIN_SCANNER"); given && given[0] == '/') return given;
    return programFolder() + "/../libexec/morva/morva-plugin-scanner";
}

std::vector<BundleReading> readBundlesApart(const std::vector<std::string>& bundles,
                                            const std::vector<bool>& describe, std::stop_token stop,
                                            std::chrono::milliseconds limit) {
    std::vector<BundleReading> readings(bundles.size());
    const std::string program = scannerProgram();
    // Each failed run that names its bundle leaves that one out, so the runs are at most one more
    // than the bundles.
    for (;;) {
        std::vector<size_t> active;
        std::vector<bool> describing(bundles.size(), false);
        for (size_t i = 0; i < bundles.size(); ++i) {
            if (readings[i].state == BundleReading::State::Unreadable) continue;
            active.push_back(i);
            describing[i] = describe[i] && readings[i].state != BundleReading::State::Described;
        }
        if (std::find(describing.begin(), describing.end(), true) == describing.end()) return readings;
        std::optional<size_t> culprit;
        const Run run = runScanner(program, bundles, active, describing, readings, culprit, stop, limit);
        if (run != Run::Failed || !culprit) return readings;
        readings[*culprit] = {BundleReading::State::Unreadable, {}};
    }
}

} // namespace plugins
