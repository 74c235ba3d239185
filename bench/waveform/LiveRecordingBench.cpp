// The waveform while recording, frame by frame at 60 frames per second: each frame steps the
// virtual sound card by 735 frames (1/60 s at 44.1 kHz) of stereo recording, hands the main queue
// what the recording reported, runs the controller's tick, lets the view's live load (on the
// high-priority global queue) come back, and redraws the view (1600 x 400, scale 1) into an image.
// Frames are paced to 1/60 s of wall time, as the refresh timer paces them, so the loads run
// beside them as they would on screen; only each frame's own work is timed.
// Scenarios: (a) a new document, the whole recording in view (under five seconds); (b) the end of
// a 10-hour document (built from a minute of noise by pasting, which copies no samples) with
// 10 s in view.
// Counters: median and p99 of a frame's work in milliseconds. Lateness is measured against what
// the live display promises: the tick refreshes it at most when the recording has moved on by the
// larger of a fifteenth of a second and two points' worth of frames (four frames at 60 per second
// here), so up to that much lag is by design. A frame is late when a refresh asked for more than
// two frames earlier has still not come back, or when the data shown (at least up to the
// recording position at which the last finished refresh was asked for) trails the recording
// position by more than that throttle plus two frames ("lateFrames", goal 0). "maxBehindFrames" is
// the most frames the live data ever trailed beyond the throttle (goal at most 2); "maxLagFrames"
// the most it trailed in all; "tickAllocsMax" the most allocations (operator new) of one tick.
// Targets: p99 within 16.7 ms; median within 1.5x the painting floor of WaveViewRedrawBench
// (BM_WaveViewFloorPaintingAlone, one second in view, scale 1); lateFrames 0.
#include "bench/OffscreenApplication.h"
#include "bench/ViewPainting.h"
#include "bench/waveform/FrameTimes.h"
#include "morva/project/MorvaProject.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "morva/waveform/tests/SineMicrophone.h"
#include "platform/audio/VirtualBackend.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "vesk/devices/RecordingDevice.h"
#include "vesk/foundation/Config.h"
#include "vesk/support/SelectionManager.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

// Counts the calling thread's allocations, to see what a tick allocates.
thread_local long t_allocations = 0;

void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using vesk::Int64;

constexpr double kRate = 44100;
constexpr double kWidth = 1600, kHeight = 400;
constexpr Int64 kFrameStep = 735;
constexpr auto kFramePeriod = std::chrono::microseconds(16667);

void drain() {
    while (dispatch::drainMainQueue() > 0) {
    }
}

// A private folder with a document in it, removed afterwards.
struct Bundle {
    std::filesystem::path directory;
    std::shared_ptr<vesk::WaveDocument> document;
    vesk::WaveDocumentRevisionID initial;

    Bundle() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-live-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        directory = pattern;
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("rix2")});
        document = std::make_shared<vesk::WaveDocument>();
        auto created = document->initNewAtPathWithFormat(
            vesk::Path(pattern).pathByAppendingPathComponent("Live.rix2"), vesk::formats::k44Khz32BitStereo,
            vesk::formats::k44Khz32BitStereo);
        if (!created) std::abort();
        initial = created.value();
    }
    ~Bundle() {
        document.reset();
        std::filesystem::remove_all(directory);
    }

    // Ten hours: a minute of noise, doubled by pasting it after itself, topped up to the hour.
    vesk::WaveDocumentRevisionID tenHours() {
        auto session = document->beginEditingSession(initial, "Noise", true, "bench");
        if (!session) std::abort();
        vesk::SampleChunk minute(2, std::vector<float>(static_cast<size_t>(kRate * 60)));
        std::uint32_t state = 22222;
        for (auto& channel : minute)
            for (auto& sample : channel) {
                state = state * 1664525u + 1013904223u;
                sample = static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f * 0.5f;
            }
        if (!document->writeSamples(session.value(), 0, minute)) std::abort();
        if (!document->finishEditingSession(session.value(), "")) std::abort();
        vesk::WaveDocumentRevisionID revision = session.value();
        const Int64 target = static_cast<Int64>(kRate) * 36000;
        while (document->lengthInFrames(revision) < target) {
            const Int64 length = document->lengthInFrames(revision);
            auto copied = document->copy(revision, vesk::Range(0, std::min(length, target - length)));
            auto next = document->beginEditingSession(revision, "Paste", true, "bench");
            if (!copied || !next) std::abort();
            if (!document->pasteInsert(next.value(), copied.value(), length)) std::abort();
            if (!document->finishEditingSession(next.value(), "")) std::abort();
            revision = next.value();
        }
        drain();
        return revision;
    }
};

