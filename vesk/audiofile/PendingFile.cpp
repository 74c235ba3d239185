#include "vesk/audiofile/PendingFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

std::string temporaryNameBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    const auto slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return directory + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() % 1000000) + ".part";
}

} // namespace

int PendingFile::create(const Path& target) {
    discard();
    struct stat existing {};
    const bool targetExists = ::stat(target.c_str(), &existing) == 0;
    if (targetExists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryNameBeside(target.string());
        // 0666 lets the umask decide, as for any newly created file.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (targetExists) (void)::fchmod(fd, existing.st_mode & 07777);
        m_target = target.string();
        m_temporary = std::move(candidate);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool PendingFile::syncAndCommit(bool complete) {
    if (m_temporary.empty()) return false;
    if (complete) {
        // The data must be on the disk before the name points at it, or a crash could leave a
        // truncated file where the old one was.
        const int fd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
        complete = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
        }
    }
    if (complete && ::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
        m_temporary.clear();
        return true;
    }
    const int error = errno;
    discard();
    errno = error;
    return false;
}

void PendingFile::discard() {
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace vesk
