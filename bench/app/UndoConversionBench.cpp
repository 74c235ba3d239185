// Undo of Convert to Mono in an editor window, offscreen and in process, as Ctrl+Z does it: from
// the command until the window's next picture has been drawn with both channels back. An undo only
// steps the history, so it should show within 50 ms whatever the document's length
// ("undo_ms": the median of the runs, each run's beside it). "picture_ms" is what drawing the
// window costs without any change, the floor under every run. BM_UndoConversion/10 is a 10-second
// stereo document, /3600 an hour's. The window keeps the input standing by for a take, as it does
// for a user, and each command is given once the input is ready; the label names the devices: the
// private sound server's under scripts/with-sound-server.sh, else the virtual card's.
#include "bench/Median.h"
#include "bench/app/EditorWindowEngine.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <QCoreApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// An untitled stereo document of noise (44.1 kHz), written in 1 M-frame pieces.
std::shared_ptr<vesk::WaveDocument> stereoNoise(long seconds) {
    auto document = std::make_shared<vesk::WaveDocument>();
    if (!document->initNewAtPathWithFormat(vesk::utils::fs::tempFilePathWithFileExtension("mrv"),
                                           {44100, 2, 4}, {44100, 2, 2}))
        std::abort();
    const auto revision =
        document->audioClipRevisionIDByDocumentRevisionID(document->initialDocumentRevisionID());
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    std::vector<float> samples(2u << 20);
    for (float& sample : samples)
        sample = level(random);
    const vesk::SampleChunk piece(2, samples);
    const long frames = seconds * 44100;
    for (long written = 0; written < frames; written += 1 << 20)
        if (document->audioClip()->insertSamples(revision, written, piece) <= 0) std::abort();
    document->audioClip()->flushBuffersToDisk();
    return document;
}

// The command's work done and the input standing by for the revision now shown; false when the
// input never came.
bool settle(MorvaProject& project) {
    while (project.userInterfaceLocked || project.isRunningLongCommand())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto limit = Clock::now() + dispatch::kStateWaitLimit;
    while (!project.document()->isInputReady()) {
        if (Clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
}

// The command's own events and then one whole picture of the window.
double millisecondsToPicture(QWidget& window, const std::function<void()>& command) {
    const auto start = Clock::now();
    command();
    QCoreApplication::processEvents();
    (void)window.grab();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_UndoConversion(benchmark::State& state) {
    state.SetLabel(bench::editorWindowEngine().devices());
    constexpr int kRuns = 5;
    for (auto _ : state) {
        state.PauseTiming();
        auto controller = ZBWaveEditorWindowController::create(stereoNoise(state.range(0)), {});
        controller->showWindow();
        const auto project = controller->project();
        QWidget& window = *controller->window();
        bool ready = settle(*project);
        std::vector<double> undos, pictures;
        for (int run = 0; ready && run < kRuns; ++run) {
            pictures.push_back(millisecondsToPicture(window, [] {}));
            project->convertToMono();
            ready = settle(*project);
            if (project->workingFormat().channelCount != 1) std::abort();
            (void)window.grab();
            undos.push_back(millisecondsToPicture(window, [&] { project->undo(); }));
            if (project->workingFormat().channelCount != 2) std::abort();
            ready = ready && settle(*project);
        }
        if (!ready) state.SkipWithError("the window's input never stood by for a take");
        for (size_t run = 0; run < undos.size(); ++run)
            state.counters["run" + std::to_string(run + 1) + "_ms"] = undos[run];
        state.counters["undo_ms"] = bench::median(undos);
        state.counters["picture_ms"] = bench::median(pictures);
        // Closing would ask whether to save the conversions; hidden, it lets go with the controller.
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoConversion)->Arg(10)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
