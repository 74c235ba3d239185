#include "vesk/foundation/Utils.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Utf8.h"
#include "vesk/foundation/AbandonedScratch.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/LongFileWork.h"
#include "vesk/foundation/StorageRefusal.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sfs = std::filesystem;

namespace vesk::utils {

namespace str {

namespace {

// The next character of text from i on, i moved past it; U+FFFD for a byte that starts no valid
// sequence (that byte alone is taken).
char32_t nextCharacter(std::string_view text, size_t& i) {
    if (const auto decoded = foundation::decodeUtf8(text, i)) return *decoded;
    ++i;
    return 0xFFFD;
}

char32_t shownCharacter(char32_t c, LineBreaks lineBreaks) {
    if (c == '\n' && lineBreaks == LineBreaks::Kept) return c;
    if (c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f') return ' ';
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    // Marks that reorder what follows could make one name look like another.
    const bool direction = c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                           (c >= 0x2066 && c <= 0x2069) || c == 0x061C;
    return control || direction ? 0xFFFD : c;
}

// Up to `count` characters from the start of text.
std::vector<char32_t> leadingCharacters(std::string_view text, size_t count) {
    std::vector<char32_t> characters;
    for (size_t i = 0; i < text.size() && characters.size() < count;)
        characters.push_back(nextCharacter(text, i));
    return characters;
}

// Up to `count` characters from the end of text, found by stepping back over continuation bytes;
// at most 4 bytes a character are looked at, so a huge value costs no more than a short one.
std::vector<char32_t> trailingCharacters(std::string_view text, size_t count) {
    std::vector<char32_t> characters;
    size_t end = text.size();
    while (end > 0 && characters.size() < count) {
        size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        size_t at = start;
        const char32_t c = nextCharacter(text.substr(0, end), at);
        if (at != end) { // no whole character ends here: the last byte stands alone
            characters.push_back(0xFFFD);
            end -= 1;
        } else {
            characters.push_back(c);
            end = start;
        }
    }
    return {characters.rbegin(), characters.rend()};
}

} // namespace

bool isValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();)
        if (!foundation::decodeUtf8(text, i)) return false;
    return true;
}

std::string excerpt(std::string_view value, size_t characters, LineBreaks lineBreaks) {
    characters = std::max<size_t>(characters, 3);
    // One more than fits tells whether anything has to go.
    const std::vector<char32_t> head = leadingCharacters(value, characters + 1);
    std::vector<char32_t> kept;
    if (head.size() <= characters) {
        kept = head;
    } else {
        const size_t tailCount = (characters - 1) / 3;
        const size_t headCount = characters - 1 - tailCount;
        kept.assign(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(headCount));
        kept.push_back(0x2026);
        const std::vector<char32_t> tail = trailingCharacters(value, tailCount);
        kept.insert(kept.end(), tail.begin(), tail.end());
    }
    std::string shown;
    shown.reserve(kept.size() * 2);
    for (char32_t c : kept)
        foundation::appendUtf8(shown, shownCharacter(c, lineBreaks));
    return shown;
}

std::string quotedName(const Path& path) {
    const std::string& whole = path.string();
    std::string_view name = whole;
    while (name.size() > 1 && name.back() == '/')
        name.remove_suffix(1);
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos && name.size() > 1)
        name.remove_prefix(slash + 1);
    return "\u201C" + excerpt(name, 60) + "\u201D";
}

std::string randomName(size_t length) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string name(length, ' ');
    for (char& c : name)
        c = kLetters[pick(generator)];
    return name;
}

std::string lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> split(const std::string& text, char delimiter) {
    std::vector<std::string> fields;
    std::istringstream stream(text);
    std::string field;
    while (std::getline(stream, field, delimiter))
        fields.push_back(field);
    return fields;
}

} // namespace str

