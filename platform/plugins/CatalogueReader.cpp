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
#include <memory>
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

std::string howItEnded(int status, bool hung, std::chrono::milliseconds limit) {
    if (hung) return "it did not finish within " + std::to_string(limit.count()) + " ms";
    if (WIFSIGNALED(status))
        return std::string("it ended the reading process (") + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "it ended the reading process (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "it ended the reading process";
}

// One run of the scanner over the bundles `active` names (their places in `bundles`). Owned by the
// thread that listens to it; it ends the scanner when it goes.
class ScannerRun {
public:
    ScannerRun(const std::string& program, std::vector<std::string> bundles, std::vector<size_t> active,
               const std::vector<bool>& describe, std::chrono::milliseconds limit)
        : m_bundles(std::move(bundles)), m_active(std::move(active)), m_told(m_active.size()),
          m_limit(limit) {
        std::string list;
        for (const size_t i : m_active)
            list += encodeBundleLine(m_bundles[i], describe[i]);
        m_scanner = startScanner(program, list);
    }
    ~ScannerRun() { end(); }
    ScannerRun(const ScannerRun&) = delete;
    ScannerRun& operator=(const ScannerRun&) = delete;

    bool started() const { return m_scanner.pid >= 0; }
    // Reads what the scanner tells for up to a look at the stop; false once the run is over.
    bool listen(std::stop_token stop);
    // Ends the scanner and everything it started, once.
    void end() {
        if (m_scanner.pid < 0) return;
        ::close(m_scanner.report);
        ::kill(-m_scanner.pid, SIGKILL);
        while (::waitpid(m_scanner.pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_scanner.pid = -1;
    }

    bool done() const { return m_done; }
    // The bundle (its place in `bundles`) the scanner is in; after a failed run, the one to charge.
    std::optional<size_t> currentBundle() const {
        return m_place == Place::Bundle ? std::optional<size_t>(m_active[m_current]) : std::nullopt;
    }
    Clock::duration silentFor() const { return Clock::now() - m_lastTold; }
    // What it told of the bundle at this place in `bundles`, if it was among those run.
    BundleReading* told(size_t bundle) {
        const auto found = std::find(m_active.begin(), m_active.end(), bundle);
        return found == m_active.end() ? nullptr : &m_told[static_cast<size_t>(found - m_active.begin())];
    }
    // After a run that failed: a word on the error stream of why, and whom it is charged to.
    void tellFailure() const;

private:
    // Where the scanner is: in a bundle (by its place in m_active), in the data the bundles share,
    // or between steps.
    enum class Place { Between, Bundle, Shared };
    void heard(std::string_view line);
    void enter(Place place, size_t bundle = 0) {
        m_place = place;
        m_current = bundle;
    }

    std::vector<std::string> m_bundles; // kept: a run set aside outlives the call that made it
    std::vector<size_t> m_active;
    std::vector<BundleReading> m_told; // by place in m_active
    std::chrono::milliseconds m_limit;
    Scanner m_scanner;
    int m_status = 0;
    Place m_place = Place::Between;
    size_t m_current = 0;
    // Each message it tells (a step, or one effect of a bundle it describes) starts the limit
    // again; anything else it writes does not.
    Clock::time_point m_lastTold = Clock::now();
    bool m_done = false, m_hung = false, m_ended = false;
    std::string m_pending;
};

void ScannerRun::heard(std::string_view line) {
    const auto message = decodeScanMessage(line);
    if (!message || message->bundle >= m_active.size()) return;
    m_lastTold = Clock::now();
    BundleReading& reading = m_told[message->bundle];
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
        reading.effects.back().bundle = m_bundles[m_active[message->bundle]];
        break;
    case ScanStep::Described:
        reading.state = BundleReading::State::Described;
        enter(Place::Between);
        break;
    case ScanStep::Done:
        m_done = true;
        break;
    }
}

bool ScannerRun::listen(std::stop_token stop) {
    if (m_scanner.pid < 0 || m_done || stop.stop_requested()) return false;
    if (silentFor() > m_limit) {
        m_hung = true;
        return false;
    }
    pollfd ready{m_scanner.report, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(kStopLookInterval.count()));
    if (polled < 0) return errno == EINTR;
    if (polled > 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_scanner.report, buffer, sizeof buffer);
        if (n < 0) return errno == EINTR;
        if (n == 0) return false;
        m_pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; !m_done && (end = m_pending.find('\n')) != std::string::npos;) {
            heard(std::string_view(m_pending).substr(0, end));
            m_pending.erase(0, end + 1);
        }
        return !m_done;
    }
    // Everything it wrote is read: a program a plug-in started may still hold the pipe open.
    if (m_ended) return false;
    m_ended = hasEnded(m_scanner.pid);
    return true;
}

