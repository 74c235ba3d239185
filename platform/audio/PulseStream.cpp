#include "platform/audio/PulseStream.h"

#include "platform/audio/PulseLibrary.h"
#include "platform/audio/RealtimePriority.h"
#include "platform/audio/RefusedConnections.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace audio {

namespace {

// Periods an output keeps queued at the server, ahead of what the device itself buffers (about
// 245 ms at 48 kHz). That queue is what carries the device while our thread, or the server's own
// main thread, which passes the server's requests and our writes along, is held up: on a busy
// machine the server's main thread can wait well over 100 ms to run. Playback for editing needs no
// short latency; the callback still runs a period at a time.
constexpr uint32_t kBufferedPeriods = 23;

// How long, in all, a thread of this process has waited to run since it began (the scheduler's
// own count), in milliseconds; negative where the system does not keep it.
double millisecondsWaitingToRun(pid_t thread) {
    std::ifstream stats("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    unsigned long long running = 0, waiting = 0;
    if (!(stats >> running >> waiting)) return -1;
    return double(waiting) / 1e6;
}

} // namespace

PulseStream::PulseStream(std::string deviceName, StreamFormat format, RenderCallback render,
                         CaptureCallback capture, std::chrono::milliseconds timeLimit)
    : m_deviceName(std::move(deviceName)), m_format(format), m_render(std::move(render)),
      m_capture(std::move(capture)), m_timeLimit(timeLimit),
      m_period(size_t(format.channelCount) * kMaxPeriodFrames), m_channels(format.channelCount) {
    for (uint32_t c = 0; c < format.channelCount; ++c)
        m_channels[c] = m_period.data() + size_t(c) * kMaxPeriodFrames;
}

PulseStream::~PulseStream() {
    tearDown();
}

void PulseStream::onContextState(pa_context* context, void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    if (stream.m_lossArmed && !PA_CONTEXT_IS_GOOD(pulse().pa_context_get_state(context)))
        stream.reportLoss(kNoServer);
    pulse().pa_threaded_mainloop_signal(stream.m_loop, 0);
}

void PulseStream::onStreamState(pa_stream* server, void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    if (stream.m_lossArmed && !PA_STREAM_IS_GOOD(pulse().pa_stream_get_state(server)))
        stream.reportLoss(kStreamFailed);
    pulse().pa_threaded_mainloop_signal(stream.m_loop, 0);
}

void PulseStream::onUnderflow(pa_stream*, void* self) {
    static_cast<PulseStream*>(self)->m_underruns.fetch_add(1, std::memory_order_relaxed);
}

// On the loop's thread, once: the owner hears of it and stops the stream in its own time.
void PulseStream::reportLoss(Status status) {
    if (m_lossReported) return;
    m_lossReported = true;
    m_latency.store(0.0, std::memory_order_relaxed);
    if (m_lost) m_lost(status);
}

// On the loop's thread as its loop starts, before any audio: the answer may take a moment.
void PulseStream::onLoopStarted(pa_mainloop_api* api, pa_defer_event* event, void* self) {
    api->defer_free(event);
    auto& stream = *static_cast<PulseStream*>(self);
    stream.m_loopThread.store(gettid(), std::memory_order_relaxed);
    stream.m_realtime.store(askRealtimePriorityForThisThread(), std::memory_order_relaxed);
}

void PulseStream::onTimeLimit(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    stream.m_timedOut = true;
    pulse().pa_threaded_mainloop_signal(stream.m_loop, 0);
}

void PulseStream::onWritable(pa_stream*, size_t bytes, void* self) {
    static_cast<PulseStream*>(self)->render(bytes);
}

void PulseStream::onReadable(pa_stream*, size_t, void* self) {
    static_cast<PulseStream*>(self)->capture();
}

// An input is prepared as its stream, corked: the server holds it ready but hands it nothing and
// keeps the device idle, and start() only uncorks it. An output is prepared as a connection alone.
Status PulseStream::prepare() {
    if (m_loop) return m_started.load() ? kAlreadyRunning : kNoErr;
    return connect(m_capture != nullptr, true);
}

Status PulseStream::start() {
    if (m_started.load()) return kAlreadyRunning;
    const Status status = !m_loop ? connect(true, false) : m_stream ? uncork() : askForPreparedStream();
    if (status != kNoErr) return status;
    m_started.store(true);
    return kNoErr;
}

// The loop and a context ready on the server, and with `withStream` the stream ready on it (held
// corked with `corked`), all within the time limit; nothing is left when it fails. Prepared
// without the stream, a lost context is reported from here on; with the stream, once it is ready.
Status PulseStream::connect(bool withStream, bool corked) {
    if (m_format.channelCount == 0 || m_format.channelCount > kMaxStreamChannels) return kBadFormat;
    if (!pulseLibrary()) return kNoServer;
    m_loop = pulse().pa_threaded_mainloop_new();
    if (!m_loop) return kOutOfMemory;
    if (pulse().pa_threaded_mainloop_start(m_loop) < 0) {
        tearDown();
        return kNoServer;
    }
    pulse().pa_threaded_mainloop_lock(m_loop);
    pa_mainloop_api* api = pulse().pa_threaded_mainloop_get_api(m_loop);
    api->defer_new(api, onLoopStarted, this);
    m_timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + m_timeLimit;
    timeval when{};
    pulse().pa_gettimeofday(&when);
    pulse().pa_timeval_add(&when, std::chrono::duration_cast<std::chrono::microseconds>(m_timeLimit).count());
    pa_time_event* limit = api->time_new(api, &when, onTimeLimit, this);
    Status status = connectContext(deadline);
    if (status == kNoErr && withStream) status = askForStream(corked);
    if (status == kNoErr && withStream) status = settleStream();
    if (limit) api->time_free(limit);
    m_lossReported = false;
    m_lossArmed = status == kNoErr;
    if (m_capture) startInputTiming();
    pulse().pa_threaded_mainloop_unlock(m_loop);
    if (status == kStreamFailed && !m_timedOut && pulse().pa_context_get_state(m_context) != PA_CONTEXT_READY)
        status = kNoServer;
    if (status != kNoErr) tearDown();
    return status;
}

// The stream on a prepared connection. Whoever prepared it may be a thread that must not wait for
// the server: the stream is asked for, not waited for, and a refusal comes as its loss.
Status PulseStream::askForPreparedStream() {
    pulse().pa_threaded_mainloop_lock(m_loop);
    const bool reachable = pulse().pa_context_get_state(m_context) == PA_CONTEXT_READY;
    const Status status = reachable ? askForStream(false) : kNoServer;
    if (m_capture) startInputTiming();
    pulse().pa_threaded_mainloop_unlock(m_loop);
    if (status != kNoErr) tearDown();
    return status;
}

// The prepared input's stream delivers from now on. Like a stream asked for on a prepared
// connection, the uncork is sent, not waited for.
Status PulseStream::uncork() {
    pulse().pa_threaded_mainloop_lock(m_loop);
    const bool ready = pulse().pa_stream_get_state(m_stream) == PA_STREAM_READY;
    pa_operation* uncorking = ready ? pulse().pa_stream_cork(m_stream, 0, nullptr, nullptr) : nullptr;
    if (uncorking) pulse().pa_operation_unref(uncorking);
    startInputTiming();
    pulse().pa_threaded_mainloop_unlock(m_loop);
    if (uncorking) return kNoErr;
    tearDown();
    return ready ? kStreamFailed : kNoServer;
}

// With the loop locked: until the server's first timing update, the input's first frame is taken
// to arrive now.
void PulseStream::startInputTiming() {
    m_delivered = 0;
    anchorInput(0.0);
}

// With the loop locked: a context ready on the server, trying a refused connection again.
Status PulseStream::connectContext(std::chrono::steady_clock::time_point deadline) {
    for (int attempt = 1;; ++attempt) {
        m_context = pulse().pa_context_new(pulse().pa_threaded_mainloop_get_api(m_loop), "Morva");
        if (!m_context) return kOutOfMemory;
        pulse().pa_context_set_state_callback(m_context, onContextState, this);
        // A refused connection may fail at once, before the loop runs.
        const Status status =
            pulse().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
                ? kNoServer
                : settle(
                      [](PulseStream& s) {
                          return !PA_CONTEXT_IS_GOOD(pulse().pa_context_get_state(s.m_context)) ||
                                 pulse().pa_context_get_state(s.m_context) == PA_CONTEXT_READY;
                      },
                      [](PulseStream& s) {
                          return pulse().pa_context_get_state(s.m_context) == PA_CONTEXT_READY;
                      });
        if (status == kNoErr || m_timedOut || !pauseBeforeAnotherConnection(m_context, attempt, deadline))
            return status;
        pulse().pa_context_set_state_callback(m_context, nullptr, nullptr);
        pulse().pa_context_disconnect(m_context);
        pulse().pa_context_unref(m_context);
        m_context = nullptr;
    }
}

Status PulseStream::settle(bool (*settled)(PulseStream&), bool (*ready)(PulseStream&)) {
    while (!settled(*this) && !m_timedOut)
        pulse().pa_threaded_mainloop_wait(m_loop);
    if (ready(*this)) return kNoErr;
    return m_timedOut ? kTimedOut : kStreamFailed;
}

Status PulseStream::askForStream(bool corked) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(m_format.sampleRate),
                        static_cast<uint8_t>(m_format.channelCount)};
    pa_channel_map map;
    if (!pulse().pa_sample_spec_valid(&spec) ||
        !pulse().pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT))
        return kBadFormat;
    m_stream = pulse().pa_stream_new(m_context, m_render ? "Morva playback" : "Morva recording", &spec, &map);
    if (!m_stream) return kStreamFailed;
    pulse().pa_stream_set_state_callback(m_stream, onStreamState, this);

    const uint32_t periodBytes = kMaxPeriodFrames * static_cast<uint32_t>(pulse().pa_frame_size(&spec));
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    // A stream stays on the device asked for; the server remixes an input's channels to those asked.
    // Timing updates let the latency be read in the write callback without asking the server.
    const auto flags = PA_STREAM_DONT_MOVE | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE;
    int connected;
    if (m_render) {
        // The queue is the target length itself. Asked as the whole latency instead (adjusting it
        // to the device), the server would keep only half in the queue, and less when another
        // stream has the device run with a short buffer: a monitor recorded in short fragments.
        attributes.tlength = kBufferedPeriods * periodBytes;
        attributes.minreq = periodBytes;
        attributes.fragsize = static_cast<uint32_t>(-1);
        pulse().pa_stream_set_write_callback(m_stream, onWritable, this);
        pulse().pa_stream_set_underflow_callback(m_stream, onUnderflow, this);
        // Until the first timing update, the queue is the honest guess.
        m_latency.store(double(kBufferedPeriods * kMaxPeriodFrames) / m_format.sampleRate,
                        std::memory_order_relaxed);
        connected =
            pulse().pa_stream_connect_playback(m_stream, m_deviceName.c_str(), &attributes,
                                               static_cast<pa_stream_flags_t>(flags), nullptr, nullptr);
    } else {
        // An input's fragments set how far behind the device its sound arrives.
        attributes.tlength = attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = periodBytes;
        pulse().pa_stream_set_read_callback(m_stream, onReadable, this);
        connected = pulse().pa_stream_connect_record(
            m_stream, m_deviceName.c_str(), &attributes,
            static_cast<pa_stream_flags_t>(flags | PA_STREAM_ADJUST_LATENCY |
                                           (corked ? PA_STREAM_START_CORKED : 0)));
    }
    return connected < 0 ? kStreamFailed : kNoErr;
}

