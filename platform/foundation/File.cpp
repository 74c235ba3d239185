#include "platform/foundation/File.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace testing {
namespace {

struct PlannedFailure {
    int calls = 0;     // calls of this operation since the failure was planned
    int nth = 0;       // 0: nothing planned
    bool shortWrite = true;
};

std::mutex g_failureMutex;
std::array<PlannedFailure, 4> g_failures;

} // namespace

void failNth(FileOperation operation, int nth, bool shortWrite) {
    std::lock_guard lock(g_failureMutex);
    g_failures[static_cast<size_t>(operation)] = PlannedFailure{0, nth, shortWrite};
}

void clearFailures() {
    std::lock_guard lock(g_failureMutex);
    g_failures = {};
}

} // namespace testing

namespace {

enum class Injected { None, Fail, ShortWrite };

// Counts one call of the operation and says whether the test hook wants it to fail.
Injected injectedFailure(testing::FileOperation operation) {
    std::lock_guard lock(testing::g_failureMutex);
    auto& planned = testing::g_failures[static_cast<size_t>(operation)];
    if (planned.nth <= 0)
        return Injected::None;
    if (++planned.calls != planned.nth)
        return Injected::None;
    planned.nth = 0;
    return planned.shortWrite && operation == testing::FileOperation::Write ? Injected::ShortWrite
                                                                            : Injected::Fail;
}

// Writes count bytes, retrying interrupted and partial writes. pwrite when offset >= 0.
ssize_t writeAll(int fd, int64_t offset, const void* bytes, size_t count) {
    switch (injectedFailure(testing::FileOperation::Write)) {
    case Injected::None:
        break;
    case Injected::ShortWrite:
        if (count / 2 > 0) {
            // Half the bytes really land, as when the disk fills up mid-write.
            const ssize_t half = writeAll(fd, offset, bytes, count / 2);
            errno = ENOSPC;
            return half;
        }
        [[fallthrough]];
    case Injected::Fail:
        errno = ENOSPC;
        return -1;
    }
    const auto* cursor = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count) {
        const size_t chunk = std::min<size_t>(count - done, SSIZE_MAX);
        const ssize_t n = offset >= 0 ? ::pwrite(fd, cursor + done, chunk, offset + static_cast<int64_t>(done))
                                      : ::write(fd, cursor + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (n == 0) {
            errno = ENOSPC;
            return static_cast<ssize_t>(done);
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a finished rename survive a crash; failure here changes nothing that readers see.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

File::~File() { close(); }

File::File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool File::open(const std::string& path, Mode mode) {
    close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::ReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    case Mode::Append:
        flags |= O_RDWR | O_CREAT | O_APPEND;
        break;
    }
    do {
        m_fd = ::open(path.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0;
}

bool File::openAnonymous(const std::string& directory) {
    close();
    m_fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        return true;
    // Some file systems have no unnamed files: make a private name and remove it at once.
    std::string name = directory + "/.anonymousXXXXXX";
    if (!openUnique(name))
        return false;
    ::unlink(name.c_str());
    return true;
}

bool File::openUnique(std::string& pathTemplate) {
    close();
    m_fd = ::mkostemp(pathTemplate.data(), O_CLOEXEC);
    return m_fd >= 0;
}

void File::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

ssize_t File::write(const void* bytes, size_t count) { return writeAll(m_fd, -1, bytes, count); }

ssize_t File::writeAt(int64_t offset, const void* bytes, size_t count) {
    if (offset < 0) {
        errno = EINVAL;
        return -1;
    }
    return writeAll(m_fd, offset, bytes, count);
}

ssize_t File::readAt(int64_t offset, void* bytes, size_t count) const {
    auto* cursor = static_cast<char*>(bytes);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, cursor + done, std::min<size_t>(count - done, SSIZE_MAX),
                                  offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool File::flush() {
    if (injectedFailure(testing::FileOperation::Flush) != Injected::None) {
        errno = ENOSPC;
        return false;
    }
    return ::fsync(m_fd) == 0;
}

bool File::truncate(int64_t length) {
    if (injectedFailure(testing::FileOperation::Truncate) != Injected::None) {
        errno = ENOSPC;
        return false;
    }
    int result;
    do {
        result = ::ftruncate(m_fd, length);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

int64_t File::size() const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return -1;
    return info.st_size;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (injectedFailure(testing::FileOperation::Rename) != Injected::None) {
        errno = ENOSPC;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    syncDirectory(directoryOf(to));
    return true;
}

bool writeFileAtomically(const std::string& path, const void* bytes, size_t count) {
    // The temporary file lies beside the target so that the rename never crosses file systems.
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                            name + ".tmpXXXXXX";
    File file;
    if (!file.openUnique(temporary))
        return false;

    // A replaced file keeps its permissions; a new one gets the usual ones.
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    ::fchmod(file.descriptor(), mode);

    const ssize_t written = file.write(bytes, count);
    bool ok = written >= 0 && static_cast<size_t>(written) == count;
    if (ok && !file.flush())
        ok = false;
    file.close();
    if (ok && !renameFile(temporary, path))
        ok = false;
    if (!ok) {
        const int saved = errno != 0 ? errno : EIO;
        ::unlink(temporary.c_str());
        errno = saved;
    }
    return ok;
}

} // namespace foundation
