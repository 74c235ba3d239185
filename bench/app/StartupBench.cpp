// Exec to first painted window: Morva with its empty document against an empty Qt window,
// alternated in one run so both see the same machine. Each program writes a line to the pipe named
// by MORVA_FIRST_PAINT_FD once its first window is painted; it is then ended. Reports the medians
// and their ratio (the goal: Morva within 1.5 times the floor). MORVA_STARTUP_BASELINE may name
// another build of Morva (say, main's) to alternate with them, for a before-and-after in one run.
#include "bench/Median.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// The program measured and the plain Qt program it is set against (morva_build_paths).
extern const char kMorvaProgram[];
extern const char kEmptyWindowProgram[];

namespace {

using Clock = std::chrono::steady_clock;
using bench::median;

// Seconds from exec to the first-paint line; negative when the program never reported.
double secondsToFirstPaint(const char* program, const QTemporaryDir& home) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        const std::string root = home.path().toStdString();
        ::setenv("MORVA_FIRST_PAINT_FD", fd.c_str(), 1);
        // A private place for settings, scratch bundles and the instance socket: no running
        // Morva takes the start over, and nothing of the user's is touched.
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    pollfd reader{pipeFds[0], POLLIN, 0};
    double seconds = -1;
    char buffer[16];
    if (::poll(&reader, 1, 30000) == 1 && ::read(pipeFds[0], buffer, sizeof buffer) > 0)
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(pipeFds[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return seconds;
}

void BM_ExecToFirstPaintAgainstAnEmptyWindow(benchmark::State& state) {
    QTemporaryDir home;
    for (const char* folder : {"config", "run", "tmp"})
        QDir(home.path()).mkpath(folder);
    QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const char* baselineProgram = std::getenv("MORVA_STARTUP_BASELINE");
    std::vector<double> morva, floor, baseline;
    for (auto _ : state) {
        const double empty = secondsToFirstPaint(kEmptyWindowProgram, home);
        const double before = baselineProgram ? secondsToFirstPaint(baselineProgram, home) : 0;
        const double ours = secondsToFirstPaint(kMorvaProgram, home);
        if (empty < 0 || ours < 0 || before < 0) {
            state.SkipWithError("a program never painted (is there a display?)");
            return;
        }
        floor.push_back(empty);
        morva.push_back(ours);
        baseline.push_back(before);
        state.SetIterationTime(ours);
        // What a killed Morva left in its scratch folder.
        QDir(home.path() + "/tmp").removeRecursively();
        QDir(home.path()).mkpath("tmp");
    }
    state.counters["morva_median_ms"] = median(morva) * 1000;
    state.counters["floor_median_ms"] = median(floor) * 1000;
    state.counters["ratio"] = median(morva) / median(floor);
    if (baselineProgram) {
        state.counters["baseline_median_ms"] = median(baseline) * 1000;
        state.counters["baseline_ratio"] = median(baseline) / median(floor);
    }
}

} // namespace

BENCHMARK(BM_ExecToFirstPaintAgainstAnEmptyWindow)
    ->Iterations(41)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
