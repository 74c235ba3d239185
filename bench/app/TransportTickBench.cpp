// An editor window playing a stereo tone on the free-running virtual card, as a user has it.
// BM_DisplayAndMetersTick: one tick of the time display and both meters, painting included;
// "frame_share" is its time over a 60 fps frame (goal <= 0.10).
// BM_RenderPeriodWithWindow: the render callback's longest run with no window, then with the
// window ticking, in the same run; "vs_no_window" is the second over the first (goal <= 1.1).
#include "bench/MorvaMainThread.h"
#include "bench/ViewPainting.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBLCDController.h"
#include "morva/shell/ZBLCDView.h"
#include "morva/shell/ZBVUMeterController.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/foundation/Config.h"

#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameSeconds = 1.0 / 60;

// The virtual card with every render callback timed: the longest run since the last reset.
class TimedBackend final : public audio::Backend {
public:
    explicit TimedBackend(std::shared_ptr<audio::VirtualBackend> card) : m_card(std::move(card)) {}

    audio::Property<std::vector<audio::DeviceRecord>> devices() override { return m_card->devices(); }
    audio::Property<audio::DeviceID> defaultDevice(audio::Direction direction) override {
        return m_card->defaultDevice(direction);
    }
    audio::Status makeOutputStream(audio::DeviceID id, audio::RenderCallback render,
                                   std::unique_ptr<audio::Stream>& stream) override {
        return m_card->makeOutputStream(
            id,
            [this, render = std::move(render)](float* const* channels, uint32_t frames) {
                const auto start = Clock::now();
                render(channels, frames);
                const auto took =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
                // Only the render thread writes; the reader takes a value at its leisure.
                if (took > m_longest.load(std::memory_order_relaxed))
                    m_longest.store(took, std::memory_order_relaxed);
            },
            stream);
    }
    audio::Status makeInputStream(audio::DeviceID id, uint32_t channelCount, audio::CaptureCallback capture,
                                  std::unique_ptr<audio::Stream>& stream) override {
        return m_card->makeInputStream(id, channelCount, std::move(capture), stream);
    }
    bool mayWaitForAnswers() const override { return m_card->mayWaitForAnswers(); }

    void resetLongest() { m_longest.store(0); }
    double longestSeconds() const { return double(m_longest.load()) * 1e-9; }

private:
    std::shared_ptr<audio::VirtualBackend> m_card;
    std::atomic<int64_t> m_longest{0};
};

// The process as the application sets it up, with the virtual card as its sound server.
struct Environment {
    morva::test::VirtualCard card;
    std::shared_ptr<TimedBackend> timed = std::make_shared<TimedBackend>(card.backend);

    Environment() {
        // In memory only: the window reads the output gain and the feedback switch.
        bench::setUpMorvaMainThread();
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
        vesk::registerDocumentFileBackends();
        audio::setBackend(timed);
        card.runFreely();
    }
};

Environment& environment() {
    static Environment* made = new Environment;
    return *made;
}

void runEventLoopFor(double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void waitForPlayback(const vesk::WaveDocument& document) {
    while (document.transportState() != vesk::TransportState::Playing)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    runEventLoopFor(0.3);
}

void BM_DisplayAndMetersTick(benchmark::State& state) {
    environment();
    auto window = ZBWaveEditorWindowController::create(shelltest::documentWithTone(60 * 44100), {});
    window->showWindow();
    window->project()->play();
    waitForPlayback(*window->waveDocument());
    ZBLCDController& lcd = *window->lcdController();
    ZBVUMeterController& left = *window->leftVUMeterController();
    ZBVUMeterController& right = *window->rightVUMeterController();
    QImage lcdImage, meterImage;
    // Made before the timing: the first paint allocates the images.
    bench::paintView(*lcd.view(), lcdImage);
    bench::paintView(*left.view(), meterImage);
    const auto start = Clock::now();
    for (auto _ : state) {
        lcd.refresh();
        left.refresh();
        right.refresh();
        bench::paintView(*lcd.view(), lcdImage);
        bench::paintView(*left.view(), meterImage);
        bench::paintView(*right.view(), meterImage);
    }
    const double tick =
        std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["frame_share"] = tick / kFrameSeconds;
    window->window()->close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DisplayAndMetersTick)->Unit(benchmark::kMicrosecond);

void BM_RenderPeriodWithWindow(benchmark::State& state) {
    Environment& env = environment();
    double alone = 0, withWindow = 0;
    for (auto _ : state) {
        // The floor: the same document playing with no window.
        auto project = std::make_shared<MorvaProject>();
        auto document = shelltest::documentWithTone(60 * 44100);
        project->init(document);
        project->setActiveRevisionID(document->initialDocumentRevisionID());
        project->play();
        waitForPlayback(*document);
        env.timed->resetLongest();
        runEventLoopFor(1.0);
        alone += env.timed->longestSeconds();
        (void)document->stop();
        project->deinit();

        auto window = ZBWaveEditorWindowController::create(shelltest::documentWithTone(60 * 44100), {});
        window->showWindow();
        window->project()->play();
        waitForPlayback(*window->waveDocument());
        env.timed->resetLongest();
        runEventLoopFor(1.0);
        withWindow += env.timed->longestSeconds();
        window->window()->close();
        QCoreApplication::processEvents();
    }
    state.counters["longest_alone_us"] = alone / double(state.iterations()) * 1e6;
    state.counters["longest_window_us"] = withWindow / double(state.iterations()) * 1e6;
    state.counters["vs_no_window"] = alone > 0 ? withWindow / alone : 0;
}
BENCHMARK(BM_RenderPeriodWithWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
