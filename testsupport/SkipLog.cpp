/*
 * Holds the message of a skip until the test ends, then appends it to the log with the test's
 * name.
 */
#include "testsupport/SkipLog.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

void SkipLog::OnTestPartResult(const ::testing::TestPartResult& result) {
    if (result.skipped()) m_reason = result.message();
}

void SkipLog::OnTestEnd(const ::testing::TestInfo& info) {
    std::string reason;
    // The swap empties m_reason before the early return, so no reason carries over to the next
    // test.
    reason.swap(m_reason);
    if (!info.result() || !info.result()->Skipped()) return;
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    const std::string line = std::string(info.test_suite_name()) + "." + info.name() + "\t" + reason + "\n";
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace testsupport
