#include "platform/foundation/File.h"
#include "platform/foundation/FileCallCount.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace foundation {

namespace testing {
namespace {

struct PlannedFailure {
    int calls = 0; // calls of this operation since the failure was planned
    int nth = 0;   // 0: nothing planned
    bool shortWrite = true;
};

std::mutex g_failureMutex;
// One of each per FileOperation.
std::array<PlannedFailure, 7> g_failures;
std::array<std::shared_ptr<const std::function<void(const std::string&)>>, 7> g_hooks;

} // namespace

void failNth(FileOperation operation, int nth, bool shortWrite) {
    std::lock_guard lock(g_failureMutex);
    g_failures[static_cast<size_t>(operation)] = PlannedFailure{0, nth, shortWrite};
}

void setCallHook(FileOperation operation, std::function<void(const std::string& path)> hook) {
    std::lock_guard lock(g_failureMutex);
    g_hooks[static_cast<size_t>(operation)] =
        hook ? std::make_shared<const std::function<void(const std::string&)>>(std::move(hook)) : nullptr;
}

void clearFailures() {
    std::lock_guard lock(g_failureMutex);
    g_failures = {};
    g_hooks = {};
}

int plannedCalls(FileOperation operation) {
    std::lock_guard lock(g_failureMutex);
    return g_failures[static_cast<size_t>(operation)].calls;
}

} // namespace testing

