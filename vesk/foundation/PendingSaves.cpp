#include "vesk/foundation/PendingSaves.h"

#include "vesk/foundation/AbandonedScratch.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::utils::fs {

namespace {

// What an entry holds before the staging folder's path, so that no other file is taken for one.
constexpr std::string_view kEntryText = "A save of Morva under way; its staging folder:\n";
constexpr std::string_view kEntryStem = "save-";
// Far longer than any path.
constexpr off_t kLongestEntry = 64 << 10;

std::string stateHome() {
    // XDG: an unset, empty or relative XDG_STATE_HOME means ~/.local/state.
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/state";
}

// The staging folder an entry open at fd names; empty when the file is no entry.
std::string stagingFolderOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= off_t(kEntryText.size()) || info.st_size > kLongestEntry)
        return {};
    std::string text(size_t(info.st_size), '\0');
    if (::pread(fd, text.data(), text.size(), 0) != ssize_t(text.size()) || !text.starts_with(kEntryText))
        return {};
    return text.substr(kEntryText.size());
}

} // namespace

std::string pendingSavesFolder() {
    return stateHome() + "/morva/pending-saves";
}

PendingSave& PendingSave::operator=(PendingSave&& other) noexcept {
    if (this != &other) {
        clear();
        m_entry = std::move(other.m_entry);
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

PendingSave PendingSave::record(const std::string& stagingFolder) {
    const std::string folder = pendingSavesFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    PendingSave pending;
    foundation::File entry;
    // Written unnamed and linked in whole and locked: a clean-up never meets an entry half made, nor
    // one whose lock its save has yet to take. Written past the file layer's planned failures,
    // which stand for the disk under the user's files.
    const std::string text = std::string(kEntryText) + stagingFolder;
    entry.adopt(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!entry.isOpen() || ::flock(entry.descriptor(), LOCK_EX) != 0 ||
        ::write(entry.descriptor(), text.data(), text.size()) != ssize_t(text.size()) ||
        ::fdatasync(entry.descriptor()) != 0)
        return pending;
    const std::string linkPath = "/proc/self/fd/" + std::to_string(entry.descriptor());
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string path = folder + "/" + std::string(kEntryStem) + str::randomName(6);
        if (::linkat(AT_FDCWD, linkPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (!foundation::syncFolder(folder)) {
                const int why = errno;
                ::unlink(path.c_str());
                errno = why;
                return pending;
            }
            pending.m_entry = std::move(entry);
            pending.m_path = path;
            return pending;
        }
        if (errno != EEXIST) return pending;
    }
    return pending;
}

void PendingSave::clear() {
    if (!m_entry.isOpen()) return;
    // Gone before its lock is let go, so no clean-up takes a finished save for a killed one.
    if (::unlink(m_path.c_str()) != 0)
        VESK_WARN("could not remove the record of a save %s: %s", m_path.c_str(), std::strerror(errno));
    leaveForTheNextStart();
}

void PendingSave::leaveForTheNextStart() {
    m_entry.close();
    m_path.clear();
}

size_t removeLeftoversOfKilledSaves() {
    const std::string folder = pendingSavesFolder();
    foundation::File listing;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    listing.adopt(fd);
    std::vector<std::string> names;
    if (DIR* dir = ::fdopendir(::dup(fd))) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name).starts_with(kEntryStem)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    size_t removed = 0;
    for (const std::string& name : names) {
        foundation::File entry;
        const int opened = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (opened < 0) continue;
        entry.adopt(opened);
        struct stat info {};
        // A free lock: the save's process has ended. An entry its save removed meanwhile has no
        // name left and is skipped.
        if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
            ::flock(opened, LOCK_EX | LOCK_NB) != 0 || ::fstat(opened, &info) != 0 || info.st_nlink != 1)
            continue;
        const std::string staging = stagingFolderOf(opened);
        if (!staging.empty() && !removeLeftStagingFolder(staging)) {
            VESK_WARN("the staging folder %s of a killed save stays", staging.c_str());
        }
        if (::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

} // namespace vesk::utils::fs
