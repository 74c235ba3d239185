// While one lives, files of this process may not grow past a size, as on a nearly full disk: writes
// beyond it fail (EFBIG) instead of raising SIGXFSZ. The old limit comes back when it goes.
#pragma once

#include <cstddef>
#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    bool m_active = false;
};

} // namespace testsupport
