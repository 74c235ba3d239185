#include "platform/foundation/FlushBehind.h"

#include <cerrno>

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
        if (const int64_t size = m_file.size(); size - m_flushedSize >= m_step) {
            m_flushedSize = size;
            if (!m_file.flushData()) error = errno;
        }
        lock.lock();
        if (error != 0 && m_error == 0) m_error = error;
    }
}

} // namespace foundation
