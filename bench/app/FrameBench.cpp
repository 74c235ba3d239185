// The real Morva on a private virtual X server, measured from outside as a user meets it: input goes
// in through XTest, and the server's damage reports tell when each frame reaches the screen.
//
// BM_Window/<seconds>: a stereo document of one minute, one hour or ten hours (the hour pasted ten
// times) is opened; then
// - settle_ms: from the window's first drawing to its last before a second without any;
//   busy_after_settle_ms: how long work that draws nothing (peak levels) went on after that;
// - idle_*: 30 s of nothing to do (see BM_AtRest);
// - event-to-frame: wheel zoom and wheel pan (40 notches 50 ms apart), a drag selecting (40 steps
//   50 ms apart) and keyboard zoom (20 in, 20 out): the time from each input to the next frame, p50,
//   p99 and max in ms, warm (files in the page cache) and cold (the document's files dropped from
//   the cache first); lost counts inputs no frame followed and gestures whose final picture differs
//   from the same input sent slowly, one step per frame (a frame answers when the waveform changed).
// BM_PlayingAnHour, play_*: while the hour plays with about ten seconds in view, the time display's
// changes a second, the playhead's moves a second (frames that changed only narrow strips of the
// waveform), the waveform's other frames a second (wider redraws) and the main thread's CPU
// (needs a sound server, e.g. scripts/with-sound-server.sh).
// BM_AtRest/<seconds>: the window settled with no document (0) or one of a minute, an hour or ten
// hours, then 30 s of nothing to do, seen from /proc as `top` and `pidstat` see it: the main
// thread's wake-ups a second (voluntary and involuntary context switches) and its CPU from utime and
// stime (idle_main_cpu_pct), the whole process's from the same (idle_cpu_pct), both also from the
// scheduler's exact run time (idle_main_run_pct, idle_run_pct), and the frames drawn meanwhile.
// Each gesture's figures go to the error stream as it ends.
// Goals: p99 <= 50 ms and max <= 100 ms everywhere, ten hours within 1.2x of a minute (p99), nothing
// lost; at rest <= 2 wake-ups a second and <= 0.2 % of a core on the main thread and no frame;
// time display 24 and playhead 60 a second.
// MORVA_FRAME_PROGRAM names another build of Morva to measure (say, main's, for a before and after).
#include "MorvaRun.h"
#include "XSession.h"
#include "bench/waveform/TenHourDocument.h"

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The program measured (morva_build_paths).
extern const char kMorvaProgram[];

namespace {

using bench::Clock;
using bench::ScreenRect;
using bench::XSession;
using namespace std::chrono_literals;

constexpr auto kInputSpacing = 50ms;
constexpr int kNotches = 40;
// The widest damage a moving playhead leaves: its old and new line with a pixel around each.
constexpr int kPlayheadStripWidth = 8;

double ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

// A document saved as a Morva bundle; the files stay until the program ends.
struct SavedBundle {
    std::filesystem::path directory;
    std::string bundle;
    ~SavedBundle() {
        if (!directory.empty()) std::filesystem::remove_all(directory);
    }
};

const SavedBundle& savedDocument(vesk::Int64 seconds) {
    static std::map<vesk::Int64, std::unique_ptr<SavedBundle>> made;
    auto& slot = made[seconds];
    if (slot) return *slot;
    slot = std::make_unique<SavedBundle>();
    if (seconds == 10 * 3600) {
        bench::TenHourDocument ten("mrv");
        if (!ten.hour.document->save(ten.revision)) std::abort();
        ten.hour.keepFiles = true;
        slot->directory = ten.hour.directory;
    } else {
        bench::StereoDocument document(seconds, "mrv");
        if (!document.document->save(document.revision)) std::abort();
        document.keepFiles = true;
        slot->directory = document.directory;
    }
    slot->bundle = (slot->directory / "Edit.mrv").string();
    return *slot;
}

// Drops the files under the folder from the page cache.
void dropFromPageCache(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        (void)::fdatasync(fd);
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// CPU time of the process (every thread) or of its main thread, in seconds.
double cpuSeconds(pid_t pid, bool mainThreadOnly) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    double nanoseconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (mainThreadOnly && task.path().filename() != std::to_string(pid)) continue;
        std::ifstream stat(task.path() / "schedstat");
        double running = 0;
        if (stat >> running) nanoseconds += running;
    }
    return nanoseconds / 1e9;
}

