// How long a press of Record takes to bring the first frame into the clip through the sound server:
// a recording device on the server's default input (the private server's null-sink monitor) is made
// beforehand, as at launch; each run times recorder->startRecording() until the recorder's position
// shows a frame written. A silent stream plays into the null sink meanwhile, as a microphone keeps
// delivering: an idle null sink hands its monitor nothing for its long idle block (about 2 s). Counters, in
// ms: "mean_ms" and "max_ms" of that wait (no goal yet). Needs the private sound server
// (scripts/with-sound-server.sh); skips without it.
#include "bench/devices/BenchRecording.h"
#include "vesk/devices/AudioDeviceCatalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void BM_RecordPressToFirstFrameThroughTheSoundServer(benchmark::State& state) {
    const char* server = std::getenv("MORVA_SOUND_SERVER");
    if (!server || std::string(server) != "started") {
        state.SkipWithError("no private sound server: run through scripts/with-sound-server.sh");
        return;
    }
    const vesk::AudioFormat format{48000, 2, 4};
    const auto input = vesk::devices::hardwareDefaultDeviceID(audio::Direction::Input);
    std::unique_ptr<audio::Stream> silence;
    const auto output = vesk::devices::hardwareDefaultDeviceID(audio::Direction::Output);
    if (audio::currentBackend()->makeOutputStream(
            output,
            [](float* const* channels, uint32_t frames) {
                std::fill(channels[0], channels[0] + frames, 0.0f);
                std::fill(channels[1], channels[1] + frames, 0.0f);
            },
            silence) != audio::kNoErr ||
        silence->start() != audio::kNoErr) {
        state.SkipWithError("the null sink could not be kept busy");
        return;
    }
    // One press to a first frame, in ms; negative when it failed.
    const auto timeOneStart = [&]() -> double {
        BenchRecording recording(format, input);
        pxo::Error error;
        const auto pressed = Clock::now();
        if (!recording.prepared || !recording.recorder->startRecording(error)) return -1.0;
        const auto limit = pressed + std::chrono::seconds(10);
        while (recording.recorder->recordingPosition() <= 0 && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const bool arrived = recording.recorder->recordingPosition() > 0;
        const double wait = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
        recording.recorder->pauseRecording();
        return arrived ? wait : -1.0;
    };
    // The first waits for the null sink to wake from its idle block.
    (void)timeOneStart();
    std::vector<double> waits;
    for (auto _ : state) {
        const double wait = timeOneStart();
        if (wait < 0) {
            state.SkipWithError("the recording did not start, or no frame came within ten seconds");
            break;
        }
        waits.push_back(wait);
    }
    (void)silence->stop();
    reportWaits(state, waits);
}
BENCHMARK(BM_RecordPressToFirstFrameThroughTheSoundServer)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
