// How long a captured frame takes to become readable in the clip: a virtual card runs at real
// time with a click every quarter second on its input; a recording device and recorder take it
// into a clip, as a document's recording does. Each click is timed from the moment it enters the
// capture callback to the moment the recorder's position shows it written. Counters, in ms:
// "mean_ms" and "max_ms" of that wait, "goal_ms" one 512-frame block plus the resampler's delay
// plus 5 ms (goal: max_ms <= goal_ms).
#include "bench/devices/BenchRecording.h"
#include "platform/audio/VirtualBackend.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/foundation/Utils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <soxr.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kCardRate = 48000;
constexpr uint64_t kClickEvery = 12000; // frames of the card
constexpr int kClicks = 12;

int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Clicks on the card's input, each stamped with the time it entered the capture callback.
struct Clicks {
    std::vector<std::atomic<int64_t>> enteredAt = std::vector<std::atomic<int64_t>>(kClicks + 1);

    void fill(float* const* channels, uint32_t count, uint32_t frames, uint64_t position) {
        for (uint32_t c = 0; c < count; ++c)
            std::fill(channels[c], channels[c] + frames, 0.0f);
        for (uint32_t i = 0; i < frames; ++i) {
            const uint64_t frame = position + i;
            if (frame == 0 || frame % kClickEvery != 0 || frame / kClickEvery > kClicks) continue;
            for (uint32_t c = 0; c < count; ++c)
                channels[c][i] = 1.0f;
            enteredAt[frame / kClickEvery].store(nanosecondsNow());
        }
    }
};

// The resampler's delay in seconds at the recording's conversion quality.
double resamplerDelaySeconds(double from, double to) {
    if (from == to) return 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t resampler = soxr_create(from, to, 1, nullptr, nullptr, &quality, nullptr);
    // The delay shows once the resampler has been fed.
    const std::vector<float> silence(4096, 0.0f);
    std::vector<float> out(8192);
    soxr_process(resampler, silence.data(), silence.size(), nullptr, out.data(), out.size(), nullptr);
    const double delay = soxr_delay(resampler) / to;
    soxr_delete(resampler);
    return delay;
}

void BM_CapturedFrameReadableInTheClip(benchmark::State& state) {
    const double documentRate = static_cast<double>(state.range(0));
    const vesk::AudioFormat format{static_cast<vesk::Float32>(documentRate), 2, 4};
    std::vector<double> waits;
    for (auto _ : state) {
        auto card = std::make_shared<audio::VirtualBackend>();
        auto clicks = std::make_shared<Clicks>();
        auto mic = audio::VirtualBackend::simpleDevice("mic", 2, 0, kCardRate);
        mic.inputSignal = [clicks](float* const* channels, uint32_t count, uint32_t frames,
                                   uint64_t position) { clicks->fill(channels, count, frames, position); };
        card->setDevices({mic});
        audio::setBackend(card);

        BenchRecording recording(format, vesk::devices::inputDeviceInfoForDeviceUID("mic").deviceID);
        pxo::Error error;
        if (!recording.prepared || !recording.recorder->startRecording(error)) {
            state.SkipWithError("the recording could not start");
            break;
        }
        card->startFreeRunning();
        for (int click = 1; click <= kClicks; ++click) {
            // The click's first converted frame, written, shows as a position past it.
            const auto converted =
                static_cast<vesk::Int64>(static_cast<double>(click * kClickEvery) * documentRate / kCardRate);
            while (recording.recorder->recordingPosition() <= converted)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            const int64_t readable = nanosecondsNow();
            waits.push_back(
                static_cast<double>(readable - clicks->enteredAt[static_cast<size_t>(click)].load()) / 1e6);
        }
        card->stopFreeRunning();
        recording.recorder->pauseRecording();
        audio::setBackend(nullptr);
    }
    if (waits.empty()) return;
    reportWaits(state, waits);
    state.counters["goal_ms"] = 1000 * (vesk::RecordingDevice::kBlockFrames / kCardRate +
                                        resamplerDelaySeconds(kCardRate, documentRate)) +
                                5;
}
BENCHMARK(BM_CapturedFrameReadableInTheClip)
    ->Arg(48000)
    ->Arg(44100)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
