// Asks for the calling thread to run as a real-time (SCHED_FIFO) thread where the system grants
// it: from the scheduler directly, else from the desktop's real-time broker (rtkit, over the
// system bus). Where neither grants it, the thread keeps its priority and nothing is reported.
#pragma once

#include <chrono>
#include <sys/types.h>

namespace audio {

// Once per thread, from the thread itself; true when granted. May wait for the broker's answer,
// so never from a callback on the audio path.
bool askRealtimePriorityForThisThread();

// The broker's part alone: asks it to make `thread` (a kernel thread id of this process) a
// real-time thread at `priority`, waiting at most `timeLimit` for its answer; true when granted.
bool askRealtimeKit(pid_t thread, int priority, std::chrono::milliseconds timeLimit);

} // namespace audio
