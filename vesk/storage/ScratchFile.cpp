/*
 * Keeps float samples in an anonymous temporary file, addressed by one head that counts elements
 * rather than bytes. Reads and writes share that head and move it by what the file really
 * transferred, so reading back data just written needs a seek first. The offset reads are a seek
 * followed by a read at the head, and they leave the head after the data they got.
 */
#include "vesk/storage/ScratchFile.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <limits>

namespace vesk {

namespace {
constexpr Int64 kElementBytes = sizeof(float);
}

ScratchFile::ScratchFile() {
    const Path directory = utils::fs::temporaryDirectory();
    if (directory.empty() || !m_file.openAnonymous(directory.string()))
        VESK_WARN("scratch file couldn't be created in '%s'", directory.c_str());
}

ScratchFile::~ScratchFile() = default;

// Moves the head past the whole elements that a read or write moved.
Int64 ScratchFile::advanceHead(ssize_t bytes) {
    // A zero or negative result counts as nothing moved. A partial element is dropped: 10 bytes
    // count as 2 elements, which keeps the head on a float boundary.
    const Int64 elements = bytes > 0 ? bytes / kElementBytes : 0;
    m_head += elements;
    return elements;
}

bool ScratchFile::isOpen() const {
    return m_file.isOpen();
}

Int64 ScratchFile::writeToHeadPosition(const float* samples, Int64 count) {
    if (!m_file.isOpen() || count <= 0) return 0;
    const ssize_t written =
        m_file.writeAt(m_head * kElementBytes, samples, static_cast<size_t>(count) * kElementBytes);
    return advanceHead(written);
}

Int64 ScratchFile::writeToHeadPosition(const std::vector<float>& samples) {
    return writeToHeadPosition(samples.data(), static_cast<Int64>(samples.size()));
}

Int64 ScratchFile::readFromHeadPosition(float* samples, Int64 count) {
    if (!m_file.isOpen() || count <= 0) return 0;
    const ssize_t got =
        m_file.readAt(m_head * kElementBytes, samples, static_cast<size_t>(count) * kElementBytes);
    return advanceHead(got);
}

Int64 ScratchFile::readFromHeadPosition(std::vector<float>& samples, Int64 count) {
    samples.assign(static_cast<size_t>(std::max<Int64>(count, 0)), 0.0f);
    const Int64 got = readFromHeadPosition(samples.data(), count);
    samples.resize(static_cast<size_t>(got));
    return got;
}

int ScratchFile::seek(Int64 offset) {
    // The upper limit keeps the later product of head and element size from overflowing Int64. The
    // end of the data is not checked here.
    if (!m_file.isOpen() || offset < 0 || offset > std::numeric_limits<Int64>::max() / kElementBytes)
        return -1;
    m_head = offset;
    return 0;
}

Int64 ScratchFile::tell() const {
    return m_head;
}

Int64 ScratchFile::readFromOffset(float* samples, Int64 offset, Int64 count) {
    // A refused seek leaves both the head and the caller's samples as they were.
    if (seek(offset) != 0) return 0;
    return readFromHeadPosition(samples, count);
}

Int64 ScratchFile::readFromOffset(std::vector<float>& samples, Int64 offset, Int64 count) {
    samples.assign(static_cast<size_t>(std::max<Int64>(count, 0)), 0.0f);
    const Int64 got = readFromOffset(samples.data(), offset, count);
    samples.resize(static_cast<size_t>(got));
    return got;
}

} // namespace vesk
