// The plug-in effect host running mda Delay over a minute of stereo audio in 512-frame chunks,
// beside lilv running the same plug-in directly over the same buffers in the same iteration.
// Counter "ratio" is host time over lilv time (the goal is at most 1.1). Each iteration makes
// both instances afresh; making them is not timed, their first chunks are.
// And the host rendering mda Delay while another thread sets a control every 100 µs, beside the
// same render without writes in the same iteration: counter "ratio" (the goal is at most 1.05);
// "unchanged_ratio" is the same with writes of the value the control already has, so what the
// writer's thread costs the machine shows apart from what the plug-in does with a new value. The
// "cpu_" ratios compare the render thread's own processor time, which time spent waiting for a
// core on a busy machine does not inflate.
#include "vesk/dsp/AUEffect.h"

#include "platform/plugins/PluginWorld.h"
#include "platform/plugins/tests/DirectLilvPlugin.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <time.h>

namespace {

const std::string kDelay = "http://drobilla.net/plugins/mda/Delay";
constexpr float kRate = 44100;
constexpr size_t kBlock = 512;
constexpr size_t kFrames = static_cast<size_t>(kRate) * 60;

vesk::SampleChunk makeInput() {
    vesk::SampleChunk chunk(2, std::vector<float>(kFrames));
    for (size_t i = 0; i < kFrames; ++i) {
        chunk[0][i] =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate));
        chunk[1][i] =
            0.25f * static_cast<float>(std::sin(2.0 * M_PI * 1234.5 * static_cast<double>(i) / kRate));
    }
    return chunk;
}

template <typename Render>
double secondsToRender(const vesk::SampleChunk& input, vesk::SampleChunk& chunk, Render&& render) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at + kBlock <= kFrames; at += kBlock) {
        for (size_t c = 0; c < 2; ++c)
            std::copy_n(input[c].data() + at, kBlock, chunk[c].data());
        render(chunk);
        benchmark::DoNotOptimize(chunk[0].data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DelayHostVersusLilv(benchmark::State& state) {
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    plugins::rescanInstalledPlugins();
    const vesk::SampleChunk input = makeInput();
    vesk::SampleChunk chunk(2, std::vector<float>(kBlock));
    double hostSeconds = 0, lilvSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vesk::effects::AUEffect host;
        if (!host.init(vesk::AudioComponentDescription{kDelay}, {kRate, 2, 4})) {
            state.SkipWithError(host.m_lastErrorMessage.c_str());
            return;
        }
        plugins::testing::DirectLilvPlugin direct(kDelay, kRate);
        state.ResumeTiming();

        auto runHost = [&] {
            return secondsToRender(input, chunk, [&](vesk::SampleChunk& c) { (void)host.process(c); });
        };
        auto runLilv = [&] {
            return secondsToRender(input, chunk, [&](vesk::SampleChunk& c) {
                float* channels[] = {c[0].data(), c[1].data()};
                direct.run(channels, kBlock);
            });
        };
        // Alternating which goes first keeps cache and clock warm-up from favouring either.
        double hostTime, lilvTime;
        if (state.iterations() % 2 == 0) {
            hostTime = runHost();
            lilvTime = runLilv();
        } else {
            lilvTime = runLilv();
            hostTime = runHost();
        }
        hostSeconds += hostTime;
        lilvSeconds += lilvTime;
    }
    state.counters["host_ms"] = 1e3 * hostSeconds / static_cast<double>(state.iterations());
    state.counters["lilv_ms"] = 1e3 * lilvSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = hostSeconds / lilvSeconds;
}
BENCHMARK(BM_DelayHostVersusLilv)->Unit(benchmark::kMillisecond)->UseRealTime();

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_DelayWithControlWrites(benchmark::State& state) {
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    plugins::rescanInstalledPlugins();
    const vesk::SampleChunk input = makeInput();
    vesk::SampleChunk chunk(2, std::vector<float>(kBlock));
    vesk::effects::AUEffect host;
    if (!host.init(vesk::AudioComponentDescription{kDelay}, {kRate, 2, 4})) {
        state.SkipWithError(host.m_lastErrorMessage.c_str());
        return;
    }
    vesk::Int32 feedback = -1;
    for (const auto& control : host.controls())
        if (control.symbol == "feedback") feedback = static_cast<vesk::Int32>(control.index);
    struct Time {
        double wall = 0, cpu = 0;
    };
    auto render = [&] {
        const double cpu = threadCpuSeconds();
        const double wall =
            secondsToRender(input, chunk, [&](vesk::SampleChunk& c) { (void)host.process(c); });
        return Time{wall, threadCpuSeconds() - cpu};
    };
    // The writer sets `value(step)` every 100 µs while the render runs: on a schedule, so a late
    // wake-up catches up instead of thinning the writes out.
    long writes = 0;
    auto renderWhileWriting = [&](auto value) {
        std::atomic<bool> rendering{true};
        std::thread writer([&] {
            auto due = std::chrono::steady_clock::now();
            for (int step = 0; rendering.load(std::memory_order_relaxed); ++step, ++writes) {
                (void)host.setControlValue(feedback, value(step));
                due += std::chrono::microseconds(100);
                std::this_thread::sleep_until(due);
            }
        });
        const Time time = render();
        rendering = false;
        writer.join();
        return time;
    };
    // Writing the value the control already has costs the render only what the writer's thread
    // costs the machine; a changing value adds what the plug-in does with a new value.
    const float unchanged = host.controlValue(feedback);
    enum Run { Quiet, Unchanged, Changing, kRuns };
    Time times[kRuns] = {};
    auto add = [&](Run run, Time time) {
        times[run].wall += time.wall;
        times[run].cpu += time.cpu;
    };
    for (auto _ : state) {
        // Rotating which goes first keeps cache and clock warm-up from favouring any.
        for (int turn = 0; turn < kRuns; ++turn) {
            switch ((turn + state.iterations()) % kRuns) {
            case Quiet:
                add(Quiet, render());
                break;
            case Unchanged:
                add(Unchanged, renderWhileWriting([&](int) { return unchanged; }));
                break;
            case Changing:
                add(Changing,
                    renderWhileWriting([](int step) { return static_cast<float>(step % 100) / 100.0f; }));
                (void)host.setControlValue(feedback, unchanged);
                break;
            }
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["quiet_ms"] = 1e3 * times[Quiet].wall / iterations;
    state.counters["unchanged_ms"] = 1e3 * times[Unchanged].wall / iterations;
    state.counters["written_ms"] = 1e3 * times[Changing].wall / iterations;
    state.counters["writes"] = static_cast<double>(writes) / iterations / 2;
    state.counters["unchanged_ratio"] = times[Unchanged].wall / times[Quiet].wall;
    state.counters["ratio"] = times[Changing].wall / times[Quiet].wall;
    state.counters["cpu_unchanged_ratio"] = times[Unchanged].cpu / times[Quiet].cpu;
    state.counters["cpu_ratio"] = times[Changing].cpu / times[Quiet].cpu;
}
BENCHMARK(BM_DelayWithControlWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
