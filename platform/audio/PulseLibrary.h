// The sound server's client library (libpulse), opened when the devices are first asked about
// rather than linked: with what it needs (among them the sound-file library and its codecs) it
// would be a good part of the program's start. Every libpulse function is called through this
// table.
#pragma once

#include "platform/foundation/SharedLibrary.h"

#include <pulse/pulseaudio.h>

#include <chrono>

#define MORVA_PULSE_FUNCTIONS(X)                                                                             \
    X(pa_channel_map_init_extend)                                                                            \
    X(pa_context_connect)                                                                                    \
    X(pa_context_disconnect)                                                                                 \
    X(pa_context_errno)                                                                                      \
    X(pa_context_get_server_info)                                                                            \
    X(pa_context_get_sink_info_list)                                                                         \
    X(pa_context_get_source_info_list)                                                                       \
    X(pa_context_get_state)                                                                                  \
    X(pa_context_new)                                                                                        \
    X(pa_context_set_state_callback)                                                                         \
    X(pa_context_set_subscribe_callback)                                                                     \
    X(pa_context_subscribe)                                                                                  \
    X(pa_context_unref)                                                                                      \
    X(pa_frame_size)                                                                                         \
    X(pa_gettimeofday)                                                                                       \
    X(pa_mainloop_dispatch)                                                                                  \
    X(pa_mainloop_free)                                                                                      \
    X(pa_mainloop_get_api)                                                                                   \
    X(pa_mainloop_new)                                                                                       \
    X(pa_mainloop_poll)                                                                                      \
    X(pa_mainloop_prepare)                                                                                   \
    X(pa_operation_cancel)                                                                                   \
    X(pa_operation_get_state)                                                                                \
    X(pa_operation_unref)                                                                                    \
    X(pa_proplist_gets)                                                                                      \
    X(pa_sample_spec_valid)                                                                                  \
    X(pa_stream_begin_write)                                                                                 \
    X(pa_stream_cancel_write)                                                                                \
    X(pa_stream_cork)                                                                                        \
    X(pa_stream_connect_playback)                                                                            \
    X(pa_stream_connect_record)                                                                              \
    X(pa_stream_disconnect)                                                                                  \
    X(pa_stream_drop)                                                                                        \
    X(pa_stream_get_latency)                                                                                 \
    X(pa_stream_get_state)                                                                                   \
    X(pa_stream_new)                                                                                         \
    X(pa_stream_peek)                                                                                        \
    X(pa_stream_set_read_callback)                                                                           \
    X(pa_stream_set_state_callback)                                                                          \
    X(pa_stream_set_underflow_callback)                                                                      \
    X(pa_stream_set_write_callback)                                                                          \
    X(pa_stream_unref)                                                                                       \
    X(pa_stream_write)                                                                                       \
    X(pa_threaded_mainloop_free)                                                                             \
    X(pa_threaded_mainloop_get_api)                                                                          \
    X(pa_threaded_mainloop_lock)                                                                             \
    X(pa_threaded_mainloop_new)                                                                              \
    X(pa_threaded_mainloop_signal)                                                                           \
    X(pa_threaded_mainloop_start)                                                                            \
    X(pa_threaded_mainloop_stop)                                                                             \
    X(pa_threaded_mainloop_unlock)                                                                           \
    X(pa_threaded_mainloop_wait)                                                                             \
    X(pa_timeval_add)

namespace audio {

struct PulseLibrary {
    MORVA_PULSE_FUNCTIONS(MORVA_LIBRARY_FUNCTION)
};

// Opened once for the process, from any thread; null when the library or one of its functions is
// missing (the server then counts as unreachable). Waits while the opening is held back.
const PulseLibrary* pulseLibrary();

// Start-up: opening the library from another thread while the main thread builds the first window
// would make the main thread wait for the dynamic loader (to start a thread, say) and for the
// system's page-table updates. Between these calls pulseLibrary() waits instead on every other
// thread, for at most `limit`, so that nothing waits long for a release that does not come; the
// thread that held the opening opens at once.
void holdLibraryOpening(std::chrono::milliseconds limit);
void releaseLibraryOpening();

// The table, once pulseLibrary() has answered with it.
inline const PulseLibrary& pulse() {
    return *pulseLibrary();
}

} // namespace audio
