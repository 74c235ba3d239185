// Zooming and panning the waveform view of a 10-hour 44.1 kHz stereo document with the wheel,
// through the real waveform controller and project: 1600 x 400 points at scale 1. The document is
// the waveform benchmarks' ten hours (TenHourDocument.h); its peak pyramid is generated once
// before timing.
// A frame is: the wheel event at the pointer, the controller's tick with the view's data load on
// the high-priority global queue (waited for), the redraw of the marked layers and the composite
// into an image, as a window's paint would.
// Zoom: four notches a frame around the pointer from the whole document to one frame per point
// and back out, over and over. Pans: one notch a frame sideways at one hour and at 500 peaks of the
// pyramid's finest level, at one second (averages) and at one frame per point (raw samples).
// Counters: median and p99 per frame in milliseconds.
// Targets: p99 within 16.7 ms; median within 1.5x the painting floor of the redraw benchmark at the
// same ranges.
#include "TenHourDocument.h"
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

    void show(const vesk::Range& range) {
        controller->changeDisplayRange(range);
        frame();
    }

    // The rest of a frame after its event: the tick and its load, then the paint. Each part's
    // time is kept apart, to tell where a slow frame went.
    void frame() {
        const auto start = std::chrono::steady_clock::now();
        controller->tick();
        dispatch::pumpMainQueueUntil([&] { return !view->hasPendingRefresh(); });
        const auto loaded = std::chrono::steady_clock::now();
        QPainter painter(&target);
        view->displayInto(painter);
        loadMilliseconds.push_back(std::chrono::duration<double, std::milli>(loaded - start).count());
        paintMilliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loaded).count());
    }

    std::vector<double> loadMilliseconds, paintMilliseconds;

    void wheel(QPoint angleDelta) {
        const QPointF local = view->mapFromBounds(kPointer);
        QWheelEvent event(local, view->mapToGlobal(local), {}, angleDelta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
        frame();
    }
};

TenHourEditor& editor() {
    static TenHourEditor made;
    made.loadMilliseconds.clear();
    made.paintMilliseconds.clear();
    return made;
}

// Where the frames' time went: the tick with its load, and the paint.
void reportParts(benchmark::State& state, TenHourEditor& at) {
    bench::reportPercentiles(state, at.loadMilliseconds, "load ");
    bench::reportPercentiles(state, at.paintMilliseconds, "paint ");
    state.counters["pyramidLevels"] = static_cast<double>(at.view->mipmaps()->size());
}

// Four notches in a frame until one frame per point, then four out until the whole document.
void BM_WaveViewWheelZoomInAndOut(benchmark::State& state) {
    TenHourEditor& at = editor();
    at.show(vesk::Range(0, kTenHours));
    bool zoomingIn = true;
    bench::timedIterations(state, [&] {
        const Int64 length = at.view->representedRange().length();
        if (zoomingIn && length <= static_cast<Int64>(kWidth)) zoomingIn = false;
        if (!zoomingIn && length >= kTenHours) zoomingIn = true;
        at.wheel({0, zoomingIn ? -480 : 480});
    });
    reportParts(state, at);
}

// One notch sideways a frame, turning back at the document's ends.
void BM_WaveViewWheelPan(benchmark::State& state) {
    TenHourEditor& at = editor();
    const Int64 lengths[] = {kTenHours / 10, kTenHours / (128 * 1536) * 500, bench::kRate, 1572};
    const Int64 length = lengths[state.range(0)];
    at.show(vesk::Range(kTenHours / 4, length));
    int direction = 1;
    bench::timedIterations(state, [&] {
        const vesk::Range before = at.view->representedRange();
        at.wheel({120 * direction, 0});
        if (at.view->representedRange() == before) direction = -direction;
    });
    reportParts(state, at);
}

} // namespace

BENCHMARK(BM_WaveViewWheelZoomInAndOut)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_WaveViewWheelPan)
    ->ArgName("zoom")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_MAIN();
