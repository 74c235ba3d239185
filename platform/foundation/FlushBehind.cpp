#include "platform/foundation/FlushBehind.h"

#include <cerrno>
#include <fcntl.h>

namespace foundation {

FlushBehind::FlushBehind(const std::string& path, int64_t step) : m_step(step) {
    if (m_file.open(path, File::Mode::Read, Links::Refuse)) m_helper = std::thread([this] { run(); });
}

FlushBehind::~FlushBehind() {
    finish();
}

void FlushBehind::wrote() {
    {
        std::lock_guard lock(m_mutex);
        m_asked = true;
    }
    m_wake.notify_one();
}

bool FlushBehind::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_helper.joinable()) m_helper.join();
    // One flush of the whole file reports a write-back error that a range's write-back met
    // unseen; what it has left to write is the last step's.
    if (m_error == 0 && m_writtenBack > 0 && m_file.isOpen() && !m_file.flushData()) m_error = errno;
    m_writtenBack = 0;
    m_file.close();
    if (m_error == 0) return true;
    errno = m_error;
    return false;
}

void FlushBehind::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_asked || m_stopping; });
        if (!m_asked) return;
        m_asked = false;
        lock.unlock();
        int error = 0;
        if (const int64_t size = m_file.size(); size - m_writtenBack >= m_step && size > m_writtenBack) {
            const int fd = m_file.descriptor();
            // The new bytes start on their way to the disk; the step before them, started a step
            // ago, is waited for and then let go from the page cache. A flush of the file per step
            // commits its growing size each time and leaves the whole file in the cache, dirty
            // pages the system throttles the writer for: an hour's export then took 4 to 9 s, with
            // up to 4.5 s of system time, instead of 2 to 3.5 s.
            if (::sync_file_range(fd, m_writtenBack, size - m_writtenBack, SYNC_FILE_RANGE_WRITE) != 0)
                error = errno;
            if (error == 0 && m_writtenBack > m_settled) {
                if (::sync_file_range(fd, m_settled, m_writtenBack - m_settled,
                                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                          SYNC_FILE_RANGE_WAIT_AFTER) != 0)
                    error = errno;
                else
                    (void)::posix_fadvise(fd, m_settled, m_writtenBack - m_settled, POSIX_FADV_DONTNEED);
                m_settled = m_writtenBack;
            }
            m_writtenBack = size;
        }
        lock.lock();
        if (error != 0 && m_error == 0) m_error = error;
    }
}

} // namespace foundation