void ScannerRun::tellFailure() const {
    const std::string how = howItEnded(m_status, m_hung, m_limit);
    if (m_place == Place::Bundle)
        logProblem(m_bundles[m_active[m_current]] +
                   " could not be read and is left out until it changes: " + how);
    else if (m_place == Place::Shared)
        logProblem("the plug-in scanner failed while loading the LV2 extension data the bundles share, "
                   "which is no one bundle's doing: " +
                   how);
    else
        logProblem("the plug-in scanner failed outside any bundle: " + how);
}

// Keeps what a run told of the bundles it described.
void keepDescribed(ScannerRun& run, std::vector<BundleReading>& readings) {
    for (size_t i = 0; i < readings.size(); ++i)
        if (BundleReading* told = run.told(i); told && told->state == BundleReading::State::Described)
            readings[i] = std::move(*told);
}

// Follows a run left in a bundle set aside, on a thread of its own, until that bundle is told of:
// described (when it was to be), past its loading (when not), or charged with the run's end.
void watchSetAside(std::unique_ptr<ScannerRun> run, size_t bundle, bool described, std::stop_token stop,
                   LaterReading later) {
    std::thread([run = std::move(run), bundle, described, stop, later = std::move(later)] {
        const auto toldOf = [&] {
            return described ? run->told(bundle)->state == BundleReading::State::Described
                             : run->currentBundle() != bundle;
        };
        bool told = false;
        while (!told && run->listen(stop))
            told = toldOf();
        told = told || toldOf();
        run->end();
        BundleReading reading;
        if (!stop.stop_requested() && told && described) {
            reading = std::move(*run->told(bundle));
        } else if (!stop.stop_requested() && !told && !run->done() && run->currentBundle() == bundle) {
            reading.state = BundleReading::State::Unreadable;
            run->tellFailure();
        }
        later(bundle, std::move(reading));
    }).detach();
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
                                            std::chrono::milliseconds limit,
                                            std::chrono::milliseconds patience, LaterReading later) {
    using State = BundleReading::State;
    std::vector<BundleReading> readings(bundles.size());
    const std::string program = scannerProgram();
    // Each run that fails naming its bundle, or is left in one, leaves that one out, so the runs
    // are at most one more than the bundles.
    for (;;) {
        std::vector<size_t> active;
        std::vector<bool> describing(bundles.size(), false);
        for (size_t i = 0; i < bundles.size(); ++i) {
            if (readings[i].state == State::Unreadable || readings[i].state == State::SetAside) continue;
            active.push_back(i);
            describing[i] = describe[i] && readings[i].state != State::Described;
        }
        if (std::find(describing.begin(), describing.end(), true) == describing.end()) return readings;
        auto run = std::make_unique<ScannerRun>(program, bundles, std::move(active), describing, limit);
        if (!run->started()) return readings;
        std::optional<size_t> setAside;
        while (run->listen(stop)) {
            if (later && patience < limit && run->currentBundle() && run->silentFor() > patience) {
                setAside = run->currentBundle();
                break;
            }
        }
        keepDescribed(*run, readings);
        if (setAside) {
            readings[*setAside] = {State::SetAside, {}};
            watchSetAside(std::move(run), *setAside, describing[*setAside], stop, later);
            continue;
        }
        run->end();
        if (stop.stop_requested() || run->done()) return readings;
        run->tellFailure();
        const std::optional<size_t> culprit = run->currentBundle();
        if (!culprit) return readings;
        readings[*culprit] = {State::Unreadable, {}};
    }
}

} // namespace plugins
