// The small file layer every stored byte goes through: plain POSIX files, plus a test hook that
// makes the Nth write, flush, rename or truncate fail the way a full disk would.
// A File is owned by one object and used under that object's lock; it is not itself thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace foundation {

class File {
public:
    enum class Mode {
        Read,         // existing file, read only
        ReadWrite,    // existing file or a new one, read and write
        Append,       // existing file or a new one, writes always land at the end; reads allowed
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False with errno set when the file cannot be opened.
    bool open(const std::string& path, Mode mode);
    // An unnamed read-write file in directory (O_TMPFILE, or a name removed at once).
    bool openAnonymous(const std::string& directory);
    // Creates and opens a new read-write file (mode 0600) from a template whose name ends in
    // "XXXXXX"; the template is replaced by the name made (mkstemp).
    bool openUnique(std::string& pathTemplate);
    void close();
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
    bool truncate(int64_t length);
    // Current size in bytes, -1 on error.
    int64_t size() const;

private:
    int m_fd = -1;
};

bool renameFile(const std::string& from, const std::string& to);

// Writes bytes to a temporary file beside path, flushes, and renames it over path: readers see
// the old file or the new one, never a mix. False (errno set) leaves path untouched.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t count);

namespace testing {
enum class FileOperation { Write, Flush, Rename, Truncate };
// From now on, the nth call (1-based) of that operation fails: writes come up short by half
// (or fail outright when shortWrite is false) with ENOSPC, the others fail with ENOSPC.
void failNth(FileOperation operation, int nth, bool shortWrite = true);
// Removes every planned failure and resets the counters.
void clearFailures();
} // namespace testing

} // namespace foundation
