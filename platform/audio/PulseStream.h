// A stream on one sound-server device, on a connection and real-time thread of its own that
// exist only between start() and stop(). Private to the sound-server backend.
#pragma once

#include "platform/audio/AudioHardware.h"

#include <chrono>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_mainloop_api;

namespace audio {

class PulseStream final : public Stream {
public:
    // Exactly one of render (an output) and capture (an input) is set.
    PulseStream(std::string deviceName, StreamFormat format, RenderCallback render, CaptureCallback capture,
                std::chrono::milliseconds timeLimit);
    ~PulseStream() override;

    StreamFormat format() const override { return m_format; }
    Status start() override;
    Status stop() override;
    bool isRunning() const override { return m_loop != nullptr; }

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onTimeLimit(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    static void onWritable(pa_stream* stream, size_t bytes, void* self);
    static void onReadable(pa_stream* stream, size_t bytes, void* self);

    // Waits, with the loop locked, until the context or stream settles or the time limit passes.
    Status settle(bool (*settled)(PulseStream&), bool (*ready)(PulseStream&));
    Status connectStream();
    void render(size_t bytes);
    void capture();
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
    bool m_timedOut = false; // written and read with the loop locked
};

} // namespace audio