namespace fs {

namespace {

// True when inner is outer or lies below it; both are canonical.
bool encloses(const sfs::path& outer, const sfs::path& inner) {
    const std::string o = outer.string(), i = inner.string();
    if (i == o) return true;
    const std::string prefix = !o.empty() && o.back() == '/' ? o : o + "/";
    return i.compare(0, prefix.size(), prefix) == 0;
}

std::optional<sfs::path> canonicalOf(const Path& path) {
    std::error_code ec;
    auto canonical = sfs::weakly_canonical(sfs::absolute(path.m_value, ec), ec);
    if (ec) return std::nullopt;
    return canonical;
}

// Where the entry a path names lies, its folder made canonical but its own name kept: a link there
// is the link itself, never what it points to.
std::optional<sfs::path> entryPlaceOf(const Path& path) {
    std::string text = path.m_value;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const sfs::path name = sfs::path(text).filename();
    if (name.empty() || name == "." || name == "..") return canonicalOf(path);
    std::error_code ec;
    const sfs::path absolute = sfs::absolute(text, ec);
    if (ec) return std::nullopt;
    auto folder = sfs::weakly_canonical(absolute.parent_path(), ec);
    if (ec) return std::nullopt;
    return folder / name;
}

// The private directory lives as long as the process, which holds a lock on it to show that it
// still runs; it is removed at exit when it holds nothing but its mark.
class PrivateDirectory {
public:
    PrivateDirectory() {
        const char* tmpdir = std::getenv("TMPDIR");
        for (const std::string& base :
             {std::string(tmpdir && *tmpdir ? tmpdir : "/tmp"), std::string("/tmp")}) {
            m_folder = ScratchFolder::create(base, kPrivateDirectoryStem);
            if (!m_folder.isValid()) {
                // The folder the user chose by TMPDIR is the one to tell of.
                if (m_refusal.folder.empty()) m_refusal = {base, errno};
                continue;
            }
            m_refusal = {};
            std::error_code ec;
            m_path = sfs::weakly_canonical(sfs::absolute(m_folder.path(), ec), ec);
            if (ec) m_path = m_folder.path();
            return;
        }
        VESK_WARN("no private temporary directory could be made under $TMPDIR or /tmp");
    }
    ~PrivateDirectory() { m_folder.removeIfEmpty(); }
    void removeIfEmpty() { m_folder.removeIfEmpty(); }
    const sfs::path& path() const { return m_path; }
    const TemporaryDirectoryRefusal& refusal() const { return m_refusal; }

private:
    sfs::path m_path;
    TemporaryDirectoryRefusal m_refusal;
    ScratchFolder m_folder;
};

PrivateDirectory& thePrivateDirectory() {
    static PrivateDirectory directory;
    return directory;
}

const sfs::path& privateDirectory() {
    return thePrivateDirectory().path();
}

// A copy checks between pieces of this size whether the process's end asks it to stop.
constexpr size_t kCopyPiece = 8u << 20;

std::mutex g_longWorkLock;
std::condition_variable g_longWorkEnded;
int g_longWorkCount = 0;
std::atomic<bool> g_stopLongWork{false};
std::function<void()> g_copyPieceHook;

// Copies the bytes of the open file `from` into the new file `to`, piece by piece.
bool copyFileContents(int from, int to, off_t size) {
    off_t done = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (done < size) {
        if (g_copyPieceHook) g_copyPieceHook();
        if (g_stopLongWork) {
            errno = ECANCELED;
            return false;
        }
        const size_t piece = static_cast<size_t>(std::min<off_t>(size - done, kCopyPiece));
        ssize_t copied = -1;
        if (kernelCopy) {
            off_t in = done, out = done;
            copied = ::copy_file_range(from, &in, to, &out, piece, 0);
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            buffer.resize(std::min(piece, size_t(1) << 20));
            copied = ::pread(from, buffer.data(), buffer.size(), done);
            for (ssize_t written = 0; copied > 0 && written < copied;) {
                const ssize_t now =
                    ::pwrite(to, buffer.data() + written, size_t(copied - written), done + written);
                if (now < 0 && errno == EINTR) continue;
                if (now <= 0) return false;
                written += now;
            }
        }
        if (copied < 0 && errno == EINTR) continue;
        // The source read shorter than its size (cut meanwhile, or a disk that lost it): a copy
        // that stops there would be published as whole.
        if (copied == 0) errno = ENODATA;
        if (copied <= 0) return false;
        done += copied;
    }
    return true;
}

// Copies the tree at `from` (followed when it is itself a link, as the caller named it) to `to`,
// which must not exist. Links inside are copied as links; a FIFO, device or socket is refused
// rather than opened. Every file and folder made is synced, so the copy is on disk before it is
// published.
bool copyTree(const std::string& from, const std::string& to, bool top = true) {
    struct stat info {};
    if ((top ? ::stat(from.c_str(), &info) : ::lstat(from.c_str(), &info)) != 0) return false;
    if (S_ISDIR(info.st_mode)) {
        if (::mkdir(to.c_str(), 0700) != 0) return false;
        DIR* dir = ::opendir(from.c_str());
        if (!dir) return false;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names)
            if (!copyTree(from + "/" + name, to + "/" + name, false)) return false;
        // Synced before its mode is set: a mode without read for its owner would bar the sync.
        return foundation::syncFolder(to) && foundation::setModeWhereKept(to, info.st_mode & 07777);
    }
    if (S_ISLNK(info.st_mode)) {
        std::error_code ec;
        sfs::copy_symlink(from, to, ec);
        if (ec) errno = ec.value();
        return !ec;
    }
    if (!S_ISREG(info.st_mode)) {
        VESK_WARN("not copied: %s is %s", from.c_str(), foundation::describe(foundation::EntryKind::Other));
        errno = EINVAL;
        return false;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    const bool copied = out >= 0 && copyFileContents(in, out, info.st_size) && ::fsync(out) == 0;
    const int saved = errno;
    ::close(in);
    if (out >= 0) ::close(out);
    errno = saved;
    return copied;
}

} // namespace

std::string pathExtension(const Path& path) {
    std::string text = path.m_value;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const std::string last = text.substr(text.find_last_of('/') + 1);
    const auto dot = last.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return str::lowercase(last.substr(dot + 1));
}

bool pathExists(const Path& path) {
    std::error_code ec;
    return !path.empty() && sfs::exists(path.m_value, ec);
}

bool isDirectory(const Path& path) {
    std::error_code ec;
    return !path.empty() && sfs::is_directory(path.m_value, ec);
}

std::vector<Path> enumerateDirectoryAtPath(const Path& path) {
    std::vector<Path> items;
    if (!isDirectory(path)) return items;
    std::error_code ec;
    const sfs::path root(path.m_value);
    for (sfs::recursive_directory_iterator it(root, sfs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->symlink_status(typeError).type() == sfs::file_type::directory) continue;
        items.push_back(path.pathByAppendingPathComponent(it->path().lexically_relative(root).string()));
    }
    return items;
}

bool createDir(const Path& path) {
    if (path.empty()) return false;
    std::error_code ec;
    sfs::create_directories(path.m_value, ec);
    return !ec && isDirectory(path);
}

namespace {

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `there`, what stands at a copy's destination, may be replaced by a copy under `held`
// (see copyItemAtPathHolding): a link, or the folder held.
bool mayReplace(const struct stat& there, const foundation::FolderLock& held) {
    struct stat locked {};
    if (S_ISLNK(there.st_mode)) return true;
    return held.isLocked() && ::fstat(held.descriptor(), &locked) == 0 && sameEntry(there, locked);
}

// A name for the old destination while the new one takes its place, beside it and of the same
// extension, so that Morva opens it wherever a kill leaves it.
std::optional<std::string> asideName(const sfs::path& target) {
    for (int n = 1; n <= kMostSetAsideNames; ++n) {
        const std::string aside =
            (target.parent_path() / setAsideName(target.filename().string(), n)).string();
        // Free only when nothing, not even a dangling link, has the name; errno says why a name
        // that cannot be looked at is refused.
        struct stat info {};
        if (::lstat(aside.c_str(), &info) != 0) {
            if (errno == ENOENT) return aside;
            return std::nullopt;
        }
    }
    errno = EEXIST;
    return std::nullopt;
}

// copyItemAtPath, and copyItemAtPathHolding with `held`. On failure errno says why: 0 when the copy
// was refused (one path inside the other), ENOENT for a missing source, ECANCELED when the end of
// the process stopped it.
bool copyAndPublish(const Path& source, const Path& destination, foundation::FolderLock* held,
                    const std::function<bool(const Path& copy)>& finish) {
    std::error_code ec;
    if (source.empty() || destination.empty() || !sfs::exists(sfs::symlink_status(source.m_value, ec))) {
        errno = ENOENT;
        return false;
    }
    // A destination that is a link is replaced as the link: what it points to stays as it is.
    const auto from = canonicalOf(source), to = entryPlaceOf(destination);
    if (!from || !to) {
        errno = ENOENT;
        return false;
    }
    // Replacing one with the other would delete the source before it is copied.
    if (encloses(*from, *to) || encloses(*to, *from)) {
        VESK_WARN("refusing to copy %s to %s: one lies inside the other", source.c_str(),
                  destination.c_str());
        errno = 0;
        return false;
    }
    if (longFileWorkShouldStop()) {
        errno = ECANCELED;
        return false;
    }
    // The copy is made in a scratch folder beside the destination, which is replaced only once the
    // copy stands. What copies of processes that have ended left there goes first.
    const std::string parent = to->parent_path().string();
    (void)removeAbandonedScratchFolders(parent, kCopyStagingStem);
    const LongFileWork work;
    ScratchFolder staging =
        ScratchFolder::create(parent, kCopyStagingStem, ScratchFolder::Recorded::AsPendingSave);
    if (!staging.isValid()) {
        const int why = errno;
        VESK_WARN("cannot make a folder for the copy in %s: %s", parent.c_str(), std::strerror(why));
        errno = why;
        return false;
    }
    // Removes what the copy made, keeping the reason it failed (never 0, which means refused).
    const auto fail = [&staging](int why) {
        (void)staging.remove();
        errno = why != 0 ? why : EIO;
        return false;
    };
    const std::string copy = staging.path() + "/copy";
    if (!copyTree(from->string(), copy)) return fail(errno);
    foundation::FolderLock copyLock;
    if (held && !copyLock.tryLock(copy)) return fail(errno);
    if (finish && !finish(Path(copy))) return fail(errno);
    const std::string target = to->string();
    // One look decides both whether the name may be taken and how: a name found free is taken
    // only while it still is, so a save that took it since is never swapped out.
    struct stat there {};
    const bool taken = ::lstat(target.c_str(), &there) == 0;
    if (held && taken && !mayReplace(there, *held)) return fail(EEXIST);
    // The copy, synced whole, takes the destination's name; the old destination goes only once
    // that name is on disk.
    const auto published = [&] {
        (void)foundation::syncFolder(parent);
        if (held) *held = std::move(copyLock);
        (void)staging.remove();
        return true;
    };
    if (!taken) {
        // A name taken since it was looked at is no one's to replace.
        if (!foundation::renameFile(copy, target, foundation::Existing::Keep)) return fail(errno);
        return published();
    }
    // Swapped in one step, the destination is never missing; the old one is left in the staging
    // folder, which goes with it.
    if (foundation::exchangeNames(copy, target)) return published();
    if (errno != EINVAL && errno != ENOSYS) return fail(errno);
    // A file system without the swap: the old destination is set aside under a name Morva opens,
    // recorded first, so that a kill before the copy has its name leaves the old one for the next
    // start to put back; what it kept is told. Each rename syncs the folder, so the set-aside name
    // is on disk before the copy takes the destination's.
    const auto aside = asideName(*to);
    if (!aside) return fail(errno);
    PendingSave setAside = PendingSave::recordSetAside(*aside, target);
    if (!setAside.isValid())
        VESK_WARN("no record of %s set aside as %s could be kept", target.c_str(), aside->c_str());
    if (!foundation::renameFile(target, *aside, foundation::Existing::Keep)) return fail(errno);
    if (!foundation::renameFile(copy, target, foundation::Existing::Keep)) {
        const int why = errno;
        const std::string kept = putBackSetAside(*aside, target);
        if (sfs::exists(sfs::symlink_status(*aside, ec)))
            os::messageBox_async("Morva could not finish the save.", kept);
        return fail(why);
    }
    // In the staging folder the old one goes with it, or with the next start's clean-up. The
    // record goes once that move is on disk: until then it tells the next start where it is.
    if (::rename(aside->c_str(), (staging.path() + "/old").c_str()) != 0)
        VESK_WARN("the previous version of %s stays as %s", target.c_str(), aside->c_str());
    const bool done = published();
    setAside.clear();
    return done;
}

} // namespace

bool copyItemAtPath(const Path& source, const Path& destination) {
    return copyAndPublish(source, destination, nullptr, {});
}

bool copyItemAtPathHolding(const Path& source, const Path& destination, foundation::FolderLock& held,
                           const std::function<bool(const Path& copy)>& finish) {
    return copyAndPublish(source, destination, &held, finish);
}

LongFileWork::LongFileWork() {
    std::lock_guard lock(g_longWorkLock);
    ++g_longWorkCount;
}

LongFileWork::~LongFileWork() {
    std::lock_guard lock(g_longWorkLock);
    if (--g_longWorkCount == 0) g_longWorkEnded.notify_all();
}

bool longFileWorkShouldStop() {
    return g_stopLongWork;
}

bool endLongFileWork(std::chrono::milliseconds finishWithin, std::chrono::milliseconds stopWithin) {
    std::unique_lock lock(g_longWorkLock);
    const auto ended = [] { return g_longWorkCount == 0; };
    if (g_longWorkEnded.wait_for(lock, finishWithin, ended)) return true;
    g_stopLongWork = true;
    return g_longWorkEnded.wait_for(lock, stopWithin, ended);
}

namespace testing {

void setCopyPieceHook(std::function<void()> hook) {
    g_copyPieceHook = std::move(hook);
}

void resumeLongFileWork() {
    g_stopLongWork = false;
}

} // namespace testing

bool deleteItemAtPath(const Path& path) {
    if (path.empty()) return false;
    // A trailing "/" makes the file system resolve a final symbolic link, so the tree it points
    // to would be emptied instead of the link itself going.
    std::string target = path.m_value;
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    std::error_code ec;
    const auto removed = sfs::remove_all(target, ec);
    return !ec && removed > 0;
}

Path bundlePathForFilename(const std::string& filename) {
    if (filename.empty() || filename == "." || filename == ".." || filename.find('/') != std::string::npos)
        return Path();
    std::error_code ec;
    const sfs::path program = sfs::read_symlink("/proc/self/exe", ec);
    if (ec) return Path();
    const sfs::path resource = program.parent_path() / "resources" / filename;
    return sfs::exists(resource, ec) ? Path(resource.string()) : Path();
}

Path temporaryDirectory() {
    return Path(privateDirectory().string());
}

void removeTemporaryDirectoryIfEmpty() {
    thePrivateDirectory().removeIfEmpty();
}

TemporaryDirectoryRefusal temporaryDirectoryRefusal() {
    return thePrivateDirectory().refusal();
}

bool isTemporaryPath(const Path& path) {
    const sfs::path& directory = privateDirectory();
    if (directory.empty() || path.empty()) return false;
    const auto canonical = canonicalOf(path);
    return canonical && *canonical != directory && encloses(directory, *canonical);
}

Path tempFilePathWithFileExtension(const std::string& extension) {
    const sfs::path& directory = privateDirectory();
    if (directory.empty()) return Path();
    // The directory is ours alone (0700), so an unused name stays unused until the caller makes it.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        std::string name = "vesk" + std::to_string(++counter) + "-" + str::randomName(6);
        if (!extension.empty()) name += "." + extension;
        const sfs::path candidate = directory / name;
        std::error_code ec;
        if (!sfs::exists(sfs::symlink_status(candidate, ec))) return Path(candidate.string());
    }
}