// A thread's (or with `task` empty, the process's) user and system time in seconds, from the stat
// file, in clock ticks as `top` reads it.
double tickedCpuSeconds(pid_t pid, const std::string& task) {
    const std::string path = "/proc/" + std::to_string(pid) + (task.empty() ? "" : "/task/" + task) + "/stat";
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    // The command name may hold spaces: the fields after it start past its closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stod(field);
        if (index == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The times a thread was switched out, asked or not: each of its wake-ups ends in one.
double contextSwitches(pid_t pid, pid_t task) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(task) + "/status");
    double switches = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            switches += std::stod(line.substr(line.find(':') + 1));
    }
    return switches;
}

// Where things are in the editor window (its layout, in points at scale 1).
struct WindowPlaces {
    ScreenRect window;
    ScreenRect timeDisplay; // the title bar's middle
    ScreenRect waveform;    // below the title bar, toolbar and overview strip, above the transport

    explicit WindowPlaces(const ScreenRect& w) : window(w) {
        timeDisplay = {w.x + w.width / 2 - 100, w.y, 200, 58};
        waveform = {w.x, w.y + 170, w.width - 30, w.height - 170 - 56};
    }
    int middleX() const { return waveform.x + waveform.width / 2; }
    int middleY() const { return waveform.y + waveform.height / 2; }
};

// One input of a gesture: sends itself and returns when it was sent. `shows`: whether it changes
// what the window shows, so that a frame must answer it.
struct Input {
    std::function<Clock::time_point(XSession&)> send;
    bool shows = true;
};

struct GestureResult {
    std::vector<double> latencies; // ms, one per input that a frame followed
    int lost = 0;
};

// The frames: damage reports closer than 3 ms apart belong to one.
std::vector<Clock::time_point> framesOf(const std::vector<bench::Damage>& damage,
                                        const std::optional<ScreenRect>& within = std::nullopt) {
    std::vector<Clock::time_point> frames;
    for (const auto& report : damage) {
        if (within && !within->intersects(report.area)) continue;
        if (frames.empty() || report.at - frames.back() > 3ms) frames.push_back(report.at);
    }
    return frames;
}

// Sends the inputs `spacing` apart (or each once the last has settled, for the reference), then
// waits for the window to settle; the times the inputs were sent.
std::vector<Clock::time_point> send(XSession& session, const std::vector<Input>& inputs, bool slowly) {
    std::vector<Clock::time_point> sent;
    auto next = Clock::now();
    for (const Input& input : inputs) {
        if (slowly) {
            (void)session.waitForQuiet(60ms, 1000ms);
        } else {
            std::this_thread::sleep_until(next);
            next += kInputSpacing;
        }
        sent.push_back(input.send(session));
    }
    (void)session.waitForQuiet(500ms, 10000ms);
    return sent;
}

// A frame answers an input that shows when the waveform changed in it: the overview strip alone
// answers sooner and shows less.
GestureResult measure(XSession& session, const std::vector<Input>& inputs,
                      const std::vector<Clock::time_point>& sent, const ScreenRect& waveform) {
    GestureResult result;
    const auto frames = framesOf(session.damageSince(sent.front()), waveform);
    for (size_t i = 0; i < sent.size(); ++i) {
        if (!inputs[i].shows) continue;
        const auto& at = sent[i];
        const auto answer = std::upper_bound(frames.begin(), frames.end(), at);
        if (answer == frames.end())
            ++result.lost;
        else
            result.latencies.push_back(ms(*answer - at));
    }
    return result;
}

