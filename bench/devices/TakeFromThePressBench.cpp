// How much of a take a press of Record keeps, through the private sound server (its null sink's
// monitor is the default input): a staircase plays into the sink (its frame k as k / 2^20), and
// each take presses Record into a 48 kHz stereo document, stops two seconds later and reads the
// take. Its first sample names the played frame that reached the input first, set against the
// frame heard at the press (the output's latency-timed count, fitted over many readings); its
// last sample names the last kept frame, set against the frame heard at the stop.
//
// BM_TakeFromThePress... argument 1: the input stands by ahead of the press (opened, capturing
// nothing), as the window the user works in keeps it; 0: it is opened at the press. Ten takes;
// counters in ms, the median of the takes and the worst (farthest from 0) take: "start_ms" (the
// first kept frame reached the input this long after the press), "end_ms" (the last kept frame
// reached the input this long after the stop) and "length_error_ms" (take length minus
// press-to-stop); every take is printed too. Goals with the input standing by: start within
// 50 ms on a quiet machine, 100 ms with every core busy; end within 20 ms quiet, 50 ms busy.
//
// BM_EndOfPlaybackReported...: a second of tone plays from a document while the monitor is
// captured; "reported_ms" is how long after its last frame reached the monitor the document told
// its handler that playback ended (goal: within 100 ms), each run's and the median.
//
// Both skip without the server (run them through scripts/with-sound-server.sh).
#include "bench/Median.h"
#include "bench/devices/StaircaseOnTheServer.h"
#include "platform/audio/AudioHardware.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/document/IWaveDocumentEventHandler.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/foundation/Config.h"
#include "vesk/storage/AudioClip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::median;
using namespace std::chrono_literals;
constexpr double kRate = bench::StaircaseOnTheServer::kRate;
constexpr auto kPressToStop = 2s;

using Staircase = bench::StaircaseOnTheServer;

// An empty 48 kHz stereo document in a folder of its own; everything goes with the object.
struct EmptyDocument {
    EmptyDocument() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-take-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        const vesk::AudioFormat format{float(kRate), 2, 4};
        clip = std::make_shared<vesk::AudioClip>();
        if (!clip->createAtPath(vesk::Path(pattern).pathByAppendingPathComponent("clip"), format))
            std::abort();
        vesk::WaveDocumentRevision first;
        first.UID = 0;
        first.readonly = true;
        first.state.playbackFormat = format;
        document = std::make_shared<vesk::WaveDocument>();
        document->adoptClipAndHistory(clip, {first}, 0);
    }
    ~EmptyDocument() {
        document.reset();
        clip.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::shared_ptr<vesk::AudioClip> clip;
    std::shared_ptr<vesk::WaveDocument> document;
};

struct Run {
    double firstKept = 0, lengthError = 0, end = 0;
};

bool oneTake(Staircase& staircase, bool standBy, Run& run) {
    EmptyDocument made;
    vesk::WaveDocument& document = *made.document;
    if (standBy) {
        document.keepInputReady(0, true);
        if (!dispatch::pumpMainQueueUntil([&] { return document.isInputReady(); }, 10s)) return false;
    }
    // As a window stands by a while before its press.
    dispatch::pumpMainQueueUntil([] { return false; }, 500ms);
    staircase.fit(300ms);

    const auto pressed = Clock::now();
    const auto take = document.beginEditingSession(0, "Recording", true, "bench");
    if (!take || !document.recordAtSampleOffset(take.value(), 0)) return false;
    dispatch::pumpMainQueueUntil([&] { return Clock::now() >= pressed + kPressToStop; }, 2 * kPressToStop);
    const auto stopped = Clock::now();
    if (!document.stop()) return false;
    dispatch::drainMainQueue();

    const vesk::Int64 length = document.lengthInFrames(take.value());
    if (length <= 0) return false;
    const auto clipRevision = document.audioClipRevisionIDByDocumentRevisionID(take.value());
    std::vector<float> first, last;
    made.clip->readSamplesFromChannel(clipRevision, 0, 0, 1, first);
    made.clip->readSamplesFromChannel(clipRevision, 0, length - 1, 1, last);
    if (first.empty() || last.empty()) return false;
    const double pressFrame = staircase.heardAt(pressed), stopFrame = staircase.heardAt(stopped);
    run.firstKept = (Staircase::playedFrame(first[0], pressFrame) - pressFrame) / kRate * 1000;
    run.end = (Staircase::playedFrame(last[0], stopFrame) + 1 - stopFrame) / kRate * 1000;
    run.lengthError =
        (double(length) / kRate - std::chrono::duration<double>(stopped - pressed).count()) * 1000;
    document.keepInputReady(0, false);
    return true;
}

// The engine as the application sets it up, on the private server; false without one.
bool configureOnTheServer(benchmark::State& state) {
    const char* server = std::getenv("MORVA_SOUND_SERVER");
    if (!server || std::string(server) != "started") {
        state.SkipWithError("no private sound server: run through scripts/with-sound-server.sh");
        return false;
    }
    dispatch::setMainThread();
    vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
    pxo::Error error;
    (void)vesk::cfg::init(error); // the null sink's monitor is the default input
    return true;
}

