// The editor window's pair of 240 x 20 level meters fed a synthetic level (a decaying sawtooth per
// channel) at 24 updates per second for 10 s, each update composited offscreen as the window
// would paint it, at scale 1 and 2. Fresh meters per run. The floor composites the same meters
// as often without a level change. The counter labelDraws shows that the label band is drawn
// once per meter, not per update. Target: below 0.2 ms per meter update at scale 2.
#include "bench/OffscreenApplication.h"
#include "duvaver2/NRUIKit/Views/NRUIVUMeter/NRUIVUMeter.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

constexpr int kUpdates = 24 * 10;
constexpr int kMeters = 2;

class CountingMeter : public NRUIVUMeter {
public:
    int labelDraws = 0;

protected:
    using NRUIVUMeter::NRUIVUMeter;
    friend class uip::View;
    void drawLabels(uip::Canvas& canvas) override {
        ++labelDraws;
        NRUIVUMeter::drawLabels(canvas);
    }
};

double syntheticLevel(int update, int channel) {
    return std::fmod(update * (0.037 + 0.011 * channel), 1.0);
}

void meters(benchmark::State& state, bool changeLevels) {
    bench::offscreenApplication();
    const double scale = static_cast<double>(state.range(0));
    QImage target(static_cast<int>(240 * scale), static_cast<int>(20 * scale),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    int labelDraws = 0;
    for (auto _ : state) {
        QWidget window;
        CountingMeter* pair[kMeters];
        for (int channel = 0; channel < kMeters; ++channel) {
            pair[channel] = uip::View::create<CountingMeter>(QRectF(0, 24.0 * channel, 240, 20), &window);
            pair[channel]->setInverted(channel == 1);
        }
        for (int update = 0; update < kUpdates; ++update) {
            for (int channel = 0; channel < kMeters; ++channel) {
                if (changeLevels) pair[channel]->setVolume(syntheticLevel(update, channel));
                QPainter painter(&target);
                pair[channel]->displayInto(painter);
            }
        }
        labelDraws = pair[0]->labelDraws + pair[1]->labelDraws;
    }
    state.counters["labelDraws"] = labelDraws;
    state.counters["perMeterUpdate"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kUpdates * kMeters,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LevelMeterUpdates(benchmark::State& state) {
    meters(state, true);
}
void BM_LevelMeterFloorNoLevelChange(benchmark::State& state) {
    meters(state, false);
}

} // namespace

BENCHMARK(BM_LevelMeterUpdates)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelMeterFloorNoLevelChange)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
