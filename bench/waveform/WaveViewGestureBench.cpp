// Zooming and panning the waveform view of a 10-hour 44.1 kHz stereo document with the wheel,
// through the real waveform controller and project: 1600 x 400 points at scale 1. The document is
// the waveform benchmarks' ten hours (TenHourDocument.h); its peak pyramid is generated once
// before timing.
// A frame is: the wheel event at the pointer, the controller's tick with the view's data load on
// the high-priority global queue (waited for), the redraw of the marked layers and the composite
// into an image, as a window's paint would.
// Beside each frame, its floor: what the view's layers draw for that frame (every rectangle,
// ornament and text, recorded after the frame, untimed) painted straight with QPainter into an
// image of the same size. Frames and floors alternate, so both carry the same load.
// Zoom: four notches a frame around the pointer from the whole document to one frame per point
// and back out, over and over. Pans: one notch a frame sideways at one hour and at 500 peaks of the
// pyramid's finest level, at one second (averages) and at one frame per point (raw samples).
// Counters: median and p99 in milliseconds of the frame ("medianMs", "p99Ms"), of its parts
// ("load ", "paint ") and of the floor ("floor "); "floorRatio", the frame's median over the
// floor's; "machineLoad", the one-minute load average at the end of the run.
// Targets: p99 within 16.7 ms; median within 1.5x the floor.
#include "TenHourDocument.h"
#include "bench/LayerPaintRecording.h"
#include "bench/OffscreenApplication.h"
#include "bench/ViewPainting.h"
#include "bench/waveform/FrameTimes.h"
#include "morva/project/MorvaProject.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using vesk::Int64;

constexpr Int64 kTenHours = bench::kTenHourFrames;
constexpr double kWidth = 1600, kHeight = 400;
// Where the wheel is turned: off centre, so the anchor moves the range as well as its length.
const QPointF kPointer(1000, 200);

// The document, its project and controller, and the view they drive; made once per program.
struct TenHourEditor {
    std::shared_ptr<vesk::WaveDocument> document = bench::tenHours().hour.document;
    std::shared_ptr<MorvaProject> project;
    std::shared_ptr<ZBWaveViewController> controller;
    std::unique_ptr<ZBWaveView> view;
    QImage target = bench::windowBackingStore(QSizeF(kWidth, kHeight), 1);

    TenHourEditor() {
        bench::offscreenApplication();
        project = std::make_shared<MorvaProject>();
        project->init(document);
        project->setActiveRevisionID(bench::tenHours().revision);
        view.reset(uip::View::create<ZBWaveView>(QRectF(0, 0, kWidth, kHeight)));
        controller = ZBWaveViewController::create(project);
        controller->setWaveView(view.get());
        controller->configureWithNewDocument();
        dispatch::pumpMainQueueUntil([&] { return !controller->isGeneratingAny(); },
                                     std::chrono::minutes(10));
        show(vesk::Range(0, kTenHours));
    }

    ~TenHourEditor() {
        controller->destroyEverything();
        controller.reset();
        view.reset();
        project.reset();
        document.reset();
    }

    // Shows the range, untimed.
    void show(const vesk::Range& range) {
        controller->changeDisplayRange(range);
        frame();
        clearTimes();
    }

    // The rest of a frame after its event: the tick and its load, then the paint. Each part's
    // time is kept apart, to tell where a slow frame went.
    void frame() {
        const auto start = std::chrono::steady_clock::now();
        controller->tick();
        dispatch::pumpMainQueueUntil([&] { return !view->hasPendingRefresh(); });
        const auto loaded = std::chrono::steady_clock::now();
        {
            QPainter painter(&target);
            view->displayInto(painter);
        }
        const auto painted = std::chrono::steady_clock::now();
        loadMilliseconds.push_back(milliseconds(start, loaded));
        paintMilliseconds.push_back(milliseconds(loaded, painted));
    }

    // The frame's picture painted straight: recorded from the view's layers, then painted.
    void floor() {
        bench::recordSublayers(*view->layer().sublayers().front(), QSizeF(kWidth, kHeight), 1, recording);
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&floorTarget);
            recording.paint(painter);
        }
        floorMilliseconds.push_back(milliseconds(start, std::chrono::steady_clock::now()));
    }

    void wheel(QPoint angleDelta) {
        const QPointF local = view->mapFromBounds(kPointer);
        QWheelEvent event(local, view->mapToGlobal(local), {}, angleDelta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
    }

    // Turns the wheel by `angleDelta` as a timed frame, then paints the frame's floor.
    void wheelFrameBesideFloor(QPoint angleDelta) {
        const auto start = std::chrono::steady_clock::now();
        wheel(angleDelta);
        frame();
        frameMilliseconds.push_back(milliseconds(start, std::chrono::steady_clock::now()));
        floor();
    }

    static double milliseconds(std::chrono::steady_clock::time_point from,
                               std::chrono::steady_clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    }

    void clearTimes() {
        for (auto* times : {&frameMilliseconds, &loadMilliseconds, &paintMilliseconds, &floorMilliseconds})
            times->clear();
    }

    std::vector<double> frameMilliseconds, loadMilliseconds, paintMilliseconds, floorMilliseconds;
    QImage floorTarget = bench::windowBackingStore(QSizeF(kWidth, kHeight), 1);
    // Reused from frame to frame.
    bench::PaintRecording recording;
};

TenHourEditor& editor() {
    static TenHourEditor made;
    return made;
}

// The frames, where their time went (the tick with its load, and the paint), their floors, and
// the machine's load while they ran.
void report(benchmark::State& state, TenHourEditor& at) {
    if (at.frameMilliseconds.empty()) return;
    bench::reportPercentiles(state, at.frameMilliseconds);
    bench::reportPercentiles(state, at.loadMilliseconds, "load ");
    bench::reportPercentiles(state, at.paintMilliseconds, "paint ");
    bench::reportPercentiles(state, at.floorMilliseconds, "floor ");
    state.counters["floorRatio"] = state.counters["medianMs"] / state.counters["floor medianMs"];
    state.counters["pyramidLevels"] = static_cast<double>(at.view->mipmaps()->size());
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["machineLoad"] = load[0];
}

// Four notches in a frame until one frame per point, then four out until the whole document.
void BM_WaveViewWheelZoomInAndOut(benchmark::State& state) {
    TenHourEditor& at = editor();
    at.show(vesk::Range(0, kTenHours));
    bool zoomingIn = true;
    for (auto _ : state) {
        const Int64 length = at.view->representedRange().length();
        if (zoomingIn && length <= static_cast<Int64>(kWidth)) zoomingIn = false;
        if (!zoomingIn && length >= kTenHours) zoomingIn = true;
        at.wheelFrameBesideFloor({0, zoomingIn ? -480 : 480});
    }
    report(state, at);
}

// One notch sideways a frame, turning back at the document's ends.
void BM_WaveViewWheelPan(benchmark::State& state) {
    TenHourEditor& at = editor();
    const Int64 lengths[] = {kTenHours / 10, kTenHours / (128 * 1536) * 500, bench::kRate, 1572};
    const Int64 length = lengths[state.range(0)];
    at.show(vesk::Range(kTenHours / 4, length));
    int direction = 1;
    for (auto _ : state) {
        const vesk::Range before = at.view->representedRange();
        at.wheelFrameBesideFloor({120 * direction, 0});
        if (at.view->representedRange() == before) direction = -direction;
    }
    report(state, at);
}

} // namespace

BENCHMARK(BM_WaveViewWheelZoomInAndOut)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_WaveViewWheelPan)
    ->ArgName("zoom")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_MAIN();