struct Gesture {
    const char* name;
    // Brings the window to the gesture's start, the same each time.
    std::function<void(XSession&)> prepare;
    std::vector<Input> inputs;
};

void showWholeDocument(XSession& session) {
    session.key(XK_0, true, false);
    (void)session.waitForQuiet(300ms, 5000ms);
}

std::vector<Gesture> gestures(const WindowPlaces& places) {
    const int x = places.middleX(), y = places.middleY();
    const auto wheel = [](unsigned button) {
        return Input{[button](XSession& s) { return s.click(button); }};
    };
    // An eighth of the document around the middle: room to pan and select.
    const auto zoomedIn = [x, y](XSession& s) {
        showWholeDocument(s);
        s.movePointer(x, y);
        for (int i = 0; i < 20; ++i) {
            s.key(XK_plus, true, true);
            (void)s.waitForQuiet(50ms, 1000ms);
        }
        s.movePointer(x, y);
        (void)s.waitForQuiet(300ms, 5000ms);
    };
    std::vector<Gesture> all;
    all.push_back({"wheel zoom",
                   [x, y](XSession& s) {
                       showWholeDocument(s);
                       s.movePointer(x, y);
                       (void)s.waitForQuiet(300ms, 5000ms);
                   },
                   std::vector<Input>(kNotches, wheel(5))});
    all.push_back({"wheel pan", zoomedIn, std::vector<Input>(kNotches, wheel(7))});
    std::vector<Input> drag;
    const int from = places.waveform.x + places.waveform.width / 4;
    // A plain press in the waveform only arms the gesture: the selection appears with the first
    // move and the cursor moves at a release without one, so nothing is drawn for the press.
    drag.push_back({[](XSession& s) { return s.button(1, true); }, false});
    for (int step = 1; step < kNotches - 1; ++step)
        drag.push_back({[from, y, step](XSession& s) { return s.movePointer(from + step * 12, y); }});
    drag.push_back({[](XSession& s) { return s.button(1, false); }});
    all.push_back({"drag select",
                   [zoomedIn, from, y](XSession& s) {
                       zoomedIn(s);
                       // A click away from it drops the last drag's selection.
                       s.movePointer(from - 100, y);
                       s.click(1);
                       (void)s.waitForQuiet(300ms, 5000ms);
                       s.movePointer(from, y);
                       (void)s.waitForQuiet(300ms, 5000ms);
                   },
                   drag});
    std::vector<Input> keys;
    for (int i = 0; i < kNotches; ++i)
        keys.push_back({[in = i < kNotches / 2](XSession& s) {
            return in ? s.key(XK_plus, true, true) : s.key(XK_minus, true, false);
        }});
    all.push_back({"keyboard zoom",
                   [x, y](XSession& s) {
                       showWholeDocument(s);
                       s.movePointer(x, y);
                       (void)s.waitForQuiet(300ms, 5000ms);
                   },
                   keys});
    return all;
}

struct Figures {
    std::vector<double> latencies;
    int lost = 0;
};

void report(benchmark::State& state, const std::string& prefix, const Figures& figures) {
    state.counters[prefix + "_p50_ms"] = percentile(figures.latencies, 0.50);
    state.counters[prefix + "_p99_ms"] = percentile(figures.latencies, 0.99);
    state.counters[prefix + "_max_ms"] = percentile(figures.latencies, 1.0);
    state.counters[prefix + "_lost"] = figures.lost;
}

