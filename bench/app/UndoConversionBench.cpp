// Undo of Convert to Mono in an editor window, offscreen and in process, as Ctrl+Z does it: from
// the command until a whole picture of the window once its waveform shows both channels again. An
// undo only steps the history, so it should show within 50 ms whatever the document's length
// ("undo_ms": the median of the runs, each run's beside it). "picture_ms" is what drawing the
// window costs without any change, the floor under every run. BM_UndoConversion/10 is a 10-second
// stereo document, /3600 an hour's. Each command is given as a user gives it, once the window has
// settled: its waveform drawn from its peaks and its input standing by for a take. The label names
// the devices: the private sound server's under scripts/with-sound-server.sh, else the virtual
// card's. "marker_ms" is a marker dropped at the cursor, from the command until the next picture:
// an edit of the unsaved document, whose working copy the window keeps without waiting for it.
#include "bench/Median.h"
#include "bench/app/EditorWindowEngine.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/project/MorvaProject.h"
#include "morva/project/TemporaryBundle.h"
#include "morva/shell/ZBWaveEditorViewController.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Utils.h"
#include "vesk/storage/AudioClip.h"

#include <QCoreApplication>
#include <QImage>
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

// Waits for `ready`, handling the window's events meanwhile; false when it never came.
bool waitFor(const std::function<bool()>& ready) {
    const auto limit = Clock::now() + dispatch::kStateWaitLimit;
    while (!ready()) {
        if (Clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::shared_ptr<ZBWaveEditorWindowController> shown(std::shared_ptr<vesk::WaveDocument> document) {
    auto controller = ZBWaveEditorWindowController::create(std::move(document), {});
    controller->showWindow();
    return controller;
}

// An editor window as a user meets it before each command: the command's work done, the
// waveform drawn from its peaks, and the input standing by for the revision shown.
struct EditorWindow {
    explicit EditorWindow(long seconds) : controller(shown(stereoNoise(seconds))) {}
    // Closing would ask whether to save the conversions: hidden, the window goes with its
    // controller, and the bundle is removed here, as an hour's would fill the disk run after run.
    ~EditorWindow() {
        window.hide();
        const vesk::Path bundle = project->documentPath();
        project.reset();
        controller.reset();
        QCoreApplication::processEvents();
        (void)deleteTemporaryBundle(bundle);
    }
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    bool settle() const {
        const ZBWaveViewController& waveform = *controller->waveEditorViewController()->waveViewController();
        const bool settled = waitFor([&] {
            return !project->userInterfaceLocked && !project->isRunningLongCommand() &&
                   !waveform.isGeneratingAny() && project->document()->isInputReady();
        });
        QCoreApplication::processEvents();
        return settled;
    }

    // From the command until a whole picture of the window once its waveform shows `channels`.
    double millisecondsToPicture(const std::function<void()>& command, vesk::Int64 channels) const {
        const ZBWaveView& waveView =
            *controller->waveEditorViewController()->waveViewController()->waveView();
        const auto start = Clock::now();
        command();
        QCoreApplication::processEvents();
        if (!waitFor([&] { return waveView.channelCount() == channels; })) std::abort();
        drawPicture();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // The whole window drawn into one picture kept from run to run, as a window's backing store is:
    // a fresh one each time would add its memory's first touch to every run.
    void drawPicture() const {
        if (picture.size() != window.size())
            picture = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&picture);
    }

    std::shared_ptr<ZBWaveEditorWindowController> controller;
    std::shared_ptr<MorvaProject> project = controller->project();
    QWidget& window = *controller->window();
    mutable QImage picture;
};

void BM_UndoConversion(benchmark::State& state) {
    state.SetLabel(bench::editorWindowEngine().devices());
    constexpr int kRuns = 5;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<const EditorWindow>(state.range(0));
        const EditorWindow& editor = *window;
        bool settled = editor.settle();
        std::vector<double> undos, pictures, markers;
        for (int run = 0; settled && run < kRuns; ++run) {
            pictures.push_back(editor.millisecondsToPicture([] {}, 2));
            editor.project->convertToMono();
            settled = editor.settle();
            if (editor.project->workingFormat().channelCount != 1) std::abort();
            editor.drawPicture();
            undos.push_back(editor.millisecondsToPicture([&] { editor.project->undo(); }, 2));
            settled = settled && editor.settle();
            // Back at the saved revision, so that the marker's revision is the one unsaved change.
            markers.push_back(editor.millisecondsToPicture([&] { editor.project->dropMarker(); }, 2));
            settled = settled && editor.settle();
            editor.project->undo();
            settled = settled && editor.settle();
        }
        if (!settled) state.SkipWithError("the window never settled: no waveform or no input standing by");
        for (size_t run = 0; run < undos.size(); ++run)
            state.counters["run" + std::to_string(run + 1) + "_ms"] = undos[run];
        for (size_t run = 0; run < markers.size(); ++run)
            state.counters["marker_run" + std::to_string(run + 1) + "_ms"] = markers[run];
        state.counters["undo_ms"] = bench::median(undos);
        state.counters["marker_ms"] = bench::median(markers);
        state.counters["picture_ms"] = bench::median(pictures);
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoConversion)->Arg(10)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
