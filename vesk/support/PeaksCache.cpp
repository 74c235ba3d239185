#include "vesk/support/PeaksCache.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// The peak file layout stores the machine's own byte order, which our targets share.
static_assert(std::endian::native == std::endian::little, "peak files are little-endian");
static_assert(sizeof(Peak) == 8, "a stored peak is two 32-bit floats");

constexpr size_t kLevelHeaderSize = 16;

// The few file calls the cache makes, kept in one place.
class PeakFile {
public:
    PeakFile() = default;
    PeakFile(const PeakFile&) = delete;
    PeakFile& operator=(const PeakFile&) = delete;
    ~PeakFile() { close(); }

    bool openForWriting(const Path& path) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return m_fd >= 0;
    }
    bool openForReading(const Path& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return false;
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close();
            return false;
        }
        m_remaining = info.st_size;
        return true;
    }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    bool writeAll(const void* bytes, size_t count) {
        const auto* cursor = static_cast<const char*>(bytes);
        while (count > 0) {
            const ssize_t written = ::write(m_fd, cursor, count);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            cursor += written;
            count -= static_cast<size_t>(written);
        }
        return true;
    }
    bool readExact(void* bytes, size_t count) {
        auto* cursor = static_cast<char*>(bytes);
        while (count > 0) {
            const ssize_t got = ::read(m_fd, cursor, count);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            cursor += got;
            count -= static_cast<size_t>(got);
            m_remaining -= got;
        }
        return true;
    }
    // Bytes between the read position and the end of the file when it was opened.
    int64_t remaining() const { return m_remaining; }

private:
    int m_fd = -1;
    int64_t m_remaining = 0;
};

bool fileExists(const Path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

void createDirectory(const Path& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir.string(), ignored);
}

// Writes one level: its header, then K peaks of each channel. A channel shorter than the first
// one is padded with empty peaks so the file keeps its fixed shape without reading past the list.
bool writeLevel(PeakFile& file, const std::vector<std::vector<Peak>>& level) {
    const auto channels = static_cast<uint8_t>(level.size() % 256);
    const int64_t peaksPerChannel = channels == 0 ? 0 : static_cast<int64_t>(level.front().size());
    unsigned char header[kLevelHeaderSize] = {};
    header[0] = channels;
    std::memcpy(header + 8, &peaksPerChannel, sizeof peaksPerChannel);
    if (!file.writeAll(header, sizeof header)) return false;
    for (size_t j = 0; j < channels; ++j) {
        const auto& peaks = level[j];
        const size_t stored = std::min(peaks.size(), static_cast<size_t>(peaksPerChannel));
        if (!file.writeAll(peaks.data(), stored * sizeof(Peak))) return false;
        if (stored < static_cast<size_t>(peaksPerChannel)) {
            const std::vector<Peak> zeros(static_cast<size_t>(peaksPerChannel) - stored);
            if (!file.writeAll(zeros.data(), zeros.size() * sizeof(Peak))) return false;
        }
    }
    return true;
}

// Reads one level. A count that the rest of the file cannot hold is refused before anything is
// allocated, so a damaged file can neither exhaust memory nor be read past its end.
bool readLevel(PeakFile& file, std::vector<std::vector<Peak>>& level) {
    unsigned char header[kLevelHeaderSize];
    if (!file.readExact(header, sizeof header)) return false;
    const int64_t channels = header[0];
    int64_t peaksPerChannel = 0;
    std::memcpy(&peaksPerChannel, header + 8, sizeof peaksPerChannel);
    if (channels > 0 &&
        (peaksPerChannel < 0 || peaksPerChannel > file.remaining() / channels / int64_t(sizeof(Peak))))
        return false;
    level.resize(static_cast<size_t>(channels));
    for (auto& peaks : level) {
        peaks.resize(static_cast<size_t>(peaksPerChannel));
        if (!file.readExact(peaks.data(), peaks.size() * sizeof(Peak))) return false;
    }
    return true;
}

} // namespace

PeaksCache::~PeaksCache() {
    for (const auto& key : m_deleteList) {
        const Path path = pathForKey(key);
        if (path != m_basePath) ::unlink(path.c_str());
    }
}

vesk::status PeaksCache::initWithPath(const Path& dir) {
    std::lock_guard lock(m_cacheLock);
    m_basePath = dir;
    std::error_code ignored;
    std::filesystem::remove_all(dir.string(), ignored);
    createDirectory(dir);
    return vesk::status(true);
}

void PeaksCache::setPeaks(const std::string& key, const Peaks& peaks) {
    std::lock_guard lock(m_cacheLock);
    if (fileExists(pathForKey(key))) return;
    writeToDisk(key, peaks);
}

void PeaksCache::writeToDisk(const std::string& key, const Peaks& peaks) {
    if (peaks.empty() || peaks.front().empty() || peaks.front().front().empty()) return;
    if (!fileExists(m_basePath)) createDirectory(m_basePath);
    PeakFile file;
    if (!file.openForWriting(pathForKey(key))) return;
    // Listed before the first byte: a file cut short by a failed write is still removed later.
    m_deleteList.push_back(key);
    const auto levels = static_cast<uint8_t>(peaks.size() % 256);
    if (!file.writeAll(&levels, 1)) return;
    for (size_t i = 0; i < levels; ++i)
        if (!writeLevel(file, peaks[i])) return;
}

bool PeaksCache::retrieveFromDisk(const std::string& key, Peaks& out) {
    PeakFile file;
    if (!file.openForReading(pathForKey(key))) return false;
    uint8_t levels = 0;
    if (!file.readExact(&levels, 1)) return false;
    out.resize(levels);
    for (auto& level : out)
        if (!readLevel(file, level)) return false;
    return true;
}

bool PeaksCache::retrievePeaks(const std::string& key, Peaks& out) {
    std::lock_guard lock(m_cacheLock);
    return retrievePeaks_nolock(key, out);
}

bool PeaksCache::retrievePeaks_nolock(const std::string& key, Peaks& out) {
    // The key's own file wins; its link is followed only when the file is missing or unreadable.
    // A chain that comes back to a key already tried ends the search.
    std::set<std::string> tried;
    std::string current = key;
    while (tried.insert(current).second) {
        Peaks value;
        if (retrieveFromDisk(current, value)) {
            out = std::move(value);
            return true;
        }
        const auto link = m_links.find(current);
        if (link == m_links.end()) return false;
        current = link->second;
    }
    return false;
}

void PeaksCache::linkKeys(const std::string& key, const std::string& target) {
    std::lock_guard lock(m_cacheLock);
    m_links[key] = target;
}

void PeaksCache::save() {
    // Rendering queues append to the list while they write, so it is emptied under the lock.
    std::lock_guard lock(m_cacheLock);
    m_deleteList.clear();
}

void PeaksCache::release() {
    std::lock_guard lock(m_cacheLock);
}

void PeaksCache::printMemoryUsage() const {
    std::printf("Cache uses %.2f MB of memory.\n", static_cast<double>(memoryUsed()) / (1024.0 * 1024.0));
}

} // namespace vesk
