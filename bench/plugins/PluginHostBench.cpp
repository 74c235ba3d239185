// The plug-in effect host running mda Delay over a minute of stereo audio in 512-frame chunks,
// beside lilv running the same plug-in directly over the same buffers in the same iteration.
// Counter "ratio" is host time over lilv time (the goal is at most 1.1). Each iteration makes
// both instances afresh; making them is not timed, their first chunks are.
// And the host rendering mda Delay while another thread sets a control every 100 µs, beside the
// same render without writes in the same iteration: counter "ratio" (the goal is at most 1.05).
#include "vesk/dsp/AUEffect.h"

#include "platform/plugins/PluginWorld.h"
#include "platform/plugins/tests/DirectLilvPlugin.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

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
    auto render = [&] {
        return secondsToRender(input, chunk, [&](vesk::SampleChunk& c) { (void)host.process(c); });
    };
    double quietSeconds = 0, writtenSeconds = 0;
    long writes = 0;
    auto renderWhileWriting = [&] {
        std::atomic<bool> rendering{true};
        std::thread writer([&] {
            for (int step = 0; rendering.load(std::memory_order_relaxed); ++step, ++writes) {
                (void)host.setControlValue(feedback, static_cast<float>(step % 100) / 100.0f);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        const double seconds = render();
        rendering = false;
        writer.join();
        return seconds;
    };
    for (auto _ : state) {
        // Alternating which goes first keeps cache and clock warm-up from favouring either.
        if (state.iterations() % 2 == 0) {
            quietSeconds += render();
            writtenSeconds += renderWhileWriting();
        } else {
            writtenSeconds += renderWhileWriting();
            quietSeconds += render();
        }
    }
    state.counters["quiet_ms"] = 1e3 * quietSeconds / static_cast<double>(state.iterations());
    state.counters["written_ms"] = 1e3 * writtenSeconds / static_cast<double>(state.iterations());
    state.counters["writes"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
    state.counters["ratio"] = writtenSeconds / quietSeconds;
}
BENCHMARK(BM_DelayWithControlWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
