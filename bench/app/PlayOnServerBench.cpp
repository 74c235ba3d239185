// The real Morva playing into the private sound server, on a private virtual X server, quiet and
// with every core busy; medians of 5 runs, every run printed:
// - Play pressed while the server is held up at launch: the server is stopped (SIGSTOP) before
//   Morva starts and goes on 5 s later; Space is pressed as the document's window appears, or
//   4.5 s into the hold. Seconds from the server going on to Morva's stream there. Goal: 2 s.
// - The end of playback in the window: a one-second tone played to its end; milliseconds from the
//   last loud sound the server's sink played (read from its monitor) to the Play button's pixels
//   showing it stopped. Goal: 100 ms.
// - At rest in an empty window, the one worked in: the whole process's wake-ups a second (from the
//   scheduler's switch counts of all its threads) and its capture streams on the server, open and
//   delivering (`pactl list source-outputs`, not corked). Goals: at most 5 wake-ups a second, no
//   capture stream delivering.
// - Takes pressed through the window's own key path, quiet and with every core busy: a staircase
//   plays into the sink (bench/devices/StaircaseOnTheServer.h), and ten takes of 2 s are recorded
//   into a 48 kHz float document by End, Ctrl+R, and Ctrl+. two seconds later (XTest), then saved
//   by Ctrl+S and read back. "start_ms": the first kept frame reached the input this long after
//   the Record press; "end_ms": the last kept frame reached it this long after the Stop press.
//   Goals: start within 50 ms quiet and 100 ms busy; end within 20 ms quiet and 50 ms busy.
// Needs the private sound server (scripts/with-sound-server.sh), parec and xdotool; starts its own
// Xvfb.
#include "XSession.h"
#include "bench/Median.h"
#include "bench/devices/StaircaseOnTheServer.h"
#include "platform/audio/tests/BusyCores.h"
#include "platform/audio/tests/PrivateSoundServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <csignal>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

// The program measured (morva_build_paths).
extern const char kMorvaProgram[];

namespace {

using namespace std::chrono_literals;
using bench::Clock;
using bench::median;
using bench::XSession;
namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr auto kHold = 5000ms;

using morva::test::playsIntoTheServer;
using morva::test::soundServerPid;

// A quiet 440 Hz tone, 44.1 kHz 16-bit mono.
void writeTone(const fs::path& path, uint32_t seconds) {
    constexpr uint32_t kRate = 44100;
    const uint32_t kFrames = seconds * kRate;
    std::ofstream out(path, std::ios::binary);
    const auto le = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((value >> (8 * i)) & 0xff));
    };
    out << "RIFF";
    le(36 + kFrames * 2, 4);
    out << "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(kRate, 4);
    le(kRate * 2, 4);
    le(2, 2);
    le(16, 2);
    out << "data";
    le(kFrames * 2, 4);
    for (uint32_t i = 0; i < kFrames; ++i)
        le(uint16_t(int16_t(3000 * std::sin(2 * M_PI * 440 * i / kRate))), 2);
}

