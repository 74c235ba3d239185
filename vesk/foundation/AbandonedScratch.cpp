#include "vesk/foundation/AbandonedScratch.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vesk::utils::fs {

namespace {

// What the mark holds, so that a file of the user's that happens to bear its name is no mark,
// followed by the device, inode and path of the folder it was made as, so that a copy or a move of
// the folder (a rescued take, even one moved within its disk under its own name) or the mark copied
// into another folder is never taken for ours.
constexpr std::string_view kMarkerText = "A scratch folder of Morva, removed once its process has ended.\n";

// The path of the folder open at fd, as the system resolves it: the same however it was reached.
std::string placeOf(int fd) {
    std::error_code ec;
    const auto place = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? std::string() : place.string();
}

std::string markFor(const struct stat& folder, int parent, std::string_view name) {
    return std::string(kMarkerText) + std::to_string(static_cast<unsigned long long>(folder.st_dev)) + " " +
           std::to_string(static_cast<unsigned long long>(folder.st_ino)) + " " + placeOf(parent) + "/" +
           std::string(name) + "\n";
}
// Deeper trees are not ours: a bundle is a few levels deep.
constexpr int kDeepestTree = 32;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

int openFolderAt(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes everything inside the folder open at fd but the entry named `kept`, depth first, through
// descriptors only: a link is removed as a link, and a name swapped for a link meanwhile is never
// followed.
bool emptyFolder(int fd, int depth, std::string_view kept = {}) {
    if (depth > kDeepestTree) return false;
    const int listing = ::dup(fd);
    if (listing < 0) return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            entry->d_name != kept)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    bool emptied = true;
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = emptied && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const Descriptor inner(openFolderAt(fd, name.c_str()));
            emptied = inner && emptyFolder(inner.get(), depth + 1) &&
                      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
        } else {
            // Only the name goes: a file that other hard links reach keeps its contents.
            emptied = ::unlinkat(fd, name.c_str(), 0) == 0 && emptied;
        }
    }
    return emptied;
}

