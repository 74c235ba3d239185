// A drag of the overview box across the whole 10-hour stereo document, ten minutes in view, at 60
// steps a second: 600 steps over the strip's 1600 points, back and forth. Each step is what the
// editor window does between two frames: the drag event reaches the strip, which reports the
// range; the project makes it its visible range and tells both controllers; both ticks; the
// waveform's refresh comes back; both views are drawn as the window paints them (the strip
// 1600 x 48, the waveform 1600 x 400, scale 1).
// Counters: median and p99 per step in milliseconds, and of each part of the step. Target: p99
// within 16.7 ms.
#include "TenHourDocument.h"
#include "bench/OffscreenApplication.h"
#include "bench/waveform/FrameTimes.h"
#include "morva/project/MorvaProject.h"
#include "morva/waveform/ZBMiniMapController.h"
#include "morva/waveform/ZBMiniMapView.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/dispatch/Dispatch.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using vesk::Int64;

constexpr Int64 kTenMinutes = 44100LL * 600;
constexpr int kStepsAcross = 600;

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void drain() {
    while (dispatch::drainMainQueue() > 0) {
    }
}

// A real Qt mouse event at a point of the strip's y-up bounds.
void send(ZBMiniMapView& strip, QEvent::Type type, double x) {
    const QPointF local = strip.mapFromBounds(QPointF(x, 24));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, strip.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&strip, &event);
}

QImage target(const uip::View& view) {
    QImage image(view.width(), view.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

void BM_MiniMapDragAcrossTenHours(benchmark::State& state) {
    bench::offscreenApplication();
    auto& ten = bench::tenHours();
    auto project = std::make_shared<MorvaProject>();
    project->init(ten.hour.document);
    project->setActiveRevisionID(ten.revision);
    drain();

    // The editor window's order: the overview controller first, configured after the waveform's.
    std::unique_ptr<ZBMiniMapView> strip(uip::View::create<ZBMiniMapView>(QRectF(0, 0, 1600, 48)));
    std::unique_ptr<ZBWaveView> wave(uip::View::create<ZBWaveView>(QRectF(0, 0, 1600, 400)));
    auto miniMap = ZBMiniMapController::create(project);
    miniMap->setMiniMapView(strip.get());
    auto waveController = ZBWaveViewController::create(project);
    waveController->setWaveView(wave.get());
    waveController->configureWithNewDocument();
    miniMap->configureWithNewDocument();
    const auto ready = [&] {
        return !waveController->isGeneratingAny() && strip->documentLength() == bench::kTenHourFrames &&
               !wave->hasPendingRefresh();
    };
    if (!dispatch::pumpMainQueueUntil(ready, std::chrono::minutes(5))) std::abort();
    waveController->changeDisplayRange(vesk::Range(0, kTenMinutes));
    drain();
    waveController->tick();
    miniMap->tick();

    QImage stripImage = target(*strip);
    QImage waveImage = target(*wave);
    const double box = strip->displayRangeRect().width();
    const double stepWidth = (strip->bounds().width() - box) / kStepsAcross;
    double x = box / 2;
    double direction = 1;
    send(*strip, QEvent::MouseButtonPress, x);
    // The whole step, and its parts: the event with the project's answer and both ticks, the
    // waveform's refresh coming back, and each view's redraw.
    std::vector<double> step, report, refresh, stripDraw, waveDraw;
    for (auto _ : state) {
        if (x + direction * stepWidth > strip->bounds().width() - box / 2 ||
            x + direction * stepWidth < box / 2)
            direction = -direction;
        x += direction * stepWidth;
        const auto start = Clock::now();
        send(*strip, QEvent::MouseMove, x);
        drain();
        waveController->tick();
        miniMap->tick();
        const auto reported = Clock::now();
        if (!dispatch::pumpMainQueueUntil([&] { return !wave->hasPendingRefresh(); })) std::abort();
        const auto refreshed = Clock::now();
        {
            QPainter painter(&stripImage);
            strip->displayInto(painter);
        }
        const auto stripDrawn = Clock::now();
        {
            QPainter painter(&waveImage);
            wave->displayInto(painter);
        }
        const auto end = Clock::now();
        step.push_back(milliseconds(start, end));
        report.push_back(milliseconds(start, reported));
        refresh.push_back(milliseconds(reported, refreshed));
        stripDraw.push_back(milliseconds(refreshed, stripDrawn));
        waveDraw.push_back(milliseconds(stripDrawn, end));
    }
    send(*strip, QEvent::MouseButtonRelease, x);
    drain();
    if (project->visibleRange().length() != kTenMinutes) state.SkipWithError("the drag changed the length");

    bench::reportPercentiles(state, step);
    bench::reportPercentiles(state, report, "report ");
    bench::reportPercentiles(state, refresh, "refresh ");
    bench::reportPercentiles(state, stripDraw, "stripDraw ");
    bench::reportPercentiles(state, waveDraw, "waveDraw ");
    project->deinit();
    drain();
}
BENCHMARK(BM_MiniMapDragAcrossTenHours)
    ->Iterations(2 * kStepsAcross)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