// A shell command's output, or nothing when it failed.
std::optional<std::string> run(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    return ::pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// A private home for one launch, with its tone.wav of `seconds`.
fs::path privateHome(uint32_t seconds) {
    std::string pattern = (fs::temp_directory_path() / "morva-play-XXXXXX").string();
    const fs::path home = ::mkdtemp(pattern.data());
    for (const char* folder : {"config", "run", "cache"})
        fs::create_directories(home / folder);
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    writeTone(home / "tone.wav", seconds);
    return home;
}

// The window of the document named so, once shown, focused as a window manager would; false when
// none came.
bool focusTheDocumentsWindow(const XSession& session, const std::string& name = "tone.wav") {
    const std::string display = "DISPLAY=" + session.displayName() + " ";
    const auto window =
        run(display + "timeout 60 xdotool search --sync --onlyvisible --name '^Morva - " + name + "$'");
    if (!window || window->empty()) return false;
    return run(display + "xdotool windowfocus --sync " + window->substr(0, window->find('\n'))).has_value();
}

void pressSpace(const XSession& session) {
    (void)run("DISPLAY=" + session.displayName() + " xdotool key --clearmodifiers space");
}

// Morva opening `file` (an empty document without one) on the session's display, with a private
// home; killed at the end.
class Launch {
public:
    Launch(const XSession& session, const fs::path& home, const fs::path& file = {}) {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("DISPLAY", session.displayName().c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (file.empty())
                ::execl(kMorvaProgram, kMorvaProgram, static_cast<char*>(nullptr));
            else
                ::execl(kMorvaProgram, kMorvaProgram, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Launch() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

using morva::test::BusyCores;

// Whether both servers are there; the benchmark says which one is missing otherwise.
bool canRun(benchmark::State& state, const XSession& session) {
    if (soundServerPid() <= 0)
        state.SkipWithError("no private sound server: run through scripts/with-sound-server.sh");
    else if (!session.ok())
        state.SkipWithError("no virtual X server with XTest and DAMAGE");
    else
        return true;
    return false;
}

// What `measure` returns, run with every core busy or on the machine as it is.
template <typename Measure> double measured(bool busy, Measure measure) {
    std::optional<BusyCores> load;
    if (busy) load.emplace();
    return measure();
}

// One launch against a held server: seconds from the server going on to Morva's stream, or a
// negative number when none came within 30 s.
double resumeToStream(XSession& session, pid_t server, std::chrono::milliseconds pressAfterLaunch) {
    const fs::path home = privateHome(10);
    double seconds = -1;
    {
        ::kill(server, SIGSTOP);
        struct GoOn {
            pid_t pid;
            ~GoOn() { ::kill(pid, SIGCONT); }
        } goOn{server};
        const auto launched = Clock::now();
        Launch morva(session, home, home / "tone.wav");
        if (focusTheDocumentsWindow(session)) {
            std::this_thread::sleep_until(launched + pressAfterLaunch);
            pressSpace(session);
            std::this_thread::sleep_until(launched + kHold);
            ::kill(server, SIGCONT);
            const auto resumed = Clock::now();
            while (Clock::now() < resumed + 30s) {
                if (playsIntoTheServer(morva.pid())) {
                    seconds = std::chrono::duration<double>(Clock::now() - resumed).count();
                    break;
                }
                std::this_thread::sleep_for(10ms);
            }
        }
    }
    fs::remove_all(home);
    return seconds;
}

// Arguments: the press, in ms after the launch; whether every core is busy.
void BM_PlayPressedWhileTheServerIsHeldUp(benchmark::State& state) {
    XSession session;
    if (!canRun(state, session)) return;
    const pid_t server = soundServerPid();
    const auto press = std::chrono::milliseconds(state.range(0));
    const bool busy = state.range(1) != 0;
    std::vector<double> seconds;
    int missed = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const double taken = measured(busy, [&] { return resumeToStream(session, server, press); });
            std::printf("press %lld ms after launch, %s, run %d: %s\n", static_cast<long long>(press.count()),
                        busy ? "every core busy" : "quiet", run + 1,
                        taken < 0 ? "NO stream within 30 s" : (std::to_string(taken) + " s").c_str());
            std::fflush(stdout);
            if (taken < 0)
                ++missed;
            else
                seconds.push_back(taken);
        }
    }
    state.counters["median_s"] = median(seconds);
    state.counters["missed"] = missed;
}
BENCHMARK(BM_PlayPressedWhileTheServerIsHeldUp)
    ->Args({0, 0})
    ->Args({4500, 0})
    ->Args({0, 1})
    ->Args({4500, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// What the private server's sink plays, heard through its monitor in 5 ms pieces: the time the
// last loud piece arrived. It arrives a piece or two after the sink played it, so the time is late
// by up to about 10 ms, which makes the measured wait that much shorter.
class SinkListener {
public:
    SinkListener() {
        int ends[2];
        if (::pipe(ends) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(ends[1], 1);
            ::close(ends[0]);
            ::execlp("parec", "parec", "--latency-msec=5", "--format=s16le", "--channels=1", "--rate=48000",
                     "-d", (morva::test::kNullSink + ".monitor").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        m_reader = std::thread([this, fd = ends[0]] {
            int16_t piece[240];
            for (ssize_t got; (got = ::read(fd, piece, sizeof piece)) > 0;)
                for (ssize_t i = 0; i < got / 2; ++i)
                    if (std::abs(piece[i]) > 1000) {
                        m_lastLoud.store(Clock::now().time_since_epoch().count());
                        break;
                    }
            ::close(fd);
        });
    }
    ~SinkListener() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable()) m_reader.join();
    }
    SinkListener(const SinkListener&) = delete;
    SinkListener& operator=(const SinkListener&) = delete;

    std::optional<Clock::time_point> lastLoud() const {
        const auto ticks = m_lastLoud.load();
        if (ticks == 0) return std::nullopt;
        return Clock::time_point(Clock::duration(ticks));
    }

private:
    pid_t m_pid = -1;
    std::thread m_reader;
    std::atomic<Clock::rep> m_lastLoud{0};
};

// The Play button of the window's transport bar: centred under the waveform, 126 pixels left of
// the window's middle and 28 above its bottom.
bench::ScreenRect playButtonOf(const bench::ScreenRect& window) {
    return {window.x + window.width / 2 - 138, window.y + window.height - 37, 24, 18};
}

// One launch playing its one-second tone to the end: milliseconds from the last loud sound the
// sink played to the Play button showing the run stopped, or a negative number when the button
// never showed the run or never came back.
double endToPlayButton(XSession& session) {
    const fs::path home = privateHome(1);
    double milliseconds = -1;
    {
        Launch morva(session, home, home / "tone.wav");
        const auto window = session.waitForWindow("morva", 60s);
        if (window && focusTheDocumentsWindow(session) && session.waitForQuiet(500ms, 20000ms)) {
            const auto button = playButtonOf(*window);
            const auto idle = session.pixels(button);
            SinkListener sink;
            pressSpace(session);
            const auto waitFor = [&](bool playing, auto limit) -> std::optional<Clock::time_point> {
                for (const auto until = Clock::now() + limit; Clock::now() < until;
                     std::this_thread::sleep_for(1ms))
                    if ((session.pixels(button) != idle) == playing) return Clock::now();
                return std::nullopt;
            };
            const auto shown = waitFor(true, 10s);
            const auto stopped = shown ? waitFor(false, 20s) : std::nullopt;
            const auto heard = sink.lastLoud();
            if (stopped && heard)
                milliseconds = std::chrono::duration<double, std::milli>(*stopped - *heard).count();
        }
    }
    fs::remove_all(home);
    return milliseconds;
}

// Argument: whether every core is busy.
void BM_EndOfPlaybackInTheWindow(benchmark::State& state) {
    XSession session;
    if (!canRun(state, session)) return;
    const bool busy = state.range(0) != 0;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const double taken = measured(busy, [&] { return endToPlayButton(session); });
            std::printf("end of playback, %s, run %d: %s\n", busy ? "every core busy" : "quiet", run + 1,
                        taken < 0 ? "the Play button did not show the run and its end"
                                  : (std::to_string(taken) + " ms").c_str());
            std::fflush(stdout);
            if (taken >= 0) milliseconds.push_back(taken);
        }
    }
    state.counters["median_ms"] = median(milliseconds);
}
BENCHMARK(BM_EndOfPlaybackInTheWindow)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Wake-ups of the whole process: every switch of any of its threads off the processor, whether it
// went to sleep or was preempted, from the scheduler's counts.
uint64_t contextSwitches(pid_t pid) {
    uint64_t switches = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches += std::stoull(line.substr(line.find(':') + 1));
    }
    return switches;
}

// The process's capture streams on the server, and how many of them deliver sound (not corked).
struct CaptureStreams {
    int open = 0;
    int delivering = 0;
};

CaptureStreams captureStreamsOf(pid_t pid) {
    CaptureStreams streams;
    const std::string listed = morva::test::pactl("list source-outputs").value_or("");
    const std::string process = "application.process.id = \"" + std::to_string(pid) + "\"";
    for (size_t at = listed.find("Source Output #"); at != std::string::npos;) {
        const size_t next = listed.find("Source Output #", at + 1);
        const std::string entry = listed.substr(at, next == std::string::npos ? next : next - at);
        if (entry.find(process) != std::string::npos) {
            ++streams.open;
            if (entry.find("Corked: no") != std::string::npos) ++streams.delivering;
        }
        at = next;
    }
    return streams;
}

struct Rest {
    double wakeUpsPerSecond = -1;
    CaptureStreams streams;
};

constexpr auto kSettle = 5s;
constexpr auto kRestMeasured = 10s;

// One launch of an empty window, the one worked in: its wake-ups a second over kRestMeasured once it
// has settled, and its capture streams then; negative wake-ups when no window came.
Rest restInAnEmptyWindow(XSession& session, const fs::path& home) {
    Rest rest;
    Launch morva(session, home);
    if (!focusTheDocumentsWindow(session, "Untitled") || !session.waitForQuiet(500ms, 20000ms)) return rest;
    std::this_thread::sleep_for(kSettle);
    const uint64_t before = contextSwitches(morva.pid());
    const auto from = Clock::now();
    std::this_thread::sleep_for(kRestMeasured);
    const uint64_t after = contextSwitches(morva.pid());
    rest.wakeUpsPerSecond =
        double(after - before) / std::chrono::duration<double>(Clock::now() - from).count();
    rest.streams = captureStreamsOf(morva.pid());
    return rest;
}

// At rest in an empty window that is the one worked in (its input standing by for Record): the
// whole process's wake-ups a second (goal: at most 5) and its capture streams on the server, open
// and delivering (goal: none delivering). Argument: whether every core is busy. One home for all
// runs, so that only the first launch scans the plug-ins; each run measures after it has settled.
void BM_RestInAnEmptyWindow(benchmark::State& state) {
    XSession session;
    if (!canRun(state, session)) return;
    const bool busy = state.range(0) != 0;
    const fs::path home = privateHome(1);
    std::vector<double> wakeUps;
    int delivering = 0, open = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            Rest rest;
            (void)measured(busy, [&] {
                rest = restInAnEmptyWindow(session, home);
                return 0.0;
            });
            std::printf("at rest, %s, run %d: %s, capture streams open %d, delivering %d\n",
                        busy ? "every core busy" : "quiet", run + 1,
                        rest.wakeUpsPerSecond < 0
                            ? "NO window"
                            : (std::to_string(rest.wakeUpsPerSecond) + " wake-ups/s").c_str(),
                        rest.streams.open, rest.streams.delivering);
            std::fflush(stdout);
            if (rest.wakeUpsPerSecond >= 0) wakeUps.push_back(rest.wakeUpsPerSecond);
            open = std::max(open, rest.streams.open);
            delivering = std::max(delivering, rest.streams.delivering);
        }
    }
    fs::remove_all(home);
    state.counters["wakeups_per_s"] = median(wakeUps);
    state.counters["capture_streams_open"] = open;
    state.counters["capture_streams_delivering"] = delivering;
}
BENCHMARK(BM_RestInAnEmptyWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Takes in the window.

using Staircase = bench::StaircaseOnTheServer;
constexpr int kTakes = 10;
constexpr auto kTakeLength = 2s;

// A tenth of a second of silence, 48 kHz stereo float: the document the takes go into, at the
// sink's rate and in floats, so that every kept sample names its played frame exactly.
bool writeFloatSilence(const fs::path& path) {
    SF_INFO info{};
    info.samplerate = int(Staircase::kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const std::vector<float> silence(size_t(Staircase::kRate / 10) * 2, 0.0f);
    const bool written = sf_writef_float(file, silence.data(), sf_count_t(silence.size() / 2)) ==
                         sf_count_t(silence.size() / 2);
    return sf_close(file) == 0 && written;
}

// The left channel of the file once it holds at least `frames` frames; empty when it does not
// within the time limit.
std::vector<float> leftChannelOnceItHolds(const fs::path& path, sf_count_t frames,
                                          std::chrono::seconds limit) {
    for (const auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(100ms)) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file) continue;
        std::vector<float> left;
        if (info.frames >= frames && info.channels == 2) {
            std::vector<float> both(size_t(info.frames) * 2);
            if (sf_readf_float(file, both.data(), info.frames) == info.frames)
                for (size_t i = 0; i < both.size(); i += 2)
                    left.push_back(both[i]);
        }
        sf_close(file);
        if (!left.empty()) return left;
    }
    return {};
}