// 30 s of nothing to do, measured from outside (see BM_AtRest).
void measureIdle(benchmark::State& state, XSession& session, pid_t pid) {
    const std::string main = std::to_string(pid);
    const auto from = Clock::now();
    const double process = tickedCpuSeconds(pid, {}), mainTicked = tickedCpuSeconds(pid, main);
    const double run = cpuSeconds(pid, false), mainRun = cpuSeconds(pid, true);
    const double switches = contextSwitches(pid, pid);
    std::this_thread::sleep_for(30s);
    const double seconds = ms(Clock::now() - from) / 1000;
    state.counters["idle_cpu_pct"] = (tickedCpuSeconds(pid, {}) - process) / seconds * 100;
    state.counters["idle_main_cpu_pct"] = (tickedCpuSeconds(pid, main) - mainTicked) / seconds * 100;
    state.counters["idle_run_pct"] = (cpuSeconds(pid, false) - run) / seconds * 100;
    state.counters["idle_main_run_pct"] = (cpuSeconds(pid, true) - mainRun) / seconds * 100;
    state.counters["idle_main_wakeups_per_s"] = (contextSwitches(pid, pid) - switches) / seconds;
    state.counters["idle_frames"] = static_cast<double>(framesOf(session.damageSince(from)).size());
}

// Morva on a server of its own with the document (none: its empty one), the load noted, once the
// window settled: from its first drawing to the last before a second without any, then until work
// that draws nothing (a long document's peak levels) has ended too.
struct OpenWindow {
    XSession session;
    std::unique_ptr<bench::MorvaRun> run;
    std::optional<WindowPlaces> places;
};

std::unique_ptr<OpenWindow> openWindow(benchmark::State& state, const std::string& document) {
    state.counters["load1"] = loadAverage();
    auto open = std::make_unique<OpenWindow>();
    if (!open->session.ok()) {
        state.SkipWithError("no virtual X server with XTest and DAMAGE");
        return nullptr;
    }
    const auto start = Clock::now();
    const char* other = std::getenv("MORVA_FRAME_PROGRAM");
    open->run = std::make_unique<bench::MorvaRun>(
        open->session, other ? other : kMorvaProgram, bench::MorvaRun::Environment{},
        document.empty() ? std::vector<std::string>{} : std::vector<std::string>{document});
    const auto window = open->session.waitForWindow("morva", 120s);
    if (!window) {
        state.SkipWithError("no Morva window appeared");
        return nullptr;
    }
    const auto settled = open->session.waitForQuiet(1000ms, 300000ms);
    const auto drawn = open->session.damageSince(start);
    if (!settled || drawn.empty()) {
        state.SkipWithError("the window never settled");
        return nullptr;
    }
    state.counters["settle_ms"] = ms(*settled - drawn.front().at);
    const pid_t pid = open->run->pid();
    const auto quietFrom = Clock::now();
    for (double before = cpuSeconds(pid, false); Clock::now() - quietFrom < 300s;) {
        std::this_thread::sleep_for(500ms);
        const double now = cpuSeconds(pid, false);
        if (now - before < 0.01) break;
        before = now;
    }
    state.counters["busy_after_settle_ms"] = ms(Clock::now() - quietFrom) - 500;
    open->places.emplace(*window);
    return open;
}