FILE* createTempfile() {
    const sfs::path& directory = privateDirectory();
    std::string name = (directory / "veskXXXXXX").string();
    const int fd = directory.empty() ? -1 : ::mkstemp(name.data());
    if (fd >= 0) ::unlink(name.c_str());
    FILE* file = fd >= 0 ? ::fdopen(fd, "w+") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        VESK_WARN("tempfile couldn't be created!");
    }
    return file;
}

void destroyTempfile(FILE* file) {
    if (file) std::fclose(file);
}

} // namespace fs

namespace os {

namespace {

std::mutex g_presenterMutex;

void presentOnStderr(const std::string& message, const std::string& informativeText) {
    log::alert(message, informativeText);
}

AlertPresenter& presenterSlot() {
    static AlertPresenter presenter = presentOnStderr;
    return presenter;
}

// Runs on the main thread. The presenter is copied out so that no lock is held while the alert is
// up: the alert may pump the main queue, and other threads may post alerts meanwhile.
void present(const std::string& message, const std::string& informativeText) {
    AlertPresenter presenter;
    {
        std::lock_guard lock(g_presenterMutex);
        presenter = presenterSlot();
    }
    presenter(message, informativeText);
}

} // namespace

void setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(g_presenterMutex);
    presenterSlot() = presenter ? std::move(presenter) : AlertPresenter(presentOnStderr);
}