// The unbroken stretches of the staircase in a recording, longer than a second: the takes.
std::vector<std::pair<float, float>> takesIn(const std::vector<float>& samples) {
    std::vector<std::pair<float, float>> takes;
    for (size_t begin = 0; begin < samples.size();) {
        size_t end = begin + 1;
        while (end < samples.size() && Staircase::follows(samples[end - 1], samples[end]))
            ++end;
        if (end - begin > size_t(Staircase::kRate)) takes.emplace_back(samples[begin], samples[end - 1]);
        begin = end;
    }
    return takes;
}

struct TakeTimes {
    Clock::time_point pressed, stopped;
    double pressFrame = 0, stopFrame = 0;
};

// Start and end errors, in ms, of one launch's takes; empty when they could not be recorded and
// read back.
std::vector<std::pair<double, double>> takesInTheWindow(XSession& session, Staircase& staircase, bool busy) {
    const fs::path home = privateHome(0);
    std::vector<std::pair<double, double>> errors;
    if (writeFloatSilence(home / "takes.wav")) {
        Launch morva(session, home, home / "takes.wav");
        // The input stands by once its stream waits on the server (before, none shows).
        if (focusTheDocumentsWindow(session, "takes.wav") && session.waitForQuiet(500ms, 20000ms)) {
            for (const auto until = Clock::now() + 10s;
                 Clock::now() < until && captureStreamsOf(morva.pid()).open == 0;)
                std::this_thread::sleep_for(50ms);
            std::vector<TakeTimes> times(kTakes);
            {
                std::optional<BusyCores> load;
                if (busy) load.emplace();
                for (TakeTimes& take : times) {
                    session.key(XK_End, false, false);
                    staircase.fit(500ms);
                    take.pressed = session.key(XK_r, true, false);
                    std::this_thread::sleep_until(take.pressed + kTakeLength);
                    take.stopped = session.key(XK_period, true, false);
                    take.pressFrame = staircase.heardAt(take.pressed);
                    take.stopFrame = staircase.heardAt(take.stopped);
                    std::this_thread::sleep_for(1s);
                }
            }
            session.key(XK_s, true, false);
            const auto frames = sf_count_t(kTakes * 1.5 * Staircase::kRate);
            const auto takes = takesIn(leftChannelOnceItHolds(home / "takes.wav", frames, 60s));
            if (takes.size() == times.size())
                for (size_t i = 0; i < takes.size(); ++i) {
                    const TakeTimes& take = times[i];
                    const double first = Staircase::playedFrame(takes[i].first, take.pressFrame);
                    const double last = Staircase::playedFrame(takes[i].second, take.stopFrame);
                    errors.emplace_back((first - take.pressFrame) / Staircase::kRate * 1000,
                                        (last + 1 - take.stopFrame) / Staircase::kRate * 1000);
                }
            else
                std::printf("%zu takes read back of %d\n", takes.size(), kTakes);
        }
    }
    fs::remove_all(home);
    return errors;
}

