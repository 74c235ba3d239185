#include "platform/audio/PulseServerWatch.h"

#include "platform/audio/PulseLibrary.h"

#include <algorithm>
#include <cstdlib>

namespace audio {

namespace {

// Each try makes a whole client (its configuration read, its memory pool mapped): a server long
// absent is looked for ever more rarely, up to the longest pause, and a lost one quickly again.
constexpr pa_usec_t kFirstRetryPause = 1'000'000;
constexpr pa_usec_t kLongestRetryPause = 8'000'000;
// A socket that refuses belongs to a server binding it as we ask, or to one that ended without
// removing it; the next server makes its socket anew, which is heard.
constexpr int kRefusalsAtASocket = 3;

} // namespace

PulseServerWatch::PulseServerWatch(std::function<void()> changed)
    : m_changed(std::move(changed)), m_retryPause(kFirstRetryPause) {
    if (!pulseLibrary()) return;
    m_loop = pulse().pa_threaded_mainloop_new();
    if (!m_loop) return;
    if (const auto sockets = serverSockets(std::getenv)) {
        auto arrival = std::make_unique<SocketArrival>(*sockets);
        pa_mainloop_api* api = pulse().pa_threaded_mainloop_get_api(m_loop);
        if (arrival->watching())
            m_arrivalEvent = api->io_new(
                api, arrival->descriptor(), PA_IO_EVENT_INPUT,
                [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* self) {
                    static_cast<PulseServerWatch*>(self)->arrived();
                },
                this);
        if (m_arrivalEvent) m_arrival = std::move(arrival);
    }
    connect();
    if (pulse().pa_threaded_mainloop_start(m_loop) < 0) {
        dropContext();
        pulse().pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

PulseServerWatch::~PulseServerWatch() {
    if (!m_loop) return;
    pulse().pa_threaded_mainloop_stop(m_loop);
    // The loop's thread has ended: nothing runs beside this any more.
    dropContext();
    pa_mainloop_api* api = pulse().pa_threaded_mainloop_get_api(m_loop);
    if (m_retry) api->time_free(m_retry);
    if (m_arrivalEvent) api->io_free(m_arrivalEvent);
    pulse().pa_threaded_mainloop_free(m_loop);
}

void PulseServerWatch::connect() {
    dropContext();
    m_context = pulse().pa_context_new(pulse().pa_threaded_mainloop_get_api(m_loop), "Morva device watch");
    if (!m_context) return retryLater();
    pulse().pa_context_set_state_callback(m_context, onContextState, this);
    pulse().pa_context_set_subscribe_callback(
        m_context,
        [](pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self) {
            onEvent(context, int(type), index, self);
        },
        this);
    m_waitsForTheSocket = false;
    // A refused connection may fail at once, before the loop runs: its state has then been handled.
    if (pulse().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
        pulse().pa_context_get_state(m_context) != PA_CONTEXT_FAILED)
        retryLater();
}

void PulseServerWatch::dropContext() {
    if (!m_context) return;
    pulse().pa_context_set_state_callback(m_context, nullptr, nullptr);
    pulse().pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pulse().pa_context_disconnect(m_context);
    pulse().pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseServerWatch::retryLater() {
    pa_mainloop_api* api = pulse().pa_threaded_mainloop_get_api(m_loop);
    timeval when{};
    pulse().pa_gettimeofday(&when);
    pulse().pa_timeval_add(&when, m_retryPause);
    m_retryPause = std::min(2 * m_retryPause, kLongestRetryPause);
    if (m_retry)
        api->time_restart(m_retry, &when);
    else
        m_retry = api->time_new(api, &when, onRetry, this);
}

void PulseServerWatch::failed(int error) {
    if (m_arrival && error == PA_ERR_CONNECTIONREFUSED) {
        if (!m_arrival->anyPresent())
            m_refusedAtASocket = 0;
        else if (++m_refusedAtASocket <= kRefusalsAtASocket)
            return retryLater();
        m_retryPause = kFirstRetryPause;
        m_waitsForTheSocket = true;
        return;
    }
    retryLater();
}

void PulseServerWatch::arrived() {
    if (!m_arrival->takeEvents()) return;
    // A connection under way decides for itself.
    if (!m_waitsForTheSocket && !m_retry) return;
    if (m_retry) {
        pulse().pa_threaded_mainloop_get_api(m_loop)->time_free(m_retry);
        m_retry = nullptr;
    }
    m_refusedAtASocket = 0;
    connect();
}

void PulseServerWatch::onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
    auto& watch = *static_cast<PulseServerWatch*>(self);
    api->time_free(event);
    watch.m_retry = nullptr;
    watch.connect();
}

void PulseServerWatch::onContextState(pa_context* context, void* self) {
    auto& watch = *static_cast<PulseServerWatch*>(self);
    const pa_context_state_t state = pulse().pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        watch.m_retryPause = kFirstRetryPause;
        watch.m_refusedAtASocket = 0;
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                 PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* operation = pulse().pa_context_subscribe(context, mask, nullptr, nullptr))
            pulse().pa_operation_unref(operation);
        watch.m_changed();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The context is dropped by the next try, never inside its own callback.
        watch.failed(pulse().pa_context_errno(context));
    }
}

void PulseServerWatch::onEvent(pa_context*, int type, uint32_t, void* self) {
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A device's volume or state changes often and changes no choice.
    const bool devicesChanged =
        (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) &&
        kind != PA_SUBSCRIPTION_EVENT_CHANGE;
    if (devicesChanged || facility == PA_SUBSCRIPTION_EVENT_SERVER)
        static_cast<PulseServerWatch*>(self)->m_changed();
}

} // namespace audio