void messageBox(const std::string& message, const std::string& informativeText) {
    if (isMainThread()) {
        present(message, informativeText);
        return;
    }
    dispatch::mainQueue()->sync([&] { present(message, informativeText); });
}

void messageBox_async(const std::string& message, const std::string& informativeText) {
    dispatch::mainQueue()->async([message, informativeText] { present(message, informativeText); });
}

void displayError(const pxo::Error& error) {
    // The text is made on the main thread, where the support address is set.
    dispatch::mainQueue()->async([error] {
        // Without a support address set there is no one to name.
        const std::string address = cfg::supportEmailAddress();
        messageBox("Error #" + std::to_string(error.code),
                   "Context: " + error.context + "\n\n" + error.description +
                       (address.empty() ? std::string()
                                        : "\n\nIf this error persists please contact " + address +
                                              " and attach a screenshot of this error message."));
    });
}

bool isMainThread() {
    return dispatch::isMainThread();
}

} // namespace os

namespace math {

float decibelToLinear(float decibel) {
    return std::pow(10.0f, decibel / 20.0f);
}

float linearToDecibel(float factor) {
    return 20.0f * std::log10(factor);
}

float linearProjectDecibelOnPointOnRay(float levelDecibel, float length, float floorDecibel) {
    if (levelDecibel >= 0.0f)
        return length; // clipping shows as a full meter, not as the mirrored negative level
    const float floorMagnitude = std::fabs(floorDecibel);
    const float position = (floorMagnitude - std::fabs(levelDecibel)) * (length / floorMagnitude);
    return std::min(length, std::max(0.0f, position));
}

TimeInfo timeInfoFromSeconds(double seconds) {
    TimeInfo info;
    if (!std::isfinite(seconds)) return info;
    const double hours = seconds / 3600.0;
    // Beyond what the hour count holds (2^63), the hours saturate and nothing is left over.
    if (std::abs(hours) >= 9223372036854775808.0) {
        info.hours = hours > 0 ? std::numeric_limits<Int64>::max() : std::numeric_limits<Int64>::min();
        return info;
    }
    info.hours = static_cast<Int64>(hours);
    const double rest = seconds - static_cast<double>(info.hours) * 3600.0;
    info.minutes = static_cast<Int64>(rest / 60.0);
    info.seconds = rest - static_cast<double>(info.minutes) * 60.0;
    return info;
}

} // namespace math

} // namespace vesk::utils
