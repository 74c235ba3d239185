// Playing 44.1 kHz stereo with one Gain to a 48 kHz stereo card, as the render thread does it
// (fresh device and ring per run, the card stepped at once), beside a plain libsoxr conversion of
// the same audio in the same run. Counters: "core_percent" is the render's share of one core per
// second of audio (goal < 1), "vs_soxr" the render's time over the plain conversion's (goal <= 1.3).
#include "platform/audio/VirtualBackend.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/dsp/AudioEffect.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <soxr.h>
#include <vector>

namespace {

constexpr double kInputRate = 44100;
constexpr double kDeviceRate = 48000;
constexpr int kSeconds = 10; // the ring holds a little over ten seconds
constexpr size_t kFrames = static_cast<size_t>(kInputRate) * kSeconds;

using Clock = std::chrono::steady_clock;

std::vector<float> tone(double frequency, float amplitude) {
    std::vector<float> samples(kFrames);
    for (size_t i = 0; i < kFrames; ++i)
        samples[i] = amplitude *
                     static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(i) / kInputRate));
    return samples;
}

double plainSoxrSeconds(const std::vector<float>& left, const std::vector<float>& right) {
    const auto start = Clock::now();
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t resampler = soxr_create(kInputRate, kDeviceRate, 2, nullptr, &io, &quality, nullptr);
    std::vector<float> outLeft(static_cast<size_t>(kDeviceRate) * kSeconds + 1024), outRight(outLeft.size());
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    size_t done = 0;
    soxr_process(resampler, in, kFrames, nullptr, out, outLeft.size(), &done);
    benchmark::DoNotOptimize(outLeft.data());
    soxr_delete(resampler);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double renderSeconds(audio::VirtualBackend& card, const std::vector<float>& left,
                     const std::vector<float>& right) {
    const auto start = Clock::now();
    const vesk::AudioFormat clip{static_cast<vesk::Float32>(kInputRate), 2, 4};
    auto device = std::make_shared<vesk::PlaybackDevice>();
    if (!device->initWithPlaybackDeviceDescription(
            vesk::PlaybackDeviceDescription::playbackDevice(clip, clip, 0)))
        return -1;
    device->setEffectChain({std::make_shared<vesk::effects::Gain>()});
    if (!device->start()) return -1;
    device->serveRingFlush();
    vesk::SymmetricBufferList list;
    list.channelCount = 2;
    list.frames = static_cast<vesk::Int64>(kFrames);
    list.channels[0] = const_cast<float*>(left.data());
    list.channels[1] = const_cast<float*>(right.data());
    device->writeToRing(&list, list.frames);
    card.step(static_cast<uint64_t>(kDeviceRate) * kSeconds);
    device->stop();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PlaybackRender44To48WithGain(benchmark::State& state) {
    auto card = std::make_shared<audio::VirtualBackend>();
    card->setDevices({audio::VirtualBackend::simpleDevice("speakers", 0, 2, kDeviceRate)});
    audio::setBackend(card);
    const auto left = tone(1000, 0.5f), right = tone(440, 0.25f);
    double render = 0, soxr = 0;
    for (auto _ : state) {
        soxr += plainSoxrSeconds(left, right);
        render += renderSeconds(*card, left, right);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["render_ms"] = 1000 * render / runs;
    state.counters["soxr_ms"] = 1000 * soxr / runs;
    state.counters["core_percent"] = 100 * render / runs / kSeconds;
    state.counters["vs_soxr"] = render / soxr;
    audio::setBackend(nullptr);
}
BENCHMARK(BM_PlaybackRender44To48WithGain)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
