/*
 * Lowers the process's file size limit and restores the saved one on destruction if the change had
 * worked.
 */
#include "testsupport/FileSizeLimit.h"

#include <csignal>

namespace testsupport {

FileSizeLimit::FileSizeLimit(size_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0) return;
    rlimit limit = m_saved;
    // Only the soft limit drops, so no privilege is needed to raise it again.
    limit.rlim_cur = bytes;
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (m_active) ::setrlimit(RLIMIT_FSIZE, &m_saved);
}

} // namespace testsupport