// Argument: whether every core is busy while the takes are recorded. Each run is one launch of
// ten takes; the medians of every take over the runs, and each run's.
void BM_TakesInTheWindow(benchmark::State& state) {
    XSession session;
    if (!canRun(state, session)) return;
    const bool busy = state.range(0) != 0;
    Staircase staircase;
    if (!staircase.start()) {
        state.SkipWithError("the staircase could not be played");
        return;
    }
    // A microphone delivers in short periods whoever records it; a null sink's monitor would hand
    // its first frames over only at the end of a long block. A listener keeps the blocks short.
    SinkListener listener;
    std::vector<double> starts, ends;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const auto errors = takesInTheWindow(session, staircase, busy);
            std::vector<double> runStarts, runEnds;
            for (const auto& [start, end] : errors) {
                runStarts.push_back(start);
                runEnds.push_back(end);
                std::printf("%s, run %d, take %zu: start %+.1f ms, end %+.1f ms\n",
                            busy ? "every core busy" : "quiet", run + 1, runStarts.size(), start, end);
            }
            std::printf("%s, run %d: %s", busy ? "every core busy" : "quiet", run + 1,
                        errors.empty() ? "NO takes read back\n" : "");
            if (!errors.empty())
                std::printf("median start %+.1f ms, end %+.1f ms\n", median(runStarts), median(runEnds));
            std::fflush(stdout);
            starts.insert(starts.end(), runStarts.begin(), runStarts.end());
            ends.insert(ends.end(), runEnds.begin(), runEnds.end());
        }
    }
    state.counters["start_ms"] = median(starts);
    state.counters["end_ms"] = median(ends);
    state.counters["takes"] = double(starts.size());
}
BENCHMARK(BM_TakesInTheWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
