// The small file layer every stored byte goes through: plain POSIX files, plus a test hook that
// makes the Nth write, flush, rename or truncate fail the way a full disk would. It also holds the
// one rule for symbolic links: a document's own files are never reached through one, while a file
// the user replaces (an export, a saved setting) is replaced at the end of its chain of links.
// A File is owned by one object and used under that object's lock; it is not itself thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace foundation {

// Whether a path whose last component is a symbolic link is followed or refused.
enum class Links {
    Follow,
    Refuse, // the path is used as it stands; a link there fails with ELOOP
};

// What lies at a path, without following a final symbolic link.
enum class EntryKind { Missing, File, Directory, Link, Other };
EntryKind entryKind(std::string path);
// The kind as a word for messages ("a symbolic link", "a special file", ...).
const char* describe(EntryKind kind);
// Why the entry at path cannot be one of a document's own files or folders: it exists but is not
// of the expected kind (a link, a FIFO, a device...). Empty when it is, or when nothing is there.
std::string unexpectedEntry(const std::string& path, EntryKind expected);

// Where a replacing write of path lands: with Links::Follow, the end of path's chain of symbolic
// links (the links stay, their target gets the new contents); with Links::Refuse, path itself,
// refused (ELOOP) when it is a link. A directory there is refused (EISDIR), and so is a target
// whose folder cannot take the temporary file (EACCES, EROFS...), before anything is written.
// On failure returns false with errno set and, when given, error saying why.
bool replacementTarget(const std::string& path, Links links, std::string& target,
                       std::string* error = nullptr);

class File {
public:
    enum class Mode {
        Read,      // existing file, read only
        ReadWrite, // existing file or a new one, read and write
        Append,    // existing file or a new one, writes always land at the end; reads allowed
        CreateNew, // a new file only, read and write: anything at path, a link too, fails with EEXIST
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False with errno set when the file cannot be opened. Only regular files open (EINVAL for a
    // FIFO, device or socket, which is never waited on); with Links::Refuse a link at path fails
    // with ELOOP and nothing is created through it.
    bool open(const std::string& path, Mode mode, Links links = Links::Follow);
    // An unnamed read-write file in directory (O_TMPFILE, or a name removed at once).
    bool openAnonymous(const std::string& directory);
    // Creates and opens a new read-write file (mode 0600) from a template whose name ends in
    // "XXXXXX"; the template is replaced by the name made (mkstemp).
    bool openUnique(std::string& pathTemplate);
    void close();
    // Gives the open descriptor to the caller, who then closes it; the File is left closed.
    int release();
    // Takes over an open descriptor, which the File then closes.
    void adopt(int descriptor);
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    // Bytes written, which may be fewer than asked (a short write); -1 on error.
    ssize_t write(const void* bytes, size_t count);
    // Writes at an absolute offset; same results as write().
    ssize_t writeAt(int64_t offset, const void* bytes, size_t count);
    // Bytes read from offset (0 at the end); -1 on error.
    ssize_t readAt(int64_t offset, void* bytes, size_t count) const;
    // Pushes written data to the disk.
    bool flush();
    // The same for the data alone: metadata that reading it back does not need may stay behind.
    bool flushData();
    bool truncate(int64_t length);
    // Current size in bytes, -1 on error.
    int64_t size() const;
    // Whether other names (hard links) reach the file too, asked now: a file shared so belongs to
    // every copy that names it, so it may grow but is never cut or written over.
    bool hasOtherLinks() const;

    // Whether both are open on the same file (the same inode, reached by any name).
    bool isSameFileAs(const File& other) const;

private:
    int m_fd = -1;
};

// An exclusive advisory lock (flock) on a folder, held until unlock or destruction. Another
// holder, in this process or another, makes tryLock fail with EWOULDBLOCK at once.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { unlock(); }
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool tryLock(const std::string& folder);
    void unlock();
    // Lets go of the descriptor without closing it: the lock holds until the process has ended.
    void holdUntilExit() { m_fd = -1; }
    bool isLocked() const { return m_fd >= 0; }
    // The locked folder, open: it stays the same folder wherever it is moved. -1 when unlocked.
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

// Makes the folder's entries (a rename, a new or a removed name) survive a power cut; false (errno
// set) when the folder cannot be synced.
bool syncFolder(const std::string& folder);

// Whether a finished file replaces one at its target, or takes the name only while it is free.
enum class Existing { Replace, Keep };

// With Existing::Keep a name taken meanwhile fails the rename (EEXIST) and its file stays.
bool renameFile(const std::string& from, const std::string& to, Existing existing = Existing::Replace);

// Sets a file's or folder's permission bits. True also where the file system keeps none and
// refuses the change (a FAT or FUSE mount answers ENOSYS, EPERM or EOPNOTSUPP): what it made is
// still usable, with the mode the mount gives every file.
bool setModeWhereKept(const std::string& path, mode_t mode);

// Swaps the entries at the two paths in one step, so that neither name is ever missing; the
// caller syncs their folder. EINVAL or ENOSYS (errno) where the file system cannot do it.
bool exchangeNames(const std::string& first, const std::string& second);

// A replacing write in progress: a temporary file beside the replacement target of a path (see
// replacementTarget), with the mode the target has (else the usual mode for new files), renamed
// over the target by commit. Abandoning it removes the temporary file and leaves the target as it
// was. Owned by one writer; not thread-safe.
// The kind of temporary file a Replacement makes unless told another.
inline constexpr std::string_view kReplacementKind = "tmp";

class Replacement {
public:
    Replacement() = default;
    ~Replacement() { discard(); }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Creates the empty temporary file, named for `kind` (see isReplacementTemporaryName) and held
    // locked (flock) until commit or discard, so that a clean-up can tell it from one whose writer
    // has ended; false with errno (and error) set when it cannot be made.
    bool begin(const std::string& path, Links links, std::string* error = nullptr,
               std::string_view kind = kReplacementKind);
    // The open temporary file; the caller may also close it and write through its own handle.
    File& file() { return m_file; }
    const std::string& temporaryPath() const { return m_temporary; }
    // Syncs the temporary file and renames it over the target; on failure (errno set) removes it.
    // The lock is let go only once the file has its final name.
    bool commit(Existing existing = Existing::Replace);
    void discard();

private:
    File m_file;
    std::string m_target;
    std::string m_temporary;
};

// Whether a file name is one that Replacement gives its temporary files of that kind
// (".<target name>.<kind><pid>-<count>-<random>"): such a file that outlives its writer is left
// over from a write cut short.
bool isReplacementTemporaryName(const std::string& name, std::string_view kind = kReplacementKind);

// Removes from the folder the temporary files of that kind whose writers have ended (their lock is
// free): plain files of this user, named so, reached without a link and with no other hard link.
// Anything else stays. Returns how many went. Any thread.
size_t removeAbandonedReplacements(const std::string& folder, std::string_view kind);

// Writes bytes to a temporary file beside path, flushes, and renames it over path: readers see
// the old file or the new one, never a mix. False (errno set) leaves path untouched.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t count,
                         Links links = Links::Follow);

namespace testing {
enum class FileOperation { Write, Flush, Rename, Truncate, FlushData, Exchange, SetMode };
// From now on, the nth call (1-based) of that operation fails: writes come up short by half
// (or fail outright when shortWrite is false) with ENOSPC, an exchange with EINVAL and a change of
// mode with ENOSYS as a file system without them answers, the others with ENOSPC.
void failNth(FileOperation operation, int nth, bool shortWrite = true);
// Removes every planned failure and resets the counters.
void clearFailures();
} // namespace testing

} // namespace foundation
