// Asks the scheduler to run the calling thread as a real-time (SCHED_FIFO) thread where the
// system grants it; where it does not, the thread keeps its priority and nothing is reported.
#pragma once

namespace audio {

// Once per thread, from the thread itself; true when granted.
bool askRealtimePriorityForThisThread();

} // namespace audio
