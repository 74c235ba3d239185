// The peak pyramid of a 10-hour stereo document (44.1 kHz, one hour pasted ten times) as the
// waveform controller builds it for a view 1600 points wide (width class 1536) and 4700 wide
// (4608): six levels rendered from one read of the document and written to the bundle's peak
// cache. Beside it the floor, measured in the same run: the minimum and maximum of the same ten
// hours scanned straight from the sample files with large preads (the hour's files ten times over,
// as the pasted hours share them). Then reloading the cached revision on the main thread: the
// cache's file read back and handed to the view.
// Counters: "vs floor" (goal at most 1.5 at width class 1536); the pyramid's size, "pyramid MB"
// (201 x width class peaks of 8 bytes per channel, whatever the length) and the rise of the
// process's resident peak during the build, "peak rise MB" (goal: no more than the pyramid plus
// the reused read buffers); the reload's median, p99 and slowest ("maxMs") in milliseconds (goal
// under 16.7 for every reload), the first two reloads alone ("1st ms", "2nd ms": they once paid
// for fresh memory), the main thread's own CPU time beside them, and the most minor page faults
// any one reload took ("reload faults max": 0 when each reads into memory already touched).
#include "TenHourDocument.h"
#include "bench/OffscreenApplication.h"
#include "bench/document/SampleFileScan.h"
#include "bench/waveform/FrameTimes.h"
#include "morva/project/MorvaProject.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/dispatch/Dispatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using bench::tenHours;
using vesk::Int64;

constexpr auto kGenerationTimeLimit = std::chrono::minutes(10);

// A field of /proc/self/status in megabytes of 10^6 bytes ("VmRSS", "VmHWM").
double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    double kilobytes = 0;
    while (status >> name) {
        if (name == field + ":" && status >> kilobytes) return kilobytes * 1024 / 1e6;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

// Lets VmHWM start again from the resident size now.
void resetResidentPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long threadMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void drainMainQueue() {
    while (dispatch::drainMainQueue() > 0) {
    }
}

// A project on the ten hours and a controller driving a view of the width, bound as the editor
// window binds them; configure() starts the generation, as opening the window does.
struct Waveform {
    std::shared_ptr<MorvaProject> project = std::make_shared<MorvaProject>();
    std::unique_ptr<ZBWaveView> view;
    std::shared_ptr<ZBWaveViewController> controller;

    explicit Waveform(double width) {
        bench::offscreenApplication();
        auto& document = tenHours();
        project->init(document.hour.document);
        project->setActiveRevisionID(document.revision);
        drainMainQueue();
        view.reset(uip::View::create<ZBWaveView>(QRectF(0, 0, width, 400)));
        controller = ZBWaveViewController::create(project);
        controller->setWaveView(view.get());
    }
    ~Waveform() {
        controller.reset(); // its unsaved peak files go with it
        project->deinit();
        drainMainQueue();
    }

    bool configureAndWait() {
        controller->configureWithNewDocument();
        return dispatch::pumpMainQueueUntil([&] { return !controller->isGeneratingAny(); },
                                            kGenerationTimeLimit);
    }
    double pyramidMegabytes() const {
        size_t peaks = 0;
        for (const ZBPeakLevel& level : *view->mipmaps())
            for (const auto& channel : level)
                peaks += channel.size();
        return static_cast<double>(peaks * sizeof(vesk::Peak)) / 1e6;
    }
};

double g_floorSeconds = 0;

void BM_MinMaxFloorOfTenHours(benchmark::State& state) {
    auto& document = tenHours();
    std::vector<float> buffer;
    std::vector<std::vector<vesk::Peak>> peaks;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (auto& channel : peaks)
            channel.clear();
        for (int hour = 0; hour < 10; ++hour)
            if (!bench::scanSampleFiles(document.sampleFiles, document.hour.frames,
                                        ZBWaveViewController::kWidthClassStep, buffer, peaks))
                state.SkipWithError("read failed");
        benchmark::DoNotOptimize(peaks.data());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        total += took.count();
        state.SetIterationTime(took.count());
    }
    g_floorSeconds = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MinMaxFloorOfTenHours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A fresh controller each time: its cache starts empty, so each run generates the whole pyramid.
void BM_PyramidOfTenHours(benchmark::State& state) {
    const double width = static_cast<double>(state.range(0));
    double total = 0, peakRise = 0, pyramid = 0;
    for (auto _ : state) {
        Waveform waveform(width);
        resetResidentPeak();
        const double residentBefore = statusMegabytes("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        if (!waveform.configureAndWait()) state.SkipWithError("the generation did not finish");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        peakRise = std::max(peakRise, statusMegabytes("VmHWM") - residentBefore);
        pyramid = waveform.pyramidMegabytes();
        total += took.count();
        state.SetIterationTime(took.count());
    }
    state.counters["pyramid MB"] = pyramid;
    state.counters["peak rise MB"] = peakRise;
    if (g_floorSeconds > 0)
        state.counters["vs floor"] = total / static_cast<double>(state.iterations()) / g_floorSeconds;
}
BENCHMARK(BM_PyramidOfTenHours)
    ->ArgName("viewWidth")
    ->Arg(1600)
    ->Arg(4700)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Undo to a revision whose pyramid is cached: the reload reads the cache's file and hands it over.
void BM_ReloadOfACachedRevision(benchmark::State& state) {
    Waveform waveform(1600);
    if (!waveform.configureAndWait()) state.SkipWithError("the generation did not finish");
    std::vector<double> milliseconds, cpuMilliseconds;
    long mostFaults = 0;
    for (auto _ : state) {
        const long faultsBefore = threadMinorFaults();
        const double cpuStart = threadCpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        waveform.controller->reloadWaveViewWithCurrentRevision();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        cpuMilliseconds.push_back(threadCpuMilliseconds() - cpuStart);
        mostFaults = std::max(mostFaults, threadMinorFaults() - faultsBefore);
        if (waveform.controller->isGeneratingAny()) state.SkipWithError("the reload generated");
        milliseconds.push_back(took.count());
        if (milliseconds.size() <= 2)
            state.counters[milliseconds.size() == 1 ? "1st ms" : "2nd ms"] = took.count();
        state.SetIterationTime(took.count() / 1000);
        state.PauseTiming();
        drainMainQueue();
        state.ResumeTiming();
    }
    bench::reportPercentiles(state, milliseconds);
    // On a busy machine the wall-clock tail is the scheduler's; the main thread's own time beside it.
    bench::reportPercentiles(state, cpuMilliseconds, "cpu ");
    state.counters["reload faults max"] = static_cast<double>(mostFaults);
    // The goal holds for every reload: the slowest, sorted last above.
    state.counters["maxMs"] = milliseconds.back();
    state.counters["cpu maxMs"] = cpuMilliseconds.back();
}
BENCHMARK(BM_ReloadOfACachedRevision)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

} // namespace

BENCHMARK_MAIN();
