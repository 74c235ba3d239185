#include "platform/audio/PulseServerWatch.h"

#include "platform/audio/PulseLibrary.h"

#include <algorithm>

namespace audio {

namespace {

// Each try makes a whole client (its configuration read, its memory pool mapped): a server long
// absent is looked for ever more rarely, up to the longest pause, and a lost one quickly again.
constexpr pa_usec_t kFirstRetryPause = 1'000'000;
constexpr pa_usec_t kLongestRetryPause = 8'000'000;

} // namespace

PulseServerWatch::PulseServerWatch(std::function<void()> changed)
    : m_changed(std::move(changed)), m_retryPause(kFirstRetryPause) {
    if (!pulseLibrary()) return;
    m_loop = pulse().pa_threaded_mainloop_new();
    if (!m_loop) return;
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
    if (m_retry) pulse().pa_threaded_mainloop_get_api(m_loop)->time_free(m_retry);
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
    // A refused connection may fail at once, before the loop runs.
    if (pulse().pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) retryLater();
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
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                 PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* operation = pulse().pa_context_subscribe(context, mask, nullptr, nullptr))
            pulse().pa_operation_unref(operation);
        watch.m_changed();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The context is dropped by the retry, never inside its own callback.
        watch.retryLater();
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
