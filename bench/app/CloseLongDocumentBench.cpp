// An untitled editor window whose document holds long stretches of samples appended since it was
// made (the scratch a long effect leaves), closed as "Don't Save" closes it, offscreen and in
// process. BM_CloseLongEditedDocument: the longest the main thread stays away from its event loop,
// from the close until the bundle is gone ("longest_stall_ms", goal <= 100: other windows answer
// meanwhile), and how long the bundle took to go ("removal_s"). MORVA_BENCH_CLOSE_MINUTES sets the
// stereo minutes appended (default 5).
#include "bench/app/EditorWindowEngine.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/project/TemporaryBundle.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/ZBWaveEditorWindowControllerDelegate.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Drops the controller when its window closes, as the application's delegate does.
class Delegate : public ZBWaveEditorWindowControllerDelegate {
public:
    std::shared_ptr<ZBWaveEditorWindowController> controller;
    std::shared_ptr<ZBWaveEditorWindowController> released;
    void waveEditorControllerWillClose(ZBWaveEditorWindowController&) override {
        released = std::move(controller);
    }
    void waveEditorControllerDidClose(ZBWaveEditorWindowController&) override {}
    void cancelTermination() override {}
};

long appendedFrames() {
    const char* minutes = std::getenv("MORVA_BENCH_CLOSE_MINUTES");
    return (minutes ? std::max(1L, std::atol(minutes)) : 5L) * 60L * 44100L;
}

// A new untitled document with the frames appended to its clip in 1 M-frame pieces.
std::shared_ptr<vesk::WaveDocument> longDocument(long frames) {
    auto document = std::make_shared<vesk::WaveDocument>();
    if (!document->initNewAtPathWithFormat(vesk::utils::fs::tempFilePathWithFileExtension("mrv"),
                                           {44100, 2, 4}, {44100, 2, 2}))
        std::abort();
    const auto revision =
        document->audioClipRevisionIDByDocumentRevisionID(document->initialDocumentRevisionID());
    const vesk::SampleChunk piece(2, std::vector<float>(1 << 20, 0.25f));
    for (long written = 0; written < frames; written += 1 << 20)
        if (document->audioClip()->insertSamples(revision, written, piece) <= 0) std::abort();
    document->audioClip()->flushBuffersToDisk();
    return document;
}

void BM_CloseLongEditedDocument(benchmark::State& state) {
    bench::editorWindowEngine();
    double longestStall = 0, removal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto delegate = std::make_shared<Delegate>();
        delegate->controller = ZBWaveEditorWindowController::create(longDocument(appendedFrames()), {});
        delegate->controller->setDelegate(delegate);
        delegate->controller->showWindow();
        const auto project = delegate->controller->project();
        const std::string bundle = project->documentPath().string();
        // A window refuses to close while a long command runs.
        while (project->userInterfaceLocked || project->isRunningLongCommand())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();

        // Another window's timer: the gaps between its ticks are how long the main thread is away.
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { stall = std::max(stall, static_cast<double>(sinceTick.restart())); });
        ticker.start(5);
        sinceTick.start();
        const auto start = Clock::now();
        QTimer::singleShot(0, [&] { delegate->controller->window()->close(); });
        // The window goes once its close event is done, as the application's delegate lets it go.
        while (delegate->controller || delegate->released || std::filesystem::exists(bundle)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!delegate->controller) delegate->released.reset();
        }
        removal = std::chrono::duration<double>(Clock::now() - start).count();
        ticker.stop();
        // A close that ends before the next tick is a stall too.
        stall = std::max(stall, static_cast<double>(sinceTick.elapsed()));
        longestStall = stall;
        state.counters["longest_stall_ms"] = longestStall;
        state.counters["removal_s"] = removal;
    }
}
BENCHMARK(BM_CloseLongEditedDocument)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace
