#include "vesk/foundation/PendingSaves.h"

#include "vesk/foundation/AbandonedScratch.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/StorageRefusal.h"
#include "vesk/foundation/Utils.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::utils::fs {

namespace {

// What an entry holds before the path it records, so that no other file is taken for one.
constexpr std::string_view kEntryText = "A save of Morva under way; its staging folder:\n";
constexpr std::string_view kExportText = "An export of Morva under way; the file it replaces:\n";
// Followed by the place set aside, a NUL, and the document's own place.
constexpr std::string_view kSetAsideText = "A document set aside by a save of Morva, and its place:\n";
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

// What an entry open at fd holds; empty when the file is no entry.
std::string entryText(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > kLongestEntry) return {};
    std::string text(size_t(info.st_size), '\0');
    if (::pread(fd, text.data(), text.size(), 0) != ssize_t(text.size())) return {};
    return text;
}

// The path after the entry's heading, when the entry begins with it.
std::optional<std::string> recorded(const std::string& text, std::string_view heading) {
    if (text.size() <= heading.size() || !text.starts_with(heading)) return std::nullopt;
    return text.substr(heading.size());
}

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// Removes beside the file at path the temporary files of exports whose writers have ended, as the
// next export there would; the folder is reached without a link, and named to the clean-up through
// its descriptor. False when the folder is there but cannot be reached so.
bool removeLeftExportFiles(const std::string& path) {
    const int folder = openFolderWithoutLinks(folderOf(path));
    if (folder < 0) return errno == ENOENT;
    (void)foundation::removeAbandonedReplacements("/proc/self/fd/" + std::to_string(folder),
                                                  kExportTemporaryKind);
    ::close(folder);
    return true;
}

// Tells once that no record can be kept, with why (an errno value): saves go on without.
void tellRecordsCannotBeKept(const std::string& folder, int reason) {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    VESK_WARN("no record of saves can be kept in %s: %s", folder.c_str(), std::strerror(reason));
    os::messageBox_async("Morva cannot keep its records of saves under way.",
                         "The folder " + str::excerpt(folder, 160) +
                             " cannot be written: " + whyAFolderRefused(reason) +
                             ". Saves go on, but should Morva be stopped during one, what it leaves "
                             "beside your document stays there.");
}

// Says what a save cut short left of the user's, in an alert.
void tell(const std::string& words) {
    if (!words.empty()) os::messageBox_async("Morva was stopped while it saved a document.", words);
}

} // namespace

std::string setAsideName(const std::string& destinationName, int n) {
    const std::filesystem::path name(destinationName);
    // Appended piece by piece: GCC 12 at -O3 takes " " + std::to_string(n) for an overlapping copy.
    std::string aside = name.stem().string();
    aside += " (previous version";
    if (n > 1) {
        aside += ' ';
        aside += std::to_string(n);
    }
    aside += ')';
    aside += name.extension().string();
    return aside;
}

namespace {

// Whether the record names a document a save set aside: absolute places without "." or "..", side
// by side, the one named as a save names what it sets aside from the other.
bool isSetAsidePair(const std::filesystem::path& aside, const std::filesystem::path& destination) {
    const auto plain = [](const std::filesystem::path& place) {
        return place.is_absolute() && place == place.lexically_normal() && place.has_filename() &&
               place.filename() != "." && place.filename() != "..";
    };
    if (!plain(aside) || !plain(destination) || aside.parent_path() != destination.parent_path())
        return false;
    for (int n = 1; n <= kMostSetAsideNames; ++n)
        if (aside.filename() == setAsideName(destination.filename().string(), n)) return true;
    return false;
}

} // namespace

std::string putBackSetAside(const std::string& aside, const std::string& destination) {
    if (!isSetAsidePair(aside, destination)) {
        VESK_WARN("not put back: %s is not what a save sets aside from %s", aside.c_str(),
                  destination.c_str());
        return {};
    }
    // The folder is reached without links and named through its descriptor, so a link swapped in
    // on the way cannot lead the rename elsewhere.
    const int folder = openFolderWithoutLinks(folderOf(destination));
    if (folder < 0) return {};
    foundation::File held;
    held.adopt(folder);
    const std::string asideName = std::filesystem::path(aside).filename().string();
    struct stat info {};
    // A save sets aside a document's folder or a link, nothing else.
    if (::fstatat(folder, asideName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) || info.st_uid != ::getuid())
        return {};
    const std::string reached = "/proc/self/fd/" + std::to_string(folder) + "/";
    const std::string name = str::quotedName(Path(destination));
    const std::string place = str::excerpt(folderOf(destination), 160);
    if (foundation::renameFile(reached + asideName,
                               reached + std::filesystem::path(destination).filename().string(),
                               foundation::Existing::Keep))
        return "The previous version of " + name + " was put back in " + place + ".";
    if (errno == EEXIST)
        return "The document saved as " + name + " in " + place + " was kept, and its previous version is " +
               str::quotedName(Path(aside)) + " beside it.";
    return "The previous version of " + name + " could not be put back (" + std::strerror(errno) +
           "): it is " + str::quotedName(Path(aside)) + " in " + place + ".";
}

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
    return recordText(std::string(kEntryText) + stagingFolder);
}

PendingSave PendingSave::recordExport(const std::string& replaced) {
    // Its folder is named as it is reached without links, which the clean-up follows none of.
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(replaced, ec);
    const auto folder = std::filesystem::weakly_canonical(file.parent_path(), ec);
    return recordText(std::string(kExportText) + (ec ? file : folder / file.filename()).string());
}

PendingSave PendingSave::recordSetAside(const std::string& aside, const std::string& destination) {
    return recordText(std::string(kSetAsideText) + aside + '\0' + destination);
}

PendingSave PendingSave::recordText(const std::string& text) {
    const std::string folder = pendingSavesFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    PendingSave pending;
    foundation::File entry;
    // Written unnamed and linked in whole and locked: a clean-up never meets an entry half made, nor
    // one whose lock its save has yet to take. Written past the file layer's planned failures,
    // which stand for the disk under the user's files.
    entry.adopt(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!entry.isOpen() || ::flock(entry.descriptor(), LOCK_EX) != 0 ||
        ::write(entry.descriptor(), text.data(), text.size()) != ssize_t(text.size()) ||
        ::fdatasync(entry.descriptor()) != 0) {
        const int why = errno;
        tellRecordsCannotBeKept(folder, why);
        errno = why;
        return pending;
    }
    const std::string linkPath = "/proc/self/fd/" + std::to_string(entry.descriptor());
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string path = folder + "/" + std::string(kEntryStem) + str::randomName(6);
        if (::linkat(AT_FDCWD, linkPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (!foundation::syncFolder(folder)) {
                const int why = errno;
                ::unlink(path.c_str());
                tellRecordsCannotBeKept(folder, why);
                errno = why;
                return pending;
            }
            pending.m_entry = std::move(entry);
            pending.m_path = path;
            return pending;
        }
        if (errno != EEXIST) break;
    }
    const int why = errno;
    tellRecordsCannotBeKept(folder, why);
    errno = why;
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
        const std::string text = entryText(opened);
        if (const auto staging = recorded(text, kEntryText); staging && !removeLeftStagingFolder(*staging))
            VESK_WARN("the staging folder %s of a killed save stays", staging->c_str());
        if (const auto file = recorded(text, kExportText); file && !removeLeftExportFiles(*file))
            VESK_WARN("the temporary files of a killed export beside %s stay", file->c_str());
        if (const auto places = recorded(text, kSetAsideText)) {
            const auto nul = places->find('\0');
            if (nul != std::string::npos)
                tell(putBackSetAside(places->substr(0, nul), places->substr(nul + 1)));
        }
        if (::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

} // namespace vesk::utils::fs
