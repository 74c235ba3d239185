// A one-hour 44.1 kHz stereo 16-bit WAVE file opened as the application opens it, offscreen and in
// process, and the waveform host playing it.
// BM_OpenHourUntilPainted: from the delegate's open to the waveform painting the whole hour's peaks,
// beside the engine's own import of the same file in the same run (a new bundle, the import in an
// editing session and the save the application makes after it); "vs_engine_import" is the first
// over the second (goal <= 1.2).
// BM_HostTickWhilePlaying: one tick of the waveform host (the waveform and overview controllers)
// with both views painted, while the hour plays on the free-running virtual card; "frame_share" is
// its time over a 60 fps frame (goal <= 0.25).
#include "bench/MorvaMainThread.h"
#include "bench/ViewPainting.h"
#include "bench/document/HourDocument.h"
#include "bench/waveform/FrameTimes.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/AppDelegate.h"
#include "morva/shell/ZBWaveEditorViewController.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "morva/waveform/ZBMiniMapController.h"
#include "morva/waveform/ZBMiniMapView.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/ui/View.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Utils.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameSeconds = 1.0 / 60;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process as the application sets it up, with the virtual card as its sound server, and the
// hour written once as a 16-bit WAVE file beside the benchmark document.
struct Environment {
    morva::test::VirtualCard card;
    std::shared_ptr<AppDelegate> delegate;
    std::filesystem::path wave;

    Environment() {
        bench::HourDocument& hour = bench::hour();
        // The settings and the instance socket in the benchmark's own folder: the recent documents
        // the open notes must not reach the developer's settings.
        for (const char* name : {"config", "run"}) {
            std::filesystem::create_directory(hour.directory / name);
            std::filesystem::permissions(hour.directory / name, std::filesystem::perms::owner_all);
        }
        ::setenv("XDG_CONFIG_HOME", (hour.directory / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (hour.directory / "run").c_str(), 1);
        bench::setUpMorvaMainThread();
        audio::setBackend(card.backend);
        card.runFreely();
        // As the application configures the engine: the devices are the virtual card's.
        pxo::Error error;
        (void)vesk::cfg::init(error);
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
        vesk::registerDocumentFileBackends();
        wave = hour.directory / "hour.wav";
        if (!hour.document->exportToPath(hour.revision, vesk::Path(wave.string()), vesk::AudioFileTypeWAV,
                                         {44100, 2, 2}, {}))
            std::abort();
        delegate = AppDelegate::create();
        delegate->applicationWillFinishLaunching();
    }
};

Environment& environment() {
    static Environment* made = new Environment;
    return *made;
}

void processEventsUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// What the engine does for the application's open of a sound file, without the application.
double engineImportSeconds(const std::filesystem::path& wave) {
    const auto start = Clock::now();
    auto document = std::make_shared<vesk::WaveDocument>();
    const vesk::Path bundle = vesk::utils::fs::tempFilePathWithFileExtension("mrv");
    auto created = document->initNewAtPathWithFormat(bundle, {44100, 2, 4}, {44100, 2, 2});
    if (!created) std::abort();
    auto session = document->beginEditingSession(created.value(), "Import", true, "bench");
    if (!session) std::abort();
    if (!document->importFileAtOffset(session.value(), vesk::Path(wave.string()), 0, {})) std::abort();
    auto finished = document->finishEditingSession(session.value(), "");
    if (!finished || !document->save(finished.value())) std::abort();
    const double seconds = secondsSince(start);
    document.reset();
    std::filesystem::remove_all(bundle.string());
    return seconds;
}

ZBWaveEditorWindowController& openThroughTheApplication(Environment& env) {
    env.delegate->applicationOpenFile(QString::fromStdString(env.wave.string()));
    return *env.delegate->editorControllers().back();
}

ZBWaveView& waveView(ZBWaveEditorWindowController& window) {
    return *window.waveEditorViewController()->waveViewController()->waveView();
}

// The view has the peaks of the imported hour, not those of the empty document it began with.
bool holdsTheHoursPeaks(const ZBWaveView& view) {
    const ZBSharedPeakPyramid pyramid = view.mipmaps();
    return view.documentLength() == bench::kHourFrames && pyramid && !pyramid->empty() &&
           !pyramid->front().empty() && !pyramid->front().front().empty();
}

void closeAll(Environment& env) {
    for (const auto& controller : std::vector(env.delegate->editorControllers()))
        controller->window()->close();
    processEventsUntil([&] { return env.delegate->editorControllers().empty(); });
}

void BM_OpenHourUntilPainted(benchmark::State& state) {
    Environment& env = environment();
    double engine = 0, application = 0;
    QImage image;
    for (auto _ : state) {
        engine += engineImportSeconds(env.wave);

        const auto start = Clock::now();
        ZBWaveEditorWindowController& window = openThroughTheApplication(env);
        ZBWaveView& view = waveView(window);
        processEventsUntil(
            [&] { return holdsTheHoursPeaks(view) && !window.project()->userInterfaceLocked; });
        bench::paintView(view, image);
        application += secondsSince(start);
        closeAll(env);
    }
    state.counters["engine_import_s"] = engine / double(state.iterations());
    state.counters["application_s"] = application / double(state.iterations());
    state.counters["vs_engine_import"] = engine > 0 ? application / engine : 0;
}
BENCHMARK(BM_OpenHourUntilPainted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HostTickWhilePlaying(benchmark::State& state) {
    Environment& env = environment();
    ZBWaveEditorWindowController& window = openThroughTheApplication(env);
    ZBWaveEditorViewController& host = *window.waveEditorViewController();
    processEventsUntil(
        [&] { return holdsTheHoursPeaks(waveView(window)) && !window.project()->userInterfaceLocked; });
    window.project()->play();
    processEventsUntil(
        [&] { return window.waveDocument()->transportState() == vesk::TransportState::Playing; });
    QWidget& wave = *host.waveViewController()->waveView();
    QWidget& overview = *host.miniMapController()->miniMapView();
    QImage waveImage, overviewImage;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        // The events of the frame before (the playing cursor's reports) are not the tick's.
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        host.tick();
        bench::paintView(wave, waveImage);
        bench::paintView(overview, overviewImage);
        milliseconds.push_back(secondsSince(start) * 1000);
    }
    bench::reportPercentiles(state, milliseconds);
    double total = 0;
    for (double ms : milliseconds)
        total += ms;
    state.counters["frame_share"] = total / 1000 / double(milliseconds.size()) / kFrameSeconds;
    window.project()->stopTransport();
    closeAll(env);
}
BENCHMARK(BM_HostTickWhilePlaying)->Unit(benchmark::kMicrosecond)->Iterations(600);

} // namespace
