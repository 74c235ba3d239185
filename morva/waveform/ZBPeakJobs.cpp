/*
 * A ticket is a shared pointer to nothing whose deleter lowers the running count; reaching zero
 * wakes the waiters.
 */
#include "morva/waveform/ZBPeakJobs.h"

ZBPeakJobs::Ticket ZBPeakJobs::begin() {
    {
        std::lock_guard lock(m_lock);
        ++m_running;
    }
    return Ticket(nullptr, [jobs = shared_from_this()](void*) {
        std::lock_guard lock(jobs->m_lock);
        if (--jobs->m_running == 0) jobs->m_ended.notify_all();
    });
}

void ZBPeakJobs::waitForAll() {
    std::unique_lock lock(m_lock);
    m_ended.wait(lock, [&] { return m_running == 0; });
}