void measurePlaying(benchmark::State& state, XSession& session, const WindowPlaces& places, pid_t pid) {
    // About ten seconds of the hour in view: the playhead then crosses a point every 10 ms or so.
    showWholeDocument(session);
    for (int i = 0; i < 56; ++i) {
        session.key(XK_plus, true, true);
        (void)session.waitForQuiet(50ms, 1000ms);
    }
    session.movePointer(places.middleX(), places.middleY());
    session.key(XK_space, false, false);
    std::this_thread::sleep_for(1s);
    const auto from = Clock::now();
    const double before = cpuSeconds(pid, true);
    std::this_thread::sleep_for(5s);
    const double seconds = ms(Clock::now() - from) / 1000;
    const double used = cpuSeconds(pid, true) - before;
    const auto damage = session.damageSince(from);
    session.key(XK_space, false, false);
    (void)session.waitForQuiet(500ms, 5000ms);
    state.counters["play_time_display_hz"] =
        static_cast<double>(framesOf(damage, places.timeDisplay).size()) / seconds;
    // A frame of the waveform whose every change is a narrow strip moved the playhead alone; the
    // others drew more (a page turned, or the whole view repainted for the playhead).
    std::vector<bench::Damage> narrow, wide;
    for (const auto& report : damage) {
        if (!places.waveform.intersects(report.area)) continue;
        (report.area.width <= kPlayheadStripWidth ? narrow : wide).push_back(report);
    }
    const auto wideFrames = framesOf(wide);
    const auto playheadFrames = framesOf(narrow);
    const auto alone = std::count_if(playheadFrames.begin(), playheadFrames.end(), [&](Clock::time_point at) {
        const auto near = std::lower_bound(wideFrames.begin(), wideFrames.end(), at - 3ms);
        return near == wideFrames.end() || *near > at + 3ms;
    });
    state.counters["play_playhead_hz"] = static_cast<double>(alone) / seconds;
    state.counters["play_waveform_redraw_hz"] = static_cast<double>(wideFrames.size()) / seconds;
    state.counters["play_main_cpu_pct"] = used / seconds * 100;
}

std::map<vesk::Int64, double> warmP99;

void BM_Window(benchmark::State& state) {
    const vesk::Int64 seconds = state.range(0);
    const SavedBundle& bundle = savedDocument(seconds);
    for (auto _ : state) {
        const auto open = openWindow(state, bundle.bundle);
        if (!open) return;
        XSession& session = open->session;
        const WindowPlaces& places = *open->places;
        measureIdle(state, session, open->run->pid());

        Figures warm, cold;
        for (const Gesture& gesture : gestures(places)) {
            gesture.prepare(session);
            (void)send(session, gesture.inputs, true);
            const auto reference = session.pixels(places.window);
            for (Figures* figures : {&warm, &cold}) {
                gesture.prepare(session);
                if (figures == &cold) dropFromPageCache(bundle.directory);
                const auto sent = send(session, gesture.inputs, false);
                const GestureResult result = measure(session, gesture.inputs, sent, places.waveform);
                figures->latencies.insert(figures->latencies.end(), result.latencies.begin(),
                                          result.latencies.end());
                figures->lost += result.lost;
                const bool same = session.pixels(places.window) == reference;
                if (!same) ++figures->lost;
                std::fprintf(stderr, "%s %s: %zu answered, %d lost, p50 %.1f max %.1f, picture %s\n",
                             gesture.name, figures == &warm ? "warm" : "cold", result.latencies.size(),
                             result.lost, percentile(result.latencies, 0.5),
                             percentile(result.latencies, 1.0), same ? "same" : "differs");
            }
        }
        report(state, "warm", warm);
        report(state, "cold", cold);
        warmP99[seconds] = percentile(warm.latencies, 0.99);
        if (seconds != 60 && warmP99.count(60) && warmP99[60] > 0)
            state.counters["warm_p99_vs_1min"] = warmP99[seconds] / warmP99[60];
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_Window)->Arg(60)->Arg(3600)->Arg(10 * 3600)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

void BM_PlayingAnHour(benchmark::State& state) {
    const SavedBundle& bundle = savedDocument(3600);
    for (auto _ : state) {
        const auto open = openWindow(state, bundle.bundle);
        if (!open) return;
        measurePlaying(state, open->session, *open->places, open->run->pid());
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_PlayingAnHour)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_AtRest(benchmark::State& state) {
    const vesk::Int64 seconds = state.range(0);
    const std::string document = seconds > 0 ? savedDocument(seconds).bundle : std::string();
    for (auto _ : state) {
        const auto open = openWindow(state, document);
        if (!open) return;
        measureIdle(state, open->session, open->run->pid());
        state.counters["load1_after"] = loadAverage();
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_AtRest)->Arg(0)->Arg(60)->Arg(3600)->Arg(10 * 3600)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

} // namespace