// A project recording from a virtual microphone into the document, shown by a controller and view.
struct LiveRecording {
    Bundle bundle;
    std::shared_ptr<audio::VirtualBackend> backend = std::make_shared<audio::VirtualBackend>();
    foundation::UserDefaults defaults{(bundle.directory / "Defaults.plist").string()};
    std::shared_ptr<MorvaProject> project = std::make_shared<MorvaProject>();
    std::unique_ptr<ZBWaveView> view;
    std::shared_ptr<ZBWaveViewController> controller;

    // `tenHours`: at the end of the long document with ten seconds in view; else a new document.
    explicit LiveRecording(bool tenHours) {
        dispatch::setMainThread();
        backend->setDevices({wavetest::sineMicrophone()});
        audio::setBackend(backend);
        defaults.registerDefaults({{ZBWaveViewController::kUpdateDuringRecordingKey, true}});

        const auto revision = tenHours ? bundle.tenHours() : bundle.initial;
        project->init(bundle.document);
        project->setActiveRevisionID(revision);
        drain();
        view.reset(uip::View::create<ZBWaveView>(QRectF(0, 0, kWidth, kHeight)));
        controller = ZBWaveViewController::create(project);
        controller->setUserDefaults(defaults);
        controller->setWaveView(view.get());
        const Int64 length = bundle.document->lengthInFrames(revision);
        if (tenHours) {
            // What a reload hands over, without generating the ten hours' pyramid (a recording
            // never uses it).
            view->setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
                std::make_shared<const ZBPeakPyramid>(), length, length, {}, {}, {}, project->workingFormat(),
                false);
            controller->changeDisplayRange(
                vesk::Range(length - static_cast<Int64>(kRate) * 10, static_cast<Int64>(kRate) * 10));
        } else {
            controller->configureWithNewDocument();
        }
        project->moveCursorToPosition(length);
        drain();
        project->record();
        drain();
        if (view->mode() != ZBWaveDisplayMode::RecordingLive) std::abort();
    }
    ~LiveRecording() {
        project->pause();
        drain();
        controller->destroyEverything();
        controller.reset();
        view.reset();
        project->deinit();
        drain();
        audio::setBackend(nullptr);
    }
};

// The live refresh's throttle in display frames: the larger of a fifteenth of a second and two
// points' worth of the visible range.
double throttleFrames(const LiveRecording& live) {
    const double twoPoints = 2.0 * static_cast<double>(live.project->visibleRange().m_length) / kWidth;
    return std::max(kRate / 15.0, twoPoints) / static_cast<double>(kFrameStep);
}

void run(benchmark::State& state, bool tenHours) {
    bench::offscreenApplication();
    LiveRecording live(tenHours);
    QImage target = bench::windowBackingStore(QSizeF(kWidth, kHeight), 1);
    std::vector<double> milliseconds;
    int frame = 0, lateFrames = 0, pendingSince = -1;
    // What the display shows reaches at least the recording position at which its last finished
    // refresh was asked for (its load reads the position later still).
    Int64 shown = live.project->cursorPosition(), askedAt = -1;
    double maxLag = 0, maxBehind = 0;
    long mostTickAllocations = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        live.backend->step(kFrameStep);
        drain();
        const long allocationsBefore = t_allocations;
        live.controller->tick();
        mostTickAllocations = std::max(mostTickAllocations, t_allocations - allocationsBefore);
        if (live.view->hasPendingRefresh() && askedAt < 0) askedAt = live.project->cursorPosition();
        drain();
        {
            QPainter painter(&target);
            live.view->displayInto(painter);
        }
        const auto end = std::chrono::steady_clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - begin).count());

        if (!live.view->hasPendingRefresh()) {
            pendingSince = -1;
            if (askedAt >= 0) shown = askedAt;
            askedAt = -1;
        } else if (pendingSince < 0) {
            pendingSince = frame;
        }
        const double lag =
            static_cast<double>(live.project->cursorPosition() - shown) / static_cast<double>(kFrameStep);
        const double behind = lag - throttleFrames(live);
        if ((pendingSince >= 0 && frame - pendingSince > 2) || behind > 2) ++lateFrames;
        maxLag = std::max(maxLag, lag);
        maxBehind = std::max(maxBehind, behind);
        ++frame;
        next += kFramePeriod;
        std::this_thread::sleep_until(next);
    }
    bench::reportPercentiles(state, milliseconds);
    state.counters["lateFrames"] = lateFrames;
    state.counters["maxLagFrames"] = maxLag;
    state.counters["maxBehindFrames"] = maxBehind;
    state.counters["tickAllocsMax"] = static_cast<double>(mostTickAllocations);
}

// Under five seconds, so the whole recording stays in view.
void BM_LiveRecordingNewDocument(benchmark::State& state) {
    run(state, false);
}

void BM_LiveRecordingEndOfTenHours(benchmark::State& state) {
    run(state, true);
}

} // namespace

BENCHMARK(BM_LiveRecordingNewDocument)->Iterations(290)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveRecordingEndOfTenHours)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
