#include "platform/audio/RealtimePriority.h"

#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace audio {

namespace {

// Low in the real-time range, within what the real-time broker grants a desktop client: above
// every ordinary thread. It may be above the sound server's own threads (PulseAudio asks for
// round-robin 5); a render period is short and blocks again long before the server needs to run.
constexpr int kRealtimePriority = 10;
// The broker grants real-time scheduling only to a process that limits its real-time threads'
// CPU time between blocking calls; this is its usual ceiling. A render period blocks far sooner.
constexpr rlim_t kRealtimeCPUMicroseconds = 200000;
constexpr std::chrono::milliseconds kBrokerTimeLimit(500);

bool limitRealtimeCPUTime() {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= kRealtimeCPUMicroseconds) return true;
    limit.rlim_cur = limit.rlim_max = kRealtimeCPUMicroseconds;
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

} // namespace

bool askRealtimeKit(pid_t thread, int priority, std::chrono::milliseconds timeLimit) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    bool granted = false;
    if (DBusMessage* call =
            dbus_message_new_method_call("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                         "org.freedesktop.RealtimeKit1", "MakeThreadRealtime")) {
        const dbus_uint64_t threadID = static_cast<dbus_uint64_t>(thread);
        const dbus_uint32_t level = static_cast<dbus_uint32_t>(priority);
        if (dbus_message_append_args(call, DBUS_TYPE_UINT64, &threadID, DBUS_TYPE_UINT32, &level,
                                     DBUS_TYPE_INVALID)) {
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(
                bus, call, static_cast<int>(timeLimit.count()), &error);
            granted = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
            if (reply) dbus_message_unref(reply);
        }
        dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return granted;
}

bool askRealtimePriorityForThisThread() {
    sched_param parameters{};
    parameters.sched_priority = kRealtimePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0) return true;
    return limitRealtimeCPUTime() && askRealtimeKit(gettid(), kRealtimePriority, kBrokerTimeLimit);
}

} // namespace audio
