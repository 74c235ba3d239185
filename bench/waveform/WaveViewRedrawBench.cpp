// A full redraw of the waveform view: grid, wave and scala layers marked, then the view drawn
// offscreen as the window would paint it, 1600 x 400 points, stereo, at scale 1 and 2, with two
// selections, four markers (one selected, one narrow) and the grid. Zooms: a whole 10-hour
// 44.1 kHz document and a whole 1-minute one (the pyramid, width class 1536, the same size for
// both), one second (averages) and one frame per point (raw samples); the last two are loaded
// through the view's own background load from a delegate answering from generated samples.
// The floor paints what the same redraw draws (every rectangle, path, line and text, recorded once
// beforehand; paths smoothed where the view smooths them) straight into an image of the same size
// with QPainter: the cost of painting alone. Each redraw alternates with its floor, so both carry
// the same load ("floorRatio": the redraw's median over the floor's); likewise the whole 10-hour
// document alternates with the whole 1-minute one ("lengthRatio").
// Beside them, compositing the view's layers with nothing to redraw. Counters: median and p99 per
// redraw in milliseconds.
// Targets: p99 within 16.7 ms at every zoom and scale; median within 1.5x the floor; the 10-hour
// document within 1.2x of the 1-minute one.
#include "bench/LayerPaintRecording.h"
#include "bench/OffscreenApplication.h"
#include "bench/ViewPainting.h"
#include "bench/waveform/FrameTimes.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/tests/SyntheticWave.h"
#include "platform/dispatch/Dispatch.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 44100;
constexpr double kWidth = 1600, kHeight = 400;

struct Zoom {
    vesk::Int64 documentLength;
    vesk::Int64 begin, length;
};

const Zoom kZooms[] = {
    {44100LL * 36000, 0, 44100LL * 36000}, // the whole 10-hour document
    {44100LL * 60, 0, 44100LL * 60},       // the whole 1-minute document
    {44100LL * 36000, 44100LL * 5400, 44100},
    {44100LL * 36000, 44100LL * 5400, 1572}, // one frame per point of the waveform area
};

// A view of the zoom's document and range, decorated, its data loaded through its own refresh.
struct ViewAtZoom {
    std::unique_ptr<ZBWaveView> view;
    std::shared_ptr<wavetest::WaveDelegate> delegate;
    ZBSharedPeakPyramid pyramid;

    explicit ViewAtZoom(const Zoom& zoom)
        : view(uip::View::create<ZBWaveView>(QRectF(0, 0, kWidth, kHeight))),
          delegate(std::make_shared<wavetest::WaveDelegate>(2, kRate)),
          pyramid(wavetest::pyramid(zoom.documentLength, 2, kRate)) {
        view->switchColorScheme(QStringLiteral("DEFAULT"));
        view->setDelegate(delegate);
        view->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
            pyramid, 0, zoom.documentLength, {}, {}, {}, {static_cast<float>(kRate), 2, 4}, false);
        const vesk::Range range(zoom.begin, zoom.length);
        wavetest::decorate(*view, range);
        view->setRepresentedRange(range);
        const int loadsBefore = delegate->averageLoads + delegate->rawLoads;
        view->markDirty();
        const bool loads =
            ZBWaveRenderingModeFor(zoom.length, kWidth, kRate) != ZBWaveRenderingMode::PeakLevels;
        dispatch::pumpMainQueueUntil(
            [&] { return !loads || delegate->averageLoads + delegate->rawLoads > loadsBefore; });
        // The load stores its data just after answering, then marks the layers on the main queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dispatch::drainMainQueue();
    }

    // Marks the grid, wave and scala layers (the pyramid handed over again, nothing else changed).
    void markAll() {
        view->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
            pyramid, 0, 0, {}, {}, {}, {}, true);
    }
};

// The window's backing store, for the view and the floor alike.
QImage targetImage(double scale) {
    return bench::windowBackingStore(QSizeF(kWidth, kHeight), scale);
}

// A view at a zoom and scale with what its redraw needs: its target, and its floor recorded once.
struct Redraw {
    ViewAtZoom at;
    double scale;
    QImage target = targetImage(scale), floorTarget = targetImage(scale);
    bench::PaintRecording recording;

    Redraw(const Zoom& zoom, double scale) : at(zoom), scale(scale) {
        bench::recordSublayers(*at.view->layer().sublayers().front(), QSizeF(kWidth, kHeight), scale,
                               recording);
    }

    void redraw(bool markLayers) {
        if (markLayers) at.markAll();
        QPainter painter(&target);
        at.view->displayInto(painter);
    }

    void paintFloor() {
        QPainter painter(&floorTarget);
        recording.paint(painter);
    }
};

void ratio(benchmark::State& state, const std::string& name, const std::string& of, const std::string& to) {
    state.counters[name] = state.counters[of + "medianMs"] / state.counters[to + "medianMs"];
}

// Redraws alternated with the floor's painting, so both carry the same load.
void BM_WaveViewRedraw(benchmark::State& state) {
    bench::offscreenApplication();
    Redraw at(kZooms[state.range(0)], static_cast<double>(state.range(1)));
    state.counters["rects"] = static_cast<double>(at.recording.fills.size());
    state.counters["texts"] = static_cast<double>(at.recording.texts.size());
    bench::alternatedIterations(state,
                                {{"", [&] { at.redraw(true); }}, {"floor ", [&] { at.paintFloor(); }}});
    ratio(state, "floorRatio", "", "floor ");
}

// The same view drawn again with nothing marked: compositing its layers alone.
void BM_WaveViewCompositeOnly(benchmark::State& state) {
    bench::offscreenApplication();
    Redraw at(kZooms[state.range(0)], static_cast<double>(state.range(1)));
    bench::timedIterations(state, [&] { at.redraw(false); });
}

// The whole 10-hour document redrawn alternately with the whole 1-minute one, each beside its floor:
// the redraw must not grow with the length. The two documents' generated waves differ, so their
// floors differ a little too ("floorLengthRatio").
void BM_WaveViewRedrawTenHoursBesideOneMinute(benchmark::State& state) {
    bench::offscreenApplication();
    const double scale = static_cast<double>(state.range(0));
    Redraw tenHours(kZooms[0], scale), oneMinute(kZooms[1], scale);
    bench::alternatedIterations(state, {{"", [&] { tenHours.redraw(true); }},
                                        {"oneMinute ", [&] { oneMinute.redraw(true); }},
                                        {"floor ", [&] { tenHours.paintFloor(); }},
                                        {"oneMinute floor ", [&] { oneMinute.paintFloor(); }}});
    ratio(state, "lengthRatio", "", "oneMinute ");
    ratio(state, "floorLengthRatio", "floor ", "oneMinute floor ");
}

void zoomsAndScales(benchmark::internal::Benchmark* bench) {
    for (int zoom = 0; zoom < 4; ++zoom)
        for (int scale = 1; scale <= 2; ++scale)
            bench->Args({zoom, scale});
    bench->ArgNames({"zoom", "scale"})->Unit(benchmark::kMillisecond)->UseManualTime();
}

} // namespace

BENCHMARK(BM_WaveViewRedraw)->Apply(zoomsAndScales);
BENCHMARK(BM_WaveViewCompositeOnly)->Apply(zoomsAndScales);
BENCHMARK(BM_WaveViewRedrawTenHoursBesideOneMinute)
    ->ArgName("scale")
    ->DenseRange(1, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_MAIN();
