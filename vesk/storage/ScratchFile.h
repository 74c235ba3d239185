// Spill area for long sample operations: native 32-bit floats at a movable head.
#pragma once

#include "platform/foundation/File.h"
#include "vesk/foundation/Types.h"

#include <vector>

namespace vesk {

// A nameless temporary file in the private per-user temporary directory: nothing is left behind
// when the object or the process goes. Owned and used by one thread; no lock.
class ScratchFile {
public:
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // False when the temporary file could not be made; every operation then does nothing and
    // returns 0 elements (seek returns -1).
    bool isOpen() const;

    // Element counts written or read; the head moves past them.
    Int64 writeToHeadPosition(const float* samples, Int64 count);
    Int64 writeToHeadPosition(const std::vector<float>& samples);
    Int64 readFromHeadPosition(float* samples, Int64 count);
    // Sizes the list to count zero-filled elements, reads, then shrinks it to what was read.
    Int64 readFromHeadPosition(std::vector<float>& samples, Int64 count);

    // Moves the head to element offset; 0 on success, -1 for an offset outside the file range or no file.
    int seek(Int64 offset);
    Int64 tell() const;

    Int64 readFromOffset(float* samples, Int64 offset, Int64 count);
    Int64 readFromOffset(std::vector<float>& samples, Int64 offset, Int64 count);

private:
    Int64 advanceHead(ssize_t bytes);

    foundation::File m_file;
    Int64 m_head = 0;
};

} // namespace vesk