namespace {

enum class Injected { None, Fail, ShortWrite };

// Counts one call of the operation and says whether the test hook wants it to fail.
Injected injectedFailure(testing::FileOperation operation, const std::string& path = {}) {
    std::shared_ptr<const std::function<void(const std::string&)>> hook;
    {
        std::lock_guard lock(testing::g_failureMutex);
        hook = testing::g_hooks[static_cast<size_t>(operation)];
    }
    if (hook) (*hook)(path);
    std::lock_guard lock(testing::g_failureMutex);
    auto& planned = testing::g_failures[static_cast<size_t>(operation)];
    if (planned.nth <= 0) return Injected::None;
    if (++planned.calls != planned.nth) return Injected::None;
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
        const ssize_t n = offset >= 0
                              ? ::pwrite(fd, cursor + done, chunk, offset + static_cast<int64_t>(done))
                              : ::write(fd, cursor + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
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
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

File::~File() {
    close();
}

File::File(File&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool File::open(const std::string& path, Mode mode, Links links) {
    close();
    // Non-blocking so that a FIFO put where a file belongs cannot hold the open; the flag is taken
    // off again once the descriptor is known to be a regular file.
    int flags = O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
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
    case Mode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    return true;
}

bool File::openAnonymous(const std::string& directory) {
    close();
    m_fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0) return true;
    // Some file systems have no unnamed files: make a private name and remove it at once.
    std::string name = directory + "/.anonymousXXXXXX";
    if (!openUnique(name)) return false;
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

void File::adopt(int descriptor) {
    close();
    m_fd = descriptor;
}

int File::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

ssize_t File::write(const void* bytes, size_t count) {
    return writeAll(m_fd, -1, bytes, count);
}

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
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (n == 0) break;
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

bool File::flushData() {
    if (injectedFailure(testing::FileOperation::FlushData) != Injected::None) {
        errno = ENOSPC;
        return false;
    }
    return ::fdatasync(m_fd) == 0;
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
    if (::fstat(m_fd, &info) != 0) return -1;
    return info.st_size;
}

bool File::hasOtherLinks() const {
    struct stat info {};
    // Unknown counts as shared: the answer only ever holds back a cut.
    return ::fstat(m_fd, &info) != 0 || info.st_nlink > 1;
}

bool File::isSameFileAs(const File& other) const {
    struct stat mine {
    }, theirs{};
    return ::fstat(m_fd, &mine) == 0 && ::fstat(other.m_fd, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

EntryKind entryKind(std::string path) {
    // A trailing separator would make lstat follow a link to a folder.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return EntryKind::Missing;
    if (S_ISREG(info.st_mode)) return EntryKind::File;
    if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
    if (S_ISLNK(info.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

const char* describe(EntryKind kind) {
    switch (kind) {
    case EntryKind::Missing:
        return "missing";
    case EntryKind::File:
        return "a file";
    case EntryKind::Directory:
        return "a folder";
    case EntryKind::Link:
        return "a symbolic link";
    case EntryKind::Other:
        break;
    }
    return "a special file (device, FIFO or socket)";
}

std::string unexpectedEntry(const std::string& path, EntryKind expected) {
    const EntryKind kind = entryKind(path);
    if (kind == EntryKind::Missing || kind == expected) return {};
    return path + " is " + describe(kind) + " where " + describe(expected) + " belongs";
}

bool replacementTarget(const std::string& path, Links links, std::string& target, std::string* error) {
    const auto fail = [&](int code, const std::string& why) {
        if (error) *error = why;
        errno = code;
        return false;
    };
    std::string current = path;
    // The kernel's own limit on links followed in one lookup.
    constexpr int kMaxLinks = 40;
    for (int hops = 0;; ++hops) {
        const EntryKind kind = entryKind(current);
        if (kind == EntryKind::Directory) return fail(EISDIR, current + " is a folder");
        if (kind == EntryKind::Other) return fail(EINVAL, current + " is " + describe(kind));
        if (kind != EntryKind::Link) break;
        if (links == Links::Refuse) return fail(ELOOP, current + " is a symbolic link");
        if (hops == kMaxLinks) return fail(ELOOP, path + " leads through too many symbolic links");
        std::string destination(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), destination.data(), destination.size());
        if (length < 0) return fail(errno, "cannot read the link " + current + ": " + std::strerror(errno));
        destination.resize(static_cast<size_t>(length));
        // A relative destination is relative to the folder holding the link.
        if (destination.empty() || destination[0] != '/') {
            const auto slash = current.find_last_of('/');
            if (slash != std::string::npos) destination = current.substr(0, slash + 1) + destination;
        }
        current = std::move(destination);
    }
    // The temporary file is made in the target's folder, so that folder must take a new file.
    const std::string folder = directoryOf(current);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return fail(errno, "cannot write in the folder " + folder + ": " + std::strerror(errno));
    target = std::move(current);
    return true;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        unlock();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool FolderLock::tryLock(const std::string& folder) {
    unlock();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    m_fd = fd;
    return true;
}

void FolderLock::unlock() {
    if (m_fd >= 0) {
        ::close(m_fd); // closing the only descriptor releases the lock
        m_fd = -1;
    }
}

bool renameFile(const std::string& from, const std::string& to, Existing existing) {
    if (injectedFailure(testing::FileOperation::Rename, to) != Injected::None) {
        errno = ENOSPC;
        return false;
    }
    if (existing == Existing::Keep) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            // A file system without the flag: a new hard link fails just as well on a taken name.
            // A folder has no hard links: it takes a name that was free a moment ago.
            if (errno != EINVAL && errno != ENOSYS) return false;
            struct stat info {};
            if (::lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                if (::lstat(to.c_str(), &info) == 0) {
                    errno = EEXIST;
                    return false;
                }
                if (::rename(from.c_str(), to.c_str()) != 0) return false;
            } else {
                if (::link(from.c_str(), to.c_str()) != 0) return false;
                ::unlink(from.c_str());
            }
        }
    } else if (::rename(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    // A failure here changes nothing that readers see.
    (void)syncFolder(directoryOf(to));
    return true;
}

bool setModeWhereKept(const std::string& path, mode_t mode) {
    if (injectedFailure(testing::FileOperation::SetMode, path) != Injected::None)
        errno = ENOSYS;
    else if (::chmod(path.c_str(), mode) == 0)
        return true;
    return errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP;
}

bool exchangeNames(const std::string& first, const std::string& second) {
    if (injectedFailure(testing::FileOperation::Exchange, second) != Injected::None) {
        errno = EINVAL;
        return false;
    }
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
}

// ".<name>.<kind><pid>-<counter>-<random>", as Replacement::begin names them.
bool isReplacementTemporaryName(const std::string& name, std::string_view kind) {
    // Built piece by piece: a literal before a temporary string makes GCC 12 warn, at -O3, of
    // an overlapping copy that cannot happen.
    std::string marker(1, '.');
    marker += kind;
    const auto tmp = name.rfind(marker);
    if (name.size() < 2 || name[0] != '.' || tmp == std::string::npos || tmp < 2) return false;
    int groups = 0;
    bool digitsInGroup = false;
    for (std::size_t i = tmp + marker.size(); i < name.size(); ++i) {
        if (name[i] >= '0' && name[i] <= '9') {
            digitsInGroup = true;
        } else if (name[i] == '-' && digitsInGroup && groups < 2) {
            ++groups;
            digitsInGroup = false;
        } else {
            return false;
        }
    }
    return groups == 2 && digitsInGroup;
}

size_t removeAbandonedReplacements(const std::string& folder, std::string_view kind) {
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return 0;
    std::vector<std::string> names;
    if (DIR* listing = ::fdopendir(::dup(directory))) {
        while (const dirent* entry = ::readdir(listing))
            if (isReplacementTemporaryName(entry->d_name, kind)) names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    size_t removed = 0;
    for (const std::string& name : names) {
        File leftover;
        const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        leftover.adopt(fd);
        struct stat opened {
        }, named{};
        // A writer that runs holds the lock; the name is looked at again under it, so only the file
        // that was judged goes.
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::getuid() ||
            opened.st_nlink != 1 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != opened.st_dev || named.st_ino != opened.st_ino || named.st_nlink != 1)
            continue;
        if (::unlinkat(directory, name.c_str(), 0) == 0) ++removed;
    }
    ::close(directory);
    return removed;
}

bool Replacement::begin(const std::string& path, Links links, std::string* error, std::string_view kind) {
    discard();
    std::string target;
    if (!replacementTarget(path, links, target, error)) return false;
    const auto slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Beside the target, so that the rename never crosses file systems. The target's name is cut
    // (at a character's start) so that the temporary one stays within the file system's limit.
    std::size_t kept = std::min<std::size_t>(name.size(), 160);
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept;
    const std::string stem = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                             "." + name.substr(0, kept) + "." + std::string(kind);
    // Created with 0666 so that a new file gets the usual mode under the umask, as any new file.
    std::string temporary;
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = stem + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                    std::to_string(random() % 1000000);
        fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
        // A clean-up that judged the new file abandoned before it was locked holds it or removed it:
        // another name is taken.
        struct stat info {};
        if (fd >= 0 &&
            (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        if (error) *error = "cannot create a file beside " + target + ": " + std::strerror(errno);
        return false;
    }
    m_file = File();
    m_file.adopt(fd);
    // A replaced file keeps its permissions.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    m_target = std::move(target);
    m_temporary = std::move(temporary);
    return true;
}

bool Replacement::commit(Existing existing) {
    if (m_temporary.empty()) {
        errno = EBADF;
        return false;
    }
    bool ok;
    if (m_file.isOpen()) {
        // Also when the writer wrote through a handle of its own: the data must be on the disk
        // before the name points at it, or a crash could leave a truncated file where the old one was.
        ok = m_file.flush();
    } else {
        File reopened;
        ok = reopened.open(m_temporary, File::Mode::Read, Links::Refuse) && reopened.flush();
    }
    if (ok && renameFile(m_temporary, m_target, existing)) {
        m_file.close();
        m_temporary.clear();
        return true;
    }
    const int saved = errno != 0 ? errno : EIO;
    discard();
    errno = saved;
    return false;
}

void Replacement::discard() {
    // Removed while still locked, so no clean-up takes it for another's leftover meanwhile.
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_file.close();
}

bool writeFileAtomically(const std::string& path, const void* bytes, size_t count, Links links) {
    Replacement replacement;
    if (!replacement.begin(path, links)) return false;
    const ssize_t written = replacement.file().write(bytes, count);
    if (written < 0 || static_cast<size_t>(written) != count) {
        const int saved = errno != 0 ? errno : EIO;
        replacement.discard();
        errno = saved;
        return false;
    }
    return replacement.commit();
}

} // namespace foundation
