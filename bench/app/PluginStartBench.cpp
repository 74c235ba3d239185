// What the installed plug-ins cost the real Morva, on a private virtual X server:
// - a start: CPU (every thread, the plug-in scanner's included) and resident memory once the empty
//   window has settled and the launch's plug-in scan has ended, with the plug-ins of
//   MORVA_BENCH_LV2_PATH (default /usr/lib/lv2) against a start with an empty plug-in path. Cold
//   starts (an empty cache folder each) are reported apart; the other plug-in starts share one
//   cache folder, so each is a start after the first. Goals: CPU within 1.5 times and memory
//   within 1.2 times the start without plug-ins.
// - Quit (Ctrl+Q through XTest) 0.5, 1 and 3 s after the window appears, while the launch scan
//   reads every plug-in (a cache folder of its own each run): seconds until the process has ended
//   and its exit status. Goal: within 1 s, status 0.
// Every run is printed; the counters are medians of 5 runs. MORVA_PLUGIN_START_PROGRAM may name
// another build of Morva (say, an older one) to measure instead.
#include "MorvaRun.h"
#include "XSession.h"
#include "bench/Median.h"

#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// The program measured (morva_build_paths).
extern const char kMorvaProgram[];

namespace {

using namespace std::chrono_literals;
using bench::Clock;
using bench::median;
using bench::privateFolder;
using bench::XSession;
namespace fs = std::filesystem;

constexpr int kRuns = 5;

std::string pluginFolders() {
    const char* path = std::getenv("MORVA_BENCH_LV2_PATH");
    return path ? path : "/usr/lib/lv2";
}

// The fields of /proc/<pid>/stat after the command's name: the list starts at the 3rd.
std::vector<std::string> statFields(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t end = text.rfind(')');
    std::vector<std::string> fields;
    if (end == std::string::npos) return fields;
    size_t at = end + 2;
    while (at < text.size()) {
        const size_t space = std::min(text.find(' ', at), text.size());
        fields.push_back(text.substr(at, space - at));
        at = space + 1;
    }
    return fields;
}

// Seconds of CPU the process has had, every thread, with those of its children: the ones it has
// reaped (the plug-in scanner, once ended) and, below them, the ones still running.
double cpuSeconds(pid_t pid) {
    const std::vector<std::string> own = statFields(std::to_string(pid));
    // utime, stime, cutime and cstime are the 14th to 17th fields.
    if (own.size() < 15) return -1;
    double ticks = std::stod(own[11]) + std::stod(own[12]) + std::stod(own[13]) + std::stod(own[14]);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The parent's id is the 4th field.
        const std::vector<std::string> child = statFields(name);
        if (child.size() < 15 || child[1] != std::to_string(pid)) continue;
        const double seconds = cpuSeconds(static_cast<pid_t>(std::stol(name)));
        if (seconds > 0) ticks += seconds * static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// Morva with the plug-in path and cache folder given (MORVA_PLUGIN_START_PROGRAM may name another).
class PluginRun : public bench::MorvaRun {
public:
    PluginRun(const XSession& session, const std::string& pluginPath, const fs::path& cache)
        : MorvaRun(session, program(), {{"XDG_CACHE_HOME", cache.string()}, {"LV2_PATH", pluginPath}}) {}

private:
    static const char* program() {
        const char* other = std::getenv("MORVA_PLUGIN_START_PROGRAM");
        return other ? other : kMorvaProgram;
    }
};

struct StartCost {
    double cpu = -1;
    double megabytes = -1;
};

// Starts Morva and waits until its window has settled and its CPU time has stopped growing (the
// launch scan has ended): what it has spent and holds then.
StartCost startCost(XSession& session, const std::string& pluginPath, const fs::path& cache) {
    PluginRun run(session, pluginPath, cache);
    if (!session.waitForWindow("morva", 120s)) return {};
    (void)session.waitForQuiet(1000ms, 120000ms);
    double before = cpuSeconds(run.pid());
    for (const auto until = Clock::now() + 300s; Clock::now() < until;) {
        std::this_thread::sleep_for(1000ms);
        const double now = cpuSeconds(run.pid());
        if (now - before < 0.03) break;
        before = now;
    }
    return {cpuSeconds(run.pid()), residentMegabytes(run.pid())};
}

void BM_StartWithAndWithoutInstalledPlugins(benchmark::State& state) {
    XSession session;
    if (!session.ok()) {
        state.SkipWithError("no virtual X server with XTest and DAMAGE");
        return;
    }
    const fs::path none = privateFolder("no-plugins");
    const fs::path cache = privateFolder("plugin-cache");
    const fs::path noCache = privateFolder("no-plugin-cache");
    std::vector<double> cpuWith, cpuWithout, memoryWith, memoryWithout;
    std::vector<double> cpuCold, memoryCold;
    for (auto _ : state) {
        // Each cold start with a cache folder of its own; the last one's is the warm starts'.
        for (int run = 0; run < kRuns; ++run) {
            fs::remove_all(cache);
            fs::create_directories(cache);
            const StartCost cold = startCost(session, pluginFolders(), cache);
            std::printf("cold start with plug-ins, run %d: %.2f s CPU, %.1f MB\n", run + 1, cold.cpu,
                        cold.megabytes);
            std::fflush(stdout);
            cpuCold.push_back(cold.cpu);
            memoryCold.push_back(cold.megabytes);
        }
        for (int run = 0; run < kRuns; ++run) {
            const StartCost without = startCost(session, none.string(), noCache);
            const StartCost with = startCost(session, pluginFolders(), cache);
            if (without.cpu < 0 || with.cpu < 0) {
                state.SkipWithError("no Morva window appeared");
                break;
            }
            std::printf("run %d: without plug-ins %.2f s CPU, %.1f MB; with %.2f s CPU, %.1f MB\n", run + 1,
                        without.cpu, without.megabytes, with.cpu, with.megabytes);
            std::fflush(stdout);
            cpuWithout.push_back(without.cpu);
            cpuWith.push_back(with.cpu);
            memoryWithout.push_back(without.megabytes);
            memoryWith.push_back(with.megabytes);
        }
    }
    for (const fs::path& folder : {none, cache, noCache})
        fs::remove_all(folder);
    state.counters["cpu_cold_s"] = median(cpuCold);
    state.counters["rss_cold_MB"] = median(memoryCold);
    state.counters["cpu_with_s"] = median(cpuWith);
    state.counters["cpu_without_s"] = median(cpuWithout);
    state.counters["rss_with_MB"] = median(memoryWith);
    state.counters["rss_without_MB"] = median(memoryWithout);
    state.counters["cpu_ratio"] = median(cpuWith) / std::max(median(cpuWithout), 1e-9);
    state.counters["rss_ratio"] = median(memoryWith) / std::max(median(memoryWithout), 1e-9);
}
BENCHMARK(BM_StartWithAndWithoutInstalledPlugins)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_QuitWhileTheLaunchScanReadsEveryPlugin(benchmark::State& state) {
    XSession session;
    if (!session.ok()) {
        state.SkipWithError("no virtual X server with XTest and DAMAGE");
        return;
    }
    const auto delay = std::chrono::milliseconds(state.range(0));
    std::vector<double> seconds;
    double worst = 0;
    int failures = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const fs::path cache = privateFolder("plugin-cache");
            PluginRun morva(session, pluginFolders(), cache);
            const auto window = session.waitForWindow("morva", 120s);
            if (!window) {
                state.SkipWithError("no Morva window appeared");
                return;
            }
            std::this_thread::sleep_for(delay);
            // Without a window manager the keyboard goes where the pointer is.
            session.movePointer(window->x + window->width / 2, window->y + window->height / 2);
            const auto pressed = session.key(XK_q, true, false);
            const auto status = morva.waitForEnd(30s);
            const double taken = std::chrono::duration<double>(Clock::now() - pressed).count();
            const bool clean = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
            std::printf("quit %lld ms after the window, run %d: %s after %.3f s, %s\n",
                        static_cast<long long>(delay.count()), run + 1, status ? "ended" : "still running",
                        taken, clean ? "status 0" : "NOT a clean exit");
            std::fflush(stdout);
            seconds.push_back(taken);
            worst = std::max(worst, taken);
            failures += clean ? 0 : 1;
            fs::remove_all(cache);
        }
    }
    state.counters["median_s"] = median(seconds);
    state.counters["worst_s"] = worst;
    state.counters["unclean"] = failures;
}
BENCHMARK(BM_QuitWhileTheLaunchScanReadsEveryPlugin)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(3000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