// Whether the folder open at fd carries our mark: a regular file of this user, reached without a
// link, holding the mark made for this very folder under this name in the folder open at parent.
bool isMarked(int parent, int fd, std::string_view name) {
    struct stat folder {};
    if (::fstat(fd, &folder) != 0) return false;
    const std::string expected = markFor(folder, parent, name);
    const Descriptor marker(::openat(fd, std::string(kScratchMarkerName).c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!marker || ::fstat(marker.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
        info.st_size != static_cast<off_t>(expected.size()))
        return false;
    std::string text(expected.size(), '\0');
    return ::pread(marker.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           text == expected;
}

bool isScratchName(std::string_view name, std::string_view stem) {
    return name.size() == stem.size() + 6 && name.starts_with(stem) &&
           std::all_of(name.begin() + long(stem.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c); });
}

std::pair<std::string, std::string> splitLast(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Removes the folder `name` in the folder open at parent, whose own descriptor is fd. Its mark goes
// last: a removal cut short (the process killed meanwhile) leaves a folder that is still ours.
bool removeFolder(int parent, const std::string& name, int fd) {
    const std::string mark(kScratchMarkerName);
    return emptyFolder(fd, 0, mark) && (::unlinkat(fd, mark.c_str(), 0) == 0 || errno == ENOENT) &&
           ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

// Removes the folder `name` in the folder open at parent (named `base`) when it is this user's,
// reached without a link, carries the mark, and its lock can be taken (with `lockMode`, LOCK_NB
// to give up at once, else waiting for it): the process that made it has ended.
bool removeIfLetGo(int parent, const std::string& base, const std::string& name, int lockMode,
                   const MayRemoveScratchFolder& mayRemove) {
    // Opened without following a link, so every check below is of the folder itself.
    const Descriptor fd(openFolderAt(parent, name.c_str()));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid() ||
        !isMarked(parent, fd.get(), name) || ::flock(fd.get(), LOCK_EX | lockMode) != 0)
        return false;
    // The lock is ours now: the process that made the folder has ended. Its mark is looked at
    // again, as that process may have removed it (or the folder) before it ended.
    if (!isMarked(parent, fd.get(), name)) return false;
    if (mayRemove && !mayRemove(base + "/" + name)) return false;
    if (!removeFolder(parent, name, fd.get())) {
        VESK_WARN("could not remove the abandoned scratch folder %s/%s: %s", base.c_str(), name.c_str(),
                  std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_lock(std::move(other.m_lock)),
      m_pending(std::move(other.m_pending)) {}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
    if (this != &other) {
        m_path = std::exchange(other.m_path, {});
        m_lock = std::move(other.m_lock);
        m_pending = std::move(other.m_pending);
    }
    return *this;
}

ScratchFolder ScratchFolder::create(const std::string& base, std::string_view stem, Recorded recorded) {
    // A clean-up only locks a marked folder, and the mark is written under the lock, so a new
    // folder's lock is free; one that is not is given up for another all the same.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern = base + "/" + std::string(stem) + "XXXXXX";
        ScratchFolder folder;
        if (recorded == Recorded::AsPendingSave) {
            // Named before it is made, so that the record names it first.
            pattern = base + "/" + std::string(stem) + str::randomName(6);
            folder.m_pending = PendingSave::record(pattern);
            if (!folder.m_pending.isValid())
                VESK_WARN("no record of the save into %s could be kept: %s", base.c_str(),
                          std::strerror(errno));
            if (::mkdir(pattern.c_str(), 0700) != 0) {
                if (errno == EEXIST) continue;
                return {};
            }
        } else if (!::mkdtemp(pattern.data())) {
            return {};
        }
        if (!folder.m_lock.tryLock(pattern)) {
            ::rmdir(pattern.c_str());
            continue;
        }
        // Written past the file layer's planned failures, which stand for the disk under the user's
        // files: a mark cut short is no mark, and its folder is merely left behind.
        const std::string marker = pattern + "/" + std::string(kScratchMarkerName);
        struct stat made {};
        const Descriptor parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const bool known = parent && ::fstat(folder.m_lock.descriptor(), &made) == 0;
        const std::string text =
            known ? markFor(made, parent.get(), splitLast(pattern).second) : std::string();
        const Descriptor written(
            known ? ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1);
        if (!written ||
            ::write(written.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            const int saved = errno;
            ::unlink(marker.c_str());
            ::rmdir(pattern.c_str());
            errno = saved;
            return {};
        }
        folder.m_path = std::move(pattern);
        return folder;
    }
    errno = EAGAIN;
    return {};
}

bool ScratchFolder::remove() {
    if (m_path.empty()) return false;
    const auto [parentPath, name] = splitLast(m_path);
    const Descriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const Descriptor fd(parent ? openFolderAt(parent.get(), name.c_str()) : -1);
    const bool removed = fd && removeFolder(parent.get(), name, fd.get());
    // The record goes last: a removal cut short leaves it to the next start.
    if (removed) {
        m_pending.clear();
    } else {
        VESK_WARN("could not remove the scratch folder %s: %s", m_path.c_str(), std::strerror(errno));
        m_pending.leaveForTheNextStart();
    }
    m_lock.unlock();
    m_path.clear();
    return removed;
}

void ScratchFolder::removeIfEmpty() {
    if (m_path.empty()) return;
    bool onlyMark = true;
    if (DIR* dir = ::opendir(m_path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != ".." && name != kScratchMarkerName) onlyMark = false;
        }
        ::closedir(dir);
    }
    if (onlyMark)
        (void)remove();
    else
        m_lock.holdUntilExit();
    m_path.clear();
}

size_t removeAbandonedScratchFolders(const std::string& base, std::string_view stem,
                                     const MayRemoveScratchFolder& mayRemove) {
    const Descriptor parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return 0;
    std::vector<std::string> candidates;
    if (DIR* dir = ::opendir(base.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (isScratchName(entry->d_name, stem)) candidates.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    size_t removed = 0;
    for (const std::string& name : candidates)
        removed += removeIfLetGo(parent.get(), base, name, LOCK_NB, mayRemove) ? 1 : 0;
    return removed;
}

bool removeLeftStagingFolder(const std::string& path) {
    const auto [parentPath, name] = splitLast(path);
    // The record could have been written by anyone who may write the state folder: only a staging
    // folder's name, reached without a link, is looked at.
    if (!isScratchName(name, kCopyStagingStem)) return false;
    const Descriptor parent(openFolderWithoutLinks(parentPath));
    if (!parent) return errno == ENOENT;
    const Descriptor fd(openFolderAt(parent.get(), name.c_str()));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || info.st_uid != ::getuid()) return !fd && errno == ENOENT;
    if (isMarked(parent.get(), fd.get(), name) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        isMarked(parent.get(), fd.get(), name))
        return removeFolder(parent.get(), name, fd.get());
    // Only an empty folder goes: removing it loses nothing.
    return ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool removeScratchFolderOnceLetGo(const std::string& path, std::string_view stem,
                                  const MayRemoveScratchFolder& mayRemove) {
    const auto [base, name] = splitLast(path);
    const Descriptor parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parent && isScratchName(name, stem) && removeIfLetGo(parent.get(), base, name, 0, mayRemove);
}

int openFolderWithoutLinks(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t start = 1; folder >= 0 && start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        // ".." could lead out of a folder reached here into one never named.
        if (name == "..") errno = EINVAL;
        const int next = name == ".." ? -1 : openFolderAt(folder, name.c_str());
        const int saved = errno;
        ::close(folder);
        errno = saved;
        folder = next;
    }
    return folder;
}

size_t removeAbandonedTemporaryDirectories(const MayRemoveScratchFolder& mayRemove) {
    const char* tmpdir = std::getenv("TMPDIR");
    return removeAbandonedTemporaryDirectories({Path(tmpdir && *tmpdir ? tmpdir : "/tmp")}, mayRemove);
}

size_t removeAbandonedTemporaryDirectories(const std::vector<Path>& bases,
                                           const MayRemoveScratchFolder& mayRemove) {
    size_t removed = 0;
    for (const Path& base : bases)
        removed += removeAbandonedScratchFolders(base.string(), kPrivateDirectoryStem, mayRemove);
    return removed;
}

} // namespace vesk::utils::fs
