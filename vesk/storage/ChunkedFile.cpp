#include "vesk/storage/ChunkedFile.h"

#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vesk {

namespace {
constexpr Int64 kElementBytes = sizeof(float);
}

ChunkedFile::~ChunkedFile() {
    std::lock_guard lock(m_lock);
    if (m_fileHandle.isOpen()) (void)m_fileHandle.flush();
    m_fileHandle.close();
}

status ChunkedFile::initWithPath(const Path& path, bool readOnly) {
    std::lock_guard lock(m_lock);
    m_fileHandle.close();
    m_length = 0;
    // Read-write rather than append mode: appends are placed at m_length, which always lies on
    // the element grid even when the file ends in a torn element.
    const auto mode = readOnly ? foundation::File::Mode::Read : foundation::File::Mode::ReadWrite;
    // A document's sample file is never reached through a link, which could lead out of its bundle.
    if (!m_fileHandle.open(path.string(), mode, foundation::Links::Refuse)) {
        VESK_WARN("cannot open %s: %s", path.c_str(), std::strerror(errno));
        return PXO_ERROR(1, "Can not fopen() file at: " + path.string());
    }
    const int64_t bytes = m_fileHandle.size();
    m_length = bytes > 0 ? bytes / kElementBytes : 0;
    m_path = path;
    return true;
}

ChunkedFile::AppendResult ChunkedFile::append(const std::vector<float>& samples) {
    return append(samples.data(), static_cast<Int64>(samples.size()));
}

ChunkedFile::AppendResult ChunkedFile::append(const float* samples, Int64 count) {
    std::lock_guard lock(m_lock);
    if (!m_fileHandle.isOpen()) return {0, 0, false};
    Int64 start = m_length;
    if (count <= 0) return {0, start, true};
    const bool shared = m_fileHandle.hasOtherLinks();
    if (shared) {
        // Whatever lies past m_length may be another copy's saved samples, torn element included.
        const int64_t bytes = m_fileHandle.size();
        start = std::max(start, (std::max<int64_t>(bytes, 0) + kElementBytes - 1) / kElementBytes);
    }
    const auto bytes = static_cast<size_t>(count) * kElementBytes;
    const ssize_t written = m_fileHandle.writeAt(start * kElementBytes, samples, bytes);
    if (written < 0 || static_cast<size_t>(written) != bytes) {
        // Disk full: nothing may refer to a torn run, so cut it off now. Should even the cut fail,
        // the next append overwrites the tail, since it lands at m_length. A shared file keeps
        // its tail: the next append lands after it.
        if (written > 0 && !shared) (void)m_fileHandle.truncate(start * kElementBytes);
        VESK_WARN("short write to %s: %zd of %zu bytes", m_path.c_str(), written, bytes);
        return {0, start, false};
    }
    m_length = start + count;
    return {count, start, true};
}

Int64 ChunkedFile::read(Int64 offset, Int64 count, float* buffer) {
    if (count <= 0) return 0;
    Int64 elements = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_fileHandle.isOpen() && offset >= 0 && offset < m_length) {
            const Int64 wanted = std::min(count, m_length - offset);
            const ssize_t got = m_fileHandle.readAt(offset * kElementBytes, buffer,
                                                    static_cast<size_t>(wanted) * kElementBytes);
            if (got > 0) elements = got / kElementBytes;
        }
    }
    // Only what was not read is zeroed (a torn last element included): a whole-file loop's buffer
    // is not written twice.
    std::fill(buffer + elements, buffer + count, 0.0f);
    return elements;
}

Int64 ChunkedFile::size_nolock() {
    if (!m_fileHandle.isOpen()) {
        VESK_WARN("m_fileHandle == nulltpr!!!!");
        return 0;
    }
    return m_length;
}

Int64 ChunkedFile::size() {
    std::lock_guard lock(m_lock);
    return size_nolock();
}

bool ChunkedFile::truncate(Int64 n) {
    std::lock_guard lock(m_lock);
    if (!m_fileHandle.isOpen() || n < 0) return false;
    if (m_fileHandle.hasOtherLinks()) {
        VESK_WARN("%s has other hard links; it is not cut", m_path.c_str());
        return false;
    }
    utils::log::log("Truncating ChunkedFile to %lld elements = %llu bytes", static_cast<long long>(n),
                    static_cast<unsigned long long>(n) * kElementBytes);
    if (!m_fileHandle.truncate(n * kElementBytes)) return false;
    m_length = n;
    return true;
}

bool ChunkedFile::cutBackAppend(Int64 offset, Int64 count) {
    std::lock_guard lock(m_lock);
    if (!m_fileHandle.isOpen() || offset < 0 || m_length != offset + count || m_fileHandle.hasOtherLinks())
        return false;
    if (!m_fileHandle.truncate(offset * kElementBytes)) return false;
    m_length = offset;
    return true;
}

bool ChunkedFile::flush() {
    std::lock_guard lock(m_lock);
    return !m_fileHandle.isOpen() || m_fileHandle.flush();
}

void ChunkedFile::close() {
    std::lock_guard lock(m_lock);
    m_fileHandle.close();
    m_length = 0;
}

foundation::File ChunkedFile::takeFile() {
    std::lock_guard lock(m_lock);
    m_length = 0;
    return std::move(m_fileHandle);
}

bool ChunkedFile::isSameFileAs(ChunkedFile& other) {
    std::scoped_lock lock(m_lock, other.m_lock);
    return m_fileHandle.isOpen() && other.m_fileHandle.isOpen() &&
           m_fileHandle.isSameFileAs(other.m_fileHandle);
}

bool ChunkedFile::isShared() {
    std::lock_guard lock(m_lock);
    return m_fileHandle.isOpen() && m_fileHandle.hasOtherLinks();
}

bool ChunkedFile::isOpen() {
    std::lock_guard lock(m_lock);
    return m_fileHandle.isOpen();
}

Path ChunkedFile::path() {
    std::lock_guard lock(m_lock);
    return m_path;
}

} // namespace vesk
