// Watches the sound server on a connection and thread of its own: tells when the server becomes
// reachable (at the start, after a restart, or once a busy one answers) and when its devices come
// or go or its defaults change. A server whose socket is not there is waited for: its socket's
// coming wakes the watch, which asks nothing meanwhile. One that is there but does not answer,
// or that may come where no file shows it, is looked for again after a pause that grows from a
// second to a few. Private to the sound-server backend.
#pragma once

#include "platform/audio/AudioHardware.h"
#include "platform/audio/ServerSockets.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct pa_context;
struct pa_io_event;
struct pa_mainloop_api;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

namespace audio {

class PulseServerWatch final : public ServerWatch {
public:
    explicit PulseServerWatch(std::function<void()> changed);
    ~PulseServerWatch() override;

    // Whether the watch runs; false when the library or its thread could not be had.
    bool isWatching() const { return m_loop != nullptr; }
    // Whether it waits, asking nothing, for the server's socket to come.
    bool waitsForTheSocket() const { return m_waitsForTheSocket.load(); }

private:
    static void onContextState(pa_context* context, void* self);
    static void onEvent(pa_context* context, int type, uint32_t index, void* self);
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* self);

    // On the loop's thread, or before it starts: a fresh connection in place of any old one.
    void connect();
    void retryLater();
    // After a failed connection: a try later, or the wait for the socket.
    void failed(int error);
    // Something came on the way to the socket.
    void arrived();
    void dropContext();

    std::function<void()> m_changed;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_time_event* m_retry = nullptr;
    // Until the next try; on the loop's thread only.
    uint64_t m_retryPause;
    // Null where no file shows the server's coming, or the kernel gave no watch.
    std::unique_ptr<SocketArrival> m_arrival;
    pa_io_event* m_arrivalEvent = nullptr;
    // Refusals in a row while a socket was there; on the loop's thread only.
    int m_refusedAtASocket = 0;
    std::atomic<bool> m_waitsForTheSocket{false};
};

} // namespace audio
