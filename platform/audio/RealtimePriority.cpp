#include "platform/audio/RealtimePriority.h"

#include <pthread.h>
#include <sched.h>

namespace audio {

namespace {

// Low in the real-time range, the level desktop sound servers hand their clients: above every
// ordinary thread, below the server's own.
constexpr int kRealtimePriority = 10;

} // namespace

bool askRealtimePriorityForThisThread() {
    sched_param parameters{};
    parameters.sched_priority = kRealtimePriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

} // namespace audio
