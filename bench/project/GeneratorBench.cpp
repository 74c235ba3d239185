// One hour of a 1 kHz sine (44.1 kHz stereo) inserted through the document controller beside one
// hour of silence through the same call, which is the floor: the same revision, the same writes,
// only the samples computed differ. Both run in the same iterations, alternating which goes
// first, each on a fresh project over a one-second document; the sine may cost at most twice the
// silence.
#include "StereoDocument.h"
#include "morva/project/MorvaProject.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/dsp/AudioGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using vesk::Int64;

constexpr Int64 kHour = 3600 * bench::kRate;
constexpr double kAllowedRatio = 2.0;

bench::StereoDocument& second() {
    static bench::StereoDocument document(1);
    return document;
}

double secondsToGenerate(const std::shared_ptr<vesk::AudioGenerator>& generator) {
    auto& stereo = second();
    auto project = std::make_shared<MorvaProject>();
    project->init(stereo.document);
    project->setActiveRevisionID(stereo.revision);
    const auto start = std::chrono::steady_clock::now();
    project->applyGeneratorAtPosition(generator, 0, kHour, vesk::WaveDocument::GeneratorWriteModeInsert);
    if (!dispatch::pumpMainQueueUntil([&] { return !project->isRunningLongCommand(); },
                                      std::chrono::minutes(10)))
        std::abort();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    while (dispatch::drainMainQueue() > 0) {
    }
    if (stereo.document->lengthInFrames(project->activeRevisionID()) != stereo.frames + kHour) std::abort();
    project->deinit();
    return took.count();
}

void BM_GenerateOneHourOfSineAgainstSilence(benchmark::State& state) {
    double sineSeconds = 0, silenceSeconds = 0;
    bool sineFirst = false;
    for (auto _ : state) {
        auto sine = std::make_shared<vesk::generators::SineGenerator>();
        sine->sampleRate = float(bench::kRate);
        sine->frequency = 1000;
        sine->amplitude = 0.5f;
        sineFirst = !sineFirst;
        if (sineFirst) sineSeconds += secondsToGenerate(sine);
        silenceSeconds += secondsToGenerate(std::make_shared<vesk::generators::SilenceGenerator>());
        if (!sineFirst) sineSeconds += secondsToGenerate(sine);
    }
    const double ratio = sineSeconds / silenceSeconds;
    state.counters["silence ms"] = silenceSeconds * 1000.0 / double(state.iterations());
    state.counters["sine ms"] = sineSeconds * 1000.0 / double(state.iterations());
    state.counters["sine/silence"] = ratio;
    // The figures stay readable when the goal is missed.
    std::fprintf(stderr, "sine %.0f ms, silence %.0f ms: %.3f of the floor\n", sineSeconds * 1000.0,
                 silenceSeconds * 1000.0, ratio);
    if (ratio > kAllowedRatio) state.SkipWithError("the sine costs more than twice the silence");
}
BENCHMARK(BM_GenerateOneHourOfSineAgainstSilence)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
