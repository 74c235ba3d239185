// Quit of the real Morva holding a long sound file, on a private virtual X server: Ctrl+Q through
// XTest, then the seconds until its last window has gone ("windows_s") and from then until the
// process has ended ("after_last_window_s", goal <= 1 with every core busy: a start meanwhile must
// not wait on, nor be lost in, a program that is ending). Arg 0 runs quiet, 1 with a spinning
// thread on every core. Every run is printed; the counters are medians of 5 runs.
// MORVA_BENCH_QUIT_MINUTES sets the stereo minutes of the file (default 20).
#include "MorvaRun.h"
#include "XSession.h"
#include "bench/Median.h"
#include "platform/audio/tests/BusyCores.h"

#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

// The program measured (morva_build_paths).
extern const char kMorvaProgram[];

namespace {

using namespace std::chrono_literals;
using bench::Clock;
using bench::median;
using bench::XSession;
using morva::test::BusyCores;
namespace fs = std::filesystem;

constexpr int kRuns = 5;

int minutes() {
    const char* set = std::getenv("MORVA_BENCH_QUIT_MINUTES");
    return set ? std::max(1, std::atoi(set)) : 20;
}

void BM_QuitWithALongFileOpen(benchmark::State& state) {
    XSession session;
    if (!session.ok()) {
        state.SkipWithError("no virtual X server with XTest and DAMAGE");
        return;
    }
    const fs::path folder = bench::privateFolder("quit");
    const std::string file = (folder / "long.wav").string();
    const std::string make =
        "sox -q -n -r 44100 -c 2 -b 16 '" + file + "' synth " + std::to_string(minutes() * 60) + " sine 440";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("sox could not write the file");
        fs::remove_all(folder);
        return;
    }
    const bool busy = state.range(0) != 0;
    std::vector<double> windows, afterLastWindow;
    int unclean = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            bench::MorvaRun morva(session, kMorvaProgram, {}, {file});
            const auto window = session.waitForWindow("morva", 120s);
            if (!window) {
                state.SkipWithError("no Morva window appeared");
                break;
            }
            // The file read in and its waveform drawn before the quit.
            (void)session.waitForQuiet(1000ms, 120000ms);
            std::optional<BusyCores> cores;
            if (busy) cores.emplace();
            // Without a window manager the keyboard goes where the pointer is.
            session.movePointer(window->x + window->width / 2, window->y + window->height / 2);
            const auto pressed = session.key(XK_q, true, false);
            const auto gone = session.waitForNoWindow("morva", 60s);
            const auto status = morva.waitForEnd(60s);
            const auto ended = Clock::now();
            cores.reset();
            const bool clean = gone && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
            const double windowSeconds = gone ? std::chrono::duration<double>(*gone - pressed).count() : -1;
            const double endSeconds = gone ? std::chrono::duration<double>(ended - *gone).count() : -1;
            std::printf("%s run %d: windows gone %.3f s after Ctrl+Q, process %.3f s after the last window, "
                        "%s\n",
                        busy ? "busy" : "quiet", run + 1, windowSeconds, endSeconds,
                        clean ? "status 0" : "NOT a clean exit");
            std::fflush(stdout);
            windows.push_back(windowSeconds);
            afterLastWindow.push_back(endSeconds);
            unclean += clean ? 0 : 1;
        }
    }
    fs::remove_all(folder);
    state.counters["windows_s"] = median(windows);
    state.counters["after_last_window_s"] = median(afterLastWindow);
    state.counters["unclean"] = unclean;
}
BENCHMARK(BM_QuitWithALongFileOpen)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
