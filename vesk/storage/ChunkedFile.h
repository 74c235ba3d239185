// The append-only sample file of one channel: native 32-bit floats only, no header; every offset
// and count is in elements (4 bytes). Every byte goes through foundation::File, so tests can fail
// writes the way a full disk would.
#pragma once

#include "platform/foundation/File.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <mutex>
#include <vector>

namespace vesk {

// Owned by one BlockBuffer; shared by the threads that read and write its channel. Every
// operation holds the file's own mutex for its whole duration.
class ChunkedFile {
public:
    struct AppendResult {
        Int64 elementsWritten = 0;
        Int64 offset = 0;      // element offset of the first appended element
        bool complete = false; // every element reached the file
    };

    ChunkedFile() = default;
    ~ChunkedFile();
    ChunkedFile(const ChunkedFile&) = delete;
    ChunkedFile& operator=(const ChunkedFile&) = delete;

    // Opens (creating when missing) the file for reading and appending; existing contents stay.
    // A read-only file must exist and is never written, cut or created. A symbolic link, FIFO or
    // device at path is refused, never followed or waited on.
    [[nodiscard]] status initWithPath(const Path& path, bool readOnly = false);

    // Appends after everything in the file. A short write (disk full) is cut back at once to the
    // length before it and reported as nothing written, not complete.
    AppendResult append(const std::vector<float>& samples);
    AppendResult append(const float* samples, Int64 count);

    // Reads up to count elements from offset into buffer. Returns the whole elements read; the
    // rest of the count elements are set to zero.
    Int64 read(Int64 offset, Int64 count, float* buffer);

    // Length in whole elements, including everything appended so far.
    Int64 size();

    // Cuts the file to n elements; the next append lands at n. Refused (false) for a file that
    // other hard links reach: its elements past n may be samples another copy of the bundle saved.
    bool truncate(Int64 n);
    // Cuts off the run [offset, offset + count) when it ends the file, so no later append follows
    // it; false, and the file as it was, otherwise or for a file that other hard links reach.
    bool cutBackAppend(Int64 offset, Int64 count);
    // Whether other hard links reach the file now (a bundle copied with `cp -al`, or de-duplicated):
    // such a file only grows. Appends then land after everything in it, also what another
    // writer added since it was opened.
    bool isShared();
    // Pushes appended elements to the disk; false when the disk refused them.
    [[nodiscard]] bool flush();
    void close();
    // Hands the open file over as it is, neither flushed nor closed; this one is closed after.
    foundation::File takeFile();

    bool isOpen();
    Path path();
    // Whether both are open on one file on disk, whatever names reach it.
    bool isSameFileAs(ChunkedFile& other);

private:
    Int64 size_nolock();

    std::mutex m_lock;
    foundation::File m_fileHandle;
    Path m_path;
    // Whole elements held; appends write here, so a cut-back or odd-length file keeps the 4-byte grid.
    Int64 m_length = 0;
};

} // namespace vesk
