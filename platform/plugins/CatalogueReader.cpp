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
    pid_t pid = -1;
    int report = -1;
};

Scanner startScanner(const std::string& program, std::vector<std::string> arguments) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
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
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    arguments.insert(arguments.begin(), {program, std::to_string(::getpid())});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    if (failed != 0) {
        logProblem("could not start the plug-in scanner " + program + ": " + std::strerror(failed));
        ::close(pipe[0]);
        return {};
    }
    return {pid, pipe[0]};
}

// The scanner's wait status once it has ended, killing it when it has not within `limit`.
int reap(pid_t pid, std::chrono::milliseconds limit, std::stop_token stop) {
    const auto until = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return -1;
        if (Clock::now() > until || stop.stop_requested()) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string howItEnded(int status, bool silent, std::chrono::milliseconds silenceLimit) {
    if (silent) return "it gave no sign of life for " + std::to_string(silenceLimit.count()) + " ms";
    if (WIFSIGNALED(status))
        return std::string("it ended the reading process (") + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "it ended the reading process (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "it ended the reading process";
}

enum class Run { Finished, Failed, Stopped };

// One run of the scanner over the bundles `active` names: what it tells goes into `readings`, and
// `culprit` is the bundle it was in when it died or fell silent, if any.
Run runScanner(const std::string& program, const std::vector<std::string>& bundles,
               const std::vector<size_t>& active, const std::vector<bool>& describe,
               std::vector<BundleReading>& readings, std::optional<size_t>& culprit, std::stop_token stop,
               std::chrono::milliseconds silenceLimit) {
    std::vector<std::string> arguments;
    for (const size_t i : active)
        arguments.push_back((describe[i] ? kDescribeMark : kLoadOnlyMark) + bundles[i]);
    const Scanner scanner = startScanner(program, std::move(arguments));
    if (scanner.pid < 0) return Run::Failed;

    // The bundle being read or described, by its place in `active`; none between bundles.
    constexpr size_t kNone = SIZE_MAX;
    size_t current = kNone;
    std::string pending;
    bool silent = false;
    auto lastHeard = Clock::now();
    const auto heard = [&](std::string_view line) {
        const auto message = decodeScanMessage(line);
        if (!message || message->bundle >= active.size()) return;
        BundleReading& reading = readings[active[message->bundle]];
        switch (message->step) {
        case ScanStep::Reading:
            current = message->bundle;
            break;
        case ScanStep::Loaded:
            current = kNone;
            break;
        case ScanStep::Describing:
            current = message->bundle;
            reading.effects.clear();
            break;
        case ScanStep::Effect:
            reading.effects.push_back(message->effect);
            reading.effects.back().bundle = bundles[active[message->bundle]];
            break;
        case ScanStep::Described:
            reading.state = BundleReading::State::Described;
            current = kNone;
            break;
        }
    };
    for (;;) {
        if (stop.stop_requested()) break;
        pollfd ready{scanner.report, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(kStopLookInterval.count()));
        if (polled < 0 && errno != EINTR) break;
        if (polled > 0) {
            char buffer[4096];
            const ssize_t n = ::read(scanner.report, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            lastHeard = Clock::now();
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                heard(std::string_view(pending).substr(0, end));
                pending.erase(0, end + 1);
            }
            continue;
        }
        if (Clock::now() - lastHeard > silenceLimit) {
            silent = true;
            ::kill(scanner.pid, SIGKILL);
            break;
        }
    }
    ::close(scanner.report);
    // Having closed its report, it has no more to do than to end.
    const int status = reap(scanner.pid, silenceLimit, stop);
    if (stop.stop_requested()) return Run::Stopped;
    if (!silent && WIFEXITED(status) && WEXITSTATUS(status) == 0) return Run::Finished;
    if (current != kNone) {
        culprit = active[current];
        logProblem(bundles[*culprit] + " could not be read and is left out until it changes: " +
                   howItEnded(status, silent, silenceLimit));
    } else {
        logProblem("the plug-in scanner failed outside any bundle: " +
                   howItEnded(status, silent, silenceLimit));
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
                                            std::chrono::milliseconds silenceLimit) {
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
        const Run run =
            runScanner(program, bundles, active, describing, readings, culprit, stop, silenceLimit);
        if (run != Run::Failed || !culprit) return readings;
        readings[*culprit] = {BundleReading::State::Unreadable, {}};
    }
}

} // namespace plugins
