// A stream on one sound-server device, on a connection and real-time thread of its own that
// exist only between start() (or prepare()) and stop(). Private to the sound-server backend.
#pragma once

#include "platform/audio/AudioHardware.h"

#include <atomic>
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_defer_event;
struct pa_mainloop_api;

namespace audio {

class PulseStream final : public Stream {
public:
    // Exactly one of render (an output) and capture (an input) is set.
    PulseStream(std::string deviceName, StreamFormat format, RenderCallback render, CaptureCallback capture,
                std::chrono::milliseconds timeLimit);
    ~PulseStream() override;

    StreamFormat format() const override { return m_format; }
    void setLossCallback(LossCallback lost) override { m_lost = std::move(lost); }
    Status prepare() override;
    Status start() override;
    Status stop() override;
    bool isRunning() const override { return m_started.load(); }
    double outputLatency() const override { return m_latency.load(std::memory_order_relaxed); }
    int64_t inputFrameAt(std::chrono::steady_clock::time_point when) const override;

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onTimeLimit(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onWritable(pa_stream* stream, size_t bytes, void* self);
    static void onReadable(pa_stream* stream, size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onLoopStarted(pa_mainloop_api* api, pa_defer_event* event, void* self);

    // Waits, with the loop locked, until the context or stream settles or the time limit passes.
    Status settle(bool (*settled)(PulseStream&), bool (*ready)(PulseStream&));
    Status connect(bool withStream, bool corked);
    Status askForPreparedStream();
    Status uncork();
    void startInputTiming();
    Status connectContext(std::chrono::steady_clock::time_point deadline);
    // With the loop locked: asks for the stream; settleStream() waits for the server's answer.
    Status askForStream(bool corked);
    Status settleStream();
    void render(size_t bytes);
    void capture();
    void measureLatency();
    // An input's timing: `frame` reaches the device now.
    void anchorInput(double frame);
    void reportLoss(Status status);
    void tearDown();

    const std::string m_deviceName;
    const StreamFormat m_format;
    RenderCallback m_render;
    CaptureCallback m_capture;
    const std::chrono::milliseconds m_timeLimit;

    // One period, channel by channel, with the pointer table the callbacks take.
    std::vector<float> m_period;
    std::vector<float*> m_channels;

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::atomic<bool> m_started{false}; // the owner's; read from any thread
    bool m_timedOut = false;            // written and read with the loop locked
    bool m_lossArmed = false;           // the same; set once start() or prepare() has succeeded

    // The loop's thread only.
    LossCallback m_lost;
    bool m_lossReported = false;

    std::atomic<double> m_latency{0.0};
    // An input's last timing: frame m_anchorFrame reached the device at m_anchorNanos (steady
    // clock). Written by the loop's thread as a sequence lock, m_anchorSeq odd while it writes.
    std::atomic<uint32_t> m_anchorSeq{0};
    std::atomic<int64_t> m_anchorFrame{0};
    std::atomic<int64_t> m_anchorNanos{0};
    int64_t m_delivered = 0; // an input's frames handed over; the loop's thread, or before it runs
    // Counted on the loop's thread, logged when the stream stops: an output that ran dry, an
    // input whose server dropped what was not read in time.
    std::atomic<uint64_t> m_underruns{0};
    std::atomic<uint64_t> m_holes{0};
    // The loop's thread, and whether it runs at real-time priority; set as the loop starts.
    std::atomic<pid_t> m_loopThread{0};
    std::atomic<bool> m_realtime{false};
};

} // namespace audio
