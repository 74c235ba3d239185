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
// And the x42 convolver given a new two-second impulse response (by restored state, then settled
// on a standby instance) while a render thread plays it a block every period: counter
// "longest_ms" is the longest render call during the load, "period_ms" the period (the goal is
// longest_ms below period_ms), "longest_cpu_ms" the render thread's own processor time in that
// call (which a busy machine's waits for a core leave out), "dry" the blocks that found the
// instance being swapped and passed unchanged.
#include "vesk/dsp/AUEffect.h"

#include "platform/plugins/PluginWorld.h"
#include "platform/plugins/tests/DirectLilvPlugin.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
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
    plugins::forgetInstalledEffects();
    const vesk::SampleChunk input = makeInput();
    vesk::SampleChunk chunk(2, std::vector<float>(kBlock));
    double hostSeconds = 0, lilvSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vesk::effects::AUEffect host;
        if (!host.init(vesk::AudioComponentDescription{kDelay}, {kRate, 2, 4})) {
            state.SkipWithError(host.lastErrorMessage().c_str());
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
    plugins::forgetInstalledEffects();
    const vesk::SampleChunk input = makeInput();
    vesk::SampleChunk chunk(2, std::vector<float>(kBlock));
    vesk::effects::AUEffect host;
    if (!host.init(vesk::AudioComponentDescription{kDelay}, {kRate, 2, 4})) {
        state.SkipWithError(host.lastErrorMessage().c_str());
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

void BM_RenderWhileAFileLoads(benchmark::State& state) {
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    plugins::forgetInstalledEffects();
    const std::string folder = std::filesystem::temp_directory_path() / "morva-bench-impulses";
    std::filesystem::create_directories(folder);
    std::mt19937 noise(7);
    std::normal_distribution<float> sample(0.0f, 0.1f);
    std::vector<std::string> files;
    for (const char* name : {"a.wav", "b.wav"}) {
        std::vector<float> response(2 * static_cast<size_t>(kRate));
        for (size_t i = 0; i < response.size(); ++i)
            response[i] = sample(noise) * std::exp(-static_cast<float>(i) / kRate * 3.0f);
        files.push_back(folder + "/" + name);
        plugins::testing::writeMonoWave(files.back(), response, static_cast<uint32_t>(kRate));
    }
    auto effect = std::make_shared<vesk::effects::AUEffect>();
    if (!effect->init(vesk::AudioComponentDescription{plugins::testing::kConvolver}, {kRate, 1, 4}) ||
        !effect->setParameter(plugins::testing::kImpulseResponse, files[0])) {
        state.SkipWithError("the x42 convolver does not run here");
        return;
    }
    const auto period = std::chrono::duration<double>(static_cast<double>(kBlock) / kRate);
    std::atomic<bool> loading{false}, stop{false};
    std::atomic<double> longest{0}, longestCpu{0};
    std::atomic<int64_t> dry{0};
    std::thread render([&] {
        vesk::SampleChunk chunk(1, std::vector<float>(kBlock));
        auto next = std::chrono::steady_clock::now();
        while (!stop.load()) {
            std::fill(chunk[0].begin(), chunk[0].end(), 0.25f);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            (void)effect->processWithoutWaiting(chunk);
            const double cpu = threadCpuSeconds() - cpuStart;
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (loading.load()) {
                if (took > longest.load()) longest.store(took);
                if (cpu > longestCpu.load()) longestCpu.store(cpu);
                if (chunk[0].front() == 0.25f && chunk[0].back() == 0.25f) dry.fetch_add(1);
            }
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });
    size_t round = 0;
    for (auto _ : state) {
        loading.store(true);
        if (!effect->setParameter(plugins::testing::kImpulseResponse, files[++round % 2])) {
            state.SkipWithError("the convolver did not take the file");
            break;
        }
        loading.store(false);
    }
    stop.store(true);
    render.join();
    state.counters["longest_ms"] = longest.load() * 1000;
    state.counters["longest_cpu_ms"] = longestCpu.load() * 1000;
    state.counters["period_ms"] = period.count() * 1000;
    state.counters["dry"] = static_cast<double>(dry.load());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RenderWhileAFileLoads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