// What the default input (the null sink's monitor) hears, frame by frame, from its start.
class Monitor {
public:
    Monitor() : m_heard(size_t(kRate) * 60, 0.0f) {}
    bool start() {
        const auto input = vesk::devices::hardwareDefaultDeviceID(audio::Direction::Input);
        return audio::currentBackend()->makeInputStream(
                   input, 1,
                   [this](const float* const* channels, uint32_t frames) {
                       const int64_t at = m_frames.load(std::memory_order_relaxed);
                       const int64_t room = std::min<int64_t>(frames, int64_t(m_heard.size()) - at);
                       if (room > 0) std::copy_n(channels[0], room, m_heard.begin() + at);
                       m_frames.store(at + std::max<int64_t>(room, 0), std::memory_order_release);
                   },
                   m_stream) == audio::kNoErr &&
               m_stream->start() == audio::kNoErr;
    }
    ~Monitor() {
        if (m_stream) (void)m_stream->stop();
    }
    // When the last frame louder than silence reached the input; nullopt when none did.
    std::optional<Clock::time_point> lastSound() const {
        const int64_t frames = m_frames.load(std::memory_order_acquire);
        int64_t last = -1;
        for (int64_t i = 0; i < frames; ++i)
            if (std::fabs(m_heard[size_t(i)]) > 1e-4f) last = i;
        if (last < 0) return std::nullopt;
        const auto now = Clock::now();
        const double behind = double(m_stream->inputFrameAt(now) - last) / kRate;
        return now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(behind));
    }

private:
    std::vector<float> m_heard;
    std::atomic<int64_t> m_frames{0};
    std::unique_ptr<audio::Stream> m_stream;
};

// The median and the value farthest from 0.
void reportTakes(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
    if (values.empty()) return;
    state.counters[name] = median(values);
    state.counters[name + "_worst"] = *std::max_element(
        values.begin(), values.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
}

void BM_TakeFromThePressThroughTheSoundServer(benchmark::State& state) {
    if (!configureOnTheServer(state)) return;
    Staircase staircase;
    if (!staircase.start()) {
        state.SkipWithError("the staircase could not be played");
        return;
    }
    const bool standBy = state.range(0) == 1;
    // A microphone delivers in its own short periods whoever records it; a null sink renders in
    // blocks as long as its clients allow, so the monitor's first frame would wait for the end of
    // such a block. A listener of the benchmark's own keeps the blocks short throughout.
    Monitor microphone;
    if (!microphone.start()) {
        state.SkipWithError("the monitor could not be kept listened to");
        return;
    }
    // The sink settles on the streams' latency in its first moments; the first take is not counted.
    std::this_thread::sleep_for(1s);
    Run warmUp;
    (void)oneTake(staircase, standBy, warmUp);
    std::vector<double> start, lengthError, end;
    for (auto _ : state) {
        Run run;
        if (!oneTake(staircase, standBy, run)) {
            state.SkipWithError("a take could not be recorded");
            break;
        }
        std::printf("take %zu%s: start %+.1f ms, end %+.1f ms, length error %+.1f ms\n", start.size() + 1,
                    standBy ? " (standing by)" : "", run.firstKept, run.end, run.lengthError);
        std::fflush(stdout);
        start.push_back(run.firstKept);
        lengthError.push_back(run.lengthError);
        end.push_back(run.end);
    }
    reportTakes(state, "start_ms", start);
    reportTakes(state, "end_ms", end);
    reportTakes(state, "length_error_ms", lengthError);
    vesk::devices::setDeviceFactory(nullptr);
}
class EndWatch final : public vesk::IWaveDocumentEventHandler {
public:
    void documentDidEndPlayback(std::weak_ptr<vesk::WaveDocument>) override { ended = Clock::now(); }
    std::optional<Clock::time_point> ended;
};

void BM_EndOfPlaybackReportedThroughTheSoundServer(benchmark::State& state) {
    if (!configureOnTheServer(state)) return;
    std::vector<double> reported;
    for (auto _ : state) {
        EmptyDocument made;
        vesk::WaveDocument& document = *made.document;
        auto watch = std::make_shared<EndWatch>();
        document.setEventHandler(watch);
        const auto session = document.beginEditingSession(0, "Tone", true, "bench");
        vesk::SampleChunk tone(2, std::vector<float>(size_t(kRate)));
        for (size_t i = 0; i < tone[0].size(); ++i)
            tone[0][i] = tone[1][i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / kRate));
        if (!session || !document.writeSamples(session.value(), 0, tone) ||
            !document.finishEditingSession(session.value(), "")) {
            state.SkipWithError("the tone could not be written");
            break;
        }
        Monitor monitor;
        if (!monitor.start() || !document.playFromSampleOffset(session.value(), 0)) {
            state.SkipWithError("the tone could not be played or heard");
            break;
        }
        if (!dispatch::pumpMainQueueUntil([&] { return watch->ended.has_value(); }, 20s)) {
            state.SkipWithError("the end of playback was never reported");
            break;
        }
        // What the monitor still has on its way.
        dispatch::pumpMainQueueUntil([] { return false; }, 300ms);
        const auto last = monitor.lastSound();
        if (!last) {
            state.SkipWithError("the monitor heard nothing");
            break;
        }
        reported.push_back(std::chrono::duration<double, std::milli>(*watch->ended - *last).count());
    }
    for (size_t i = 0; i < reported.size(); ++i)
        state.counters["r" + std::to_string(i + 1) + "_reported_ms"] = reported[i];
    state.counters["reported_ms"] = median(reported);
    vesk::devices::setDeviceFactory(nullptr);
}
BENCHMARK(BM_EndOfPlaybackReportedThroughTheSoundServer)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_TakeFromThePressThroughTheSoundServer)
    ->ArgName("standby")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
