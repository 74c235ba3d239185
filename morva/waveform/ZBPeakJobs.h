// The peak jobs of one waveform: counted while they run, told to stop when the window closes, and
// waited for off the main thread before the document's bundle is removed (a job still holds the
// document's sample files open and may touch its peaks folder).
//
// Always held by a shared pointer: the controller and every job hold it. Any thread; waitForAll()
// never on the main thread, as a job may wait for the main queue before it sees the cancel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class ZBPeakJobs : public std::enable_shared_from_this<ZBPeakJobs> {
public:
    // Held by a running job: the job has ended when its ticket is gone.
    using Ticket = std::shared_ptr<void>;

    Ticket begin();
    void cancel() { m_cancelled.store(true); }
    const std::atomic<bool>& cancelled() const { return m_cancelled; }
    bool isCancelled() const { return m_cancelled.load(); }
    // Returns once every ticket handed out is gone.
    void waitForAll();

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock;
    std::condition_variable m_ended;
    int m_running = 0;
};