Status PulseStream::settleStream() {
    return settle(
        [](PulseStream& s) {
            return !PA_STREAM_IS_GOOD(pulse().pa_stream_get_state(s.m_stream)) ||
                   pulse().pa_stream_get_state(s.m_stream) == PA_STREAM_READY;
        },
        [](PulseStream& s) { return pulse().pa_stream_get_state(s.m_stream) == PA_STREAM_READY; });
}

// On the loop's thread: the server wants `bytes` more; render them a period at a time.
void PulseStream::render(size_t bytes) {
    const size_t frameBytes = sizeof(float) * m_format.channelCount;
    while (bytes >= frameBytes) {
        void* data = nullptr;
        size_t granted = bytes;
        if (pulse().pa_stream_begin_write(m_stream, &data, &granted) < 0 || !data) return;
        const size_t frames = std::min(granted, bytes) / frameBytes;
        if (frames == 0) {
            pulse().pa_stream_cancel_write(m_stream);
            return;
        }
        auto* out = static_cast<float*>(data);
        for (size_t done = 0; done < frames;) {
            const auto period = static_cast<uint32_t>(std::min<size_t>(frames - done, kMaxPeriodFrames));
            m_render(m_channels.data(), period);
            for (uint32_t i = 0; i < period; ++i)
                for (uint32_t c = 0; c < m_format.channelCount; ++c)
                    out[(done + i) * m_format.channelCount + c] = m_channels[c][i];
            done += period;
        }
        pulse().pa_stream_write(m_stream, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * frameBytes;
    }
    measureLatency();
}

// From the last timing update and what was written since; no question goes to the server.
void PulseStream::measureLatency() {
    pa_usec_t latency = 0;
    int negative = 0;
    if (pulse().pa_stream_get_latency(m_stream, &latency, &negative) == 0)
        m_latency.store(negative ? 0.0 : double(latency) / 1e6, std::memory_order_relaxed);
}

namespace {

int64_t steadyNanoseconds(std::chrono::steady_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

} // namespace

void PulseStream::anchorInput(double frame) {
    const uint32_t sequence = m_anchorSeq.load(std::memory_order_relaxed);
    m_anchorSeq.store(sequence + 1, std::memory_order_relaxed);
    // Released: a reader that sees either new value also sees the odd count.
    m_anchorFrame.store(std::llround(frame), std::memory_order_release);
    m_anchorNanos.store(steadyNanoseconds(std::chrono::steady_clock::now()), std::memory_order_release);
    m_anchorSeq.store(sequence + 2, std::memory_order_release);
}

int64_t PulseStream::inputFrameAt(std::chrono::steady_clock::time_point when) const {
    if (!m_capture) return 0;
    int64_t frame = 0, nanos = 0;
    for (;;) {
        const uint32_t before = m_anchorSeq.load(std::memory_order_acquire);
        if (before & 1u) continue;
        // Acquired: both values are read before the count is read again.
        frame = m_anchorFrame.load(std::memory_order_acquire);
        nanos = m_anchorNanos.load(std::memory_order_acquire);
        if (m_anchorSeq.load(std::memory_order_relaxed) == before) break;
    }
    const double seconds = double(steadyNanoseconds(when) - nanos) / 1e9;
    return frame + std::llround(seconds * m_format.sampleRate);
}

// On the loop's thread: hand every captured fragment over a period at a time.
void PulseStream::capture() {
    const size_t frameBytes = sizeof(float) * m_format.channelCount;
    const void* data = nullptr;
    size_t bytes = 0;
    // An input's latency is how long ago the next frame to be read reached the device (from the
    // last timing update and the time since, asking the server nothing).
    pa_usec_t latency = 0;
    int negative = 0;
    if (pulse().pa_stream_get_latency(m_stream, &latency, &negative) == 0)
        anchorInput(double(m_delivered) +
                    (negative ? -1.0 : 1.0) * double(latency) / 1e6 * m_format.sampleRate);
    while (pulse().pa_stream_peek(m_stream, &data, &bytes) == 0 && bytes > 0) {
        // No data with a length is a hole in the capture (the server dropped what we did not
        // read in time): it arrives as silence.
        const auto* in = static_cast<const float*>(data);
        if (!in) m_holes.fetch_add(1, std::memory_order_relaxed);
        const size_t frames = bytes / frameBytes;
        for (size_t done = 0; done < frames;) {
            const auto period = static_cast<uint32_t>(std::min<size_t>(frames - done, kMaxPeriodFrames));
            for (uint32_t c = 0; c < m_format.channelCount; ++c)
                for (uint32_t i = 0; i < period; ++i)
                    m_channels[c][i] = in ? in[(done + i) * m_format.channelCount + c] : 0.0f;
            m_capture(m_channels.data(), period);
            done += period;
        }
        m_delivered += int64_t(frames);
        pulse().pa_stream_drop(m_stream);
    }
}

Status PulseStream::stop() {
    if (!m_loop) return kNotRunning;
    tearDown();
    return kNoErr;
}

void PulseStream::tearDown() {
    m_started.store(false);
    if (!m_loop) return;
    pulse().pa_threaded_mainloop_lock(m_loop);
    m_lossArmed = false;
    if (m_stream) {
        // Once disconnected under the loop's lock, the stream's callbacks are not called again.
        pulse().pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pulse().pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pulse().pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        pulse().pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pulse().pa_stream_disconnect(m_stream);
        pulse().pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pulse().pa_context_set_state_callback(m_context, nullptr, nullptr);
        pulse().pa_context_disconnect(m_context);
        pulse().pa_context_unref(m_context);
        m_context = nullptr;
    }
    pulse().pa_threaded_mainloop_unlock(m_loop);
    const uint64_t underruns = m_underruns.exchange(0), holes = m_holes.exchange(0);
    // With the machine's load over the last minute, which tells a busy machine from a slow stream,
    // and how long the stream's own thread waited to run: far less than the queue at the server
    // clears our side of a dropout.
    double load[1] = {-1};
    const pid_t thread = m_loopThread.exchange(0);
    const double waited = (underruns || holes) && thread ? millisecondsWaitingToRun(thread) : -1;
    pulse().pa_threaded_mainloop_stop(m_loop);
    pulse().pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
    m_latency.store(0.0, std::memory_order_relaxed);
    if ((underruns || holes) && getloadavg(load, 1) != 1) load[0] = -1;
    const char* realtime = m_realtime.load(std::memory_order_relaxed) ? "real-time" : "ordinary";
    if (underruns)
        std::fprintf(stderr,
                     "audio: playback on %s ran dry %" PRIu64
                     " times (load %.2f; its %s thread waited %.1f ms in all to run)\n",
                     m_deviceName.c_str(), underruns, load[0], realtime, waited);
    if (holes)
        std::fprintf(stderr,
                     "audio: recording on %s lost %" PRIu64
                     " stretches (load %.2f; its %s thread waited %.1f ms in all to run)\n",
                     m_deviceName.c_str(), holes, load[0], realtime, waited);
}

} // namespace audio
