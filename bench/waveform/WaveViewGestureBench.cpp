// Zooming and panning the waveform view of a 10-hour 44.1 kHz stereo document with the wheel,
// through the real waveform controller and project: 1600 x 400 points at scale 1. The document is
// one minute of noise pasted onto itself until it lasts ten hours (the pastes share the samples,
// so the bundle stays small); its peak pyramid is generated once before timing.
// A frame is: the wheel event at the pointer, the controller's tick with the view's data load on
// the high-priority global queue (waited for), the redraw of the marked layers and the composite
// into an image, as a window's paint would.
// Zoom: four notches a frame around the pointer from the whole document to one frame per point
// and back out, over and over. Pans: one notch a frame sideways at one hour and at 500 peaks of the
// pyramid's finest level, at one second (averages) and at one frame per point (raw samples).
// Counters: median and p99 per frame in milliseconds.
// Targets: p99 within 16.7 ms; median within 1.5x the painting floor of the redraw benchmark at the
// same ranges.
#include "bench/OffscreenApplication.h"
#include "morva/project/MorvaProject.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using vesk::Int64;

constexpr Int64 kRate = 44100;
constexpr Int64 kMinute = kRate * 60;
constexpr Int64 kTenHours = kRate * 36000;
constexpr double kWidth = 1600, kHeight = 400;
// Where the wheel is turned: off centre, so the anchor moves the range as well as its length.
const QPointF kPointer(1000, 200);

template <class Result> void check(const Result& result) {
    if (!result) std::abort();
}

// The document, its project and controller, and the view they drive; made once per program.
struct TenHourEditor {
    std::filesystem::path directory;
    std::shared_ptr<vesk::WaveDocument> document;
    std::shared_ptr<MorvaProject> project;
    std::shared_ptr<ZBWaveViewController> controller;
    std::unique_ptr<ZBWaveView> view;
    QImage target{static_cast<int>(kWidth), static_cast<int>(kHeight), QImage::Format_ARGB32_Premultiplied};

    TenHourEditor() {
        bench::offscreenApplication();
        dispatch::setMainThread();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "morva-gesture-bench-XXXXXX").string();
        check(mkdtemp(pattern.data()));
        directory = pattern;
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("rix2")});
        document = std::make_shared<vesk::WaveDocument>();
        auto created = document->initNewAtPathWithFormat(
            vesk::Path(pattern).pathByAppendingPathComponent("Ten.rix2"), vesk::formats::k44Khz32BitStereo,
            vesk::formats::k44Khz32BitStereo);
        check(created);
        vesk::WaveDocumentRevisionID revision = writeNoise(created.value());
        for (Int64 length = kMinute; length < kTenHours; length *= 2)
            revision = appendCopy(revision, std::min(length, kTenHours - length));

        project = std::make_shared<MorvaProject>();
        project->init(document);
        project->setActiveRevisionID(revision);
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
        std::filesystem::remove_all(directory);
    }

    vesk::WaveDocumentRevisionID writeNoise(vesk::WaveDocumentRevisionID stem) {
        auto session = document->beginEditingSession(stem, "Write", true, "bench");
        check(session);
        vesk::SampleChunk minute(2, std::vector<float>(static_cast<size_t>(kMinute)));
        std::uint32_t state = 22222;
        for (auto& channel : minute)
            for (auto& sample : channel) {
                state = state * 1664525u + 1013904223u;
                sample = static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
            }
        check(document->writeSamples(session.value(), 0, minute));
        return finish(session.value());
    }

    // The revision with its first `frames` frames pasted once more at its end.
    vesk::WaveDocumentRevisionID appendCopy(vesk::WaveDocumentRevisionID source, Int64 frames) {
        auto copied = document->copy(source, vesk::Range(0, frames));
        check(copied);
        auto session = document->beginEditingSession(source, "Paste", true, "bench");
        check(session);
        check(document->pasteInsert(session.value(), copied.value(), document->lengthInFrames(source)));
        return finish(session.value());
    }

    vesk::WaveDocumentRevisionID finish(vesk::WaveDocumentRevisionID session) {
        check(document->finishEditingSession(session, ""));
        check(document->flushBuffersToDisk());
        while (dispatch::drainMainQueue() > 0) {
        }
        return session;
    }

    void show(const vesk::Range& range) {
        controller->changeDisplayRange(range);
        frame();
    }

    // The rest of a frame after its event: the tick and its load, then the paint.
    void frame() {
        controller->tick();
        dispatch::pumpMainQueueUntil([&] { return !view->hasPendingRefresh(); });
        QPainter painter(&target);
        view->displayInto(painter);
    }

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
    return made;
}

void reportPercentiles(benchmark::State& state, std::vector<double>& milliseconds) {
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["medianMs"] = milliseconds[milliseconds.size() / 2];
    state.counters["p99Ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 99 / 100)];
}

template <class Work> void timedFrames(benchmark::State& state, Work&& work) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, milliseconds);
}

// Four notches in a frame until one frame per point, then four out until the whole document.
void BM_WaveViewWheelZoomInAndOut(benchmark::State& state) {
    TenHourEditor& at = editor();
    at.show(vesk::Range(0, kTenHours));
    bool zoomingIn = true;
    timedFrames(state, [&] {
        const Int64 length = at.view->representedRange().length();
        if (zoomingIn && length <= static_cast<Int64>(kWidth)) zoomingIn = false;
        if (!zoomingIn && length >= kTenHours) zoomingIn = true;
        at.wheel({0, zoomingIn ? -480 : 480});
    });
}

// One notch sideways a frame, turning back at the document's ends.
void BM_WaveViewWheelPan(benchmark::State& state) {
    TenHourEditor& at = editor();
    const Int64 lengths[] = {kTenHours / 10, kTenHours / (128 * 1536) * 500, kRate, 1572};
    const Int64 length = lengths[state.range(0)];
    at.show(vesk::Range(kTenHours / 4, length));
    int direction = 1;
    timedFrames(state, [&] {
        const vesk::Range before = at.view->representedRange();
        at.wheel({120 * direction, 0});
        if (at.view->representedRange() == before) direction = -direction;
    });
}

} // namespace

BENCHMARK(BM_WaveViewWheelZoomInAndOut)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_WaveViewWheelPan)
    ->ArgName("zoom")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_MAIN();
