#include "vesk/support/PeaksCache.h"

#include "platform/foundation/File.h"
#include "vesk/foundation/Utils.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace vesk {

namespace {

// The peak file layout stores the machine's own byte order, which our targets share.
static_assert(std::endian::native == std::endian::little, "peak files are little-endian");
static_assert(sizeof(Peak) == 8, "a stored peak is two 32-bit floats");

constexpr size_t kLevelHeaderSize = 16;

// Sequential writes to a peak file; false once any write comes up short.
bool writeAll(foundation::File& file, const void* bytes, size_t count) {
    return count == 0 || file.write(bytes, count) == static_cast<ssize_t>(count);
}

// Reads a peak file front to back and knows how much of it is left.
class PeakReader {
public:
    explicit PeakReader(const foundation::File& file) : m_file(file), m_remaining(file.size()) {}

    bool readExact(void* bytes, size_t count) {
        if (count == 0) return true;
        if (m_file.readAt(m_offset, bytes, count) != static_cast<ssize_t>(count)) return false;
        m_offset += static_cast<int64_t>(count);
        m_remaining -= static_cast<int64_t>(count);
        return true;
    }
    // Bytes between the read position and the end of the file.
    int64_t remaining() const { return m_remaining; }

private:
    const foundation::File& m_file;
    int64_t m_offset = 0;
    int64_t m_remaining;
};

// Writes one level: its header, then K peaks of each channel. A channel shorter than the first
// one is padded with empty peaks so the file keeps its fixed shape without reading past the list.
bool writeLevel(foundation::File& file, const std::vector<std::vector<Peak>>& level) {
    const auto channels = static_cast<uint8_t>(level.size() % 256);
    const int64_t peaksPerChannel = channels == 0 ? 0 : static_cast<int64_t>(level.front().size());
    unsigned char header[kLevelHeaderSize] = {};
    header[0] = channels;
    std::memcpy(header + 8, &peaksPerChannel, sizeof peaksPerChannel);
    if (!writeAll(file, header, sizeof header)) return false;
    for (size_t j = 0; j < channels; ++j) {
        const auto& peaks = level[j];
        const size_t stored = std::min(peaks.size(), static_cast<size_t>(peaksPerChannel));
        if (!writeAll(file, peaks.data(), stored * sizeof(Peak))) return false;
        if (stored < static_cast<size_t>(peaksPerChannel)) {
            const std::vector<Peak> zeros(static_cast<size_t>(peaksPerChannel) - stored);
            if (!writeAll(file, zeros.data(), zeros.size() * sizeof(Peak))) return false;
        }
    }
    return true;
}

// Reads one level. A count that the rest of the file cannot hold is refused before anything is
// allocated, so a damaged file can neither exhaust memory nor be read past its end.
bool readLevel(PeakReader& file, std::vector<std::vector<Peak>>& level) {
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
    // A trailing separator would make the recursive delete below follow a "peaks" that a
    // document bundle holds as a symbolic link, and empty the directory it points to; without
    // it only the link itself goes.
    std::string value = dir.string();
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    m_basePath = Path(std::move(value));
    utils::fs::deleteItemAtPath(m_basePath);
    utils::fs::createDir(m_basePath);
    return vesk::status(true);
}

void PeaksCache::setPeaks(const std::string& key, const Peaks& peaks) {
    std::lock_guard lock(m_cacheLock);
    if (utils::fs::pathExists(pathForKey(key))) return;
    writeToDisk(key, peaks);
}

void PeaksCache::writeToDisk(const std::string& key, const Peaks& peaks) {
    if (peaks.empty() || peaks.front().empty() || peaks.front().front().empty()) return;
    // Only the folder itself is made again: a bundle deleted under a late writer (its window closed
    // while peaks were still being built) must not come back holding just this file.
    if (!utils::fs::pathExists(m_basePath)) {
        std::error_code ignored;
        std::filesystem::create_directory(m_basePath.string(), ignored);
    }
    foundation::File file;
    if (!file.open(pathForKey(key).string(), foundation::File::Mode::ReadWrite, foundation::Links::Refuse))
        return;
    // Listed as soon as the file exists: one cut short by a failed write is still removed later.
    m_deleteList.push_back(key);
    if (!file.truncate(0)) return;
    const auto levels = static_cast<uint8_t>(peaks.size() % 256);
    if (!writeAll(file, &levels, 1)) return;
    for (size_t i = 0; i < levels; ++i)
        if (!writeLevel(file, peaks[i])) return;
}

bool PeaksCache::retrieveFromDisk(const std::string& key, Peaks& out) {
    foundation::File file;
    if (!file.open(pathForKey(key).string(), foundation::File::Mode::Read, foundation::Links::Refuse))
        return false;
    PeakReader reader(file);
    uint8_t levels = 0;
    if (!reader.readExact(&levels, 1)) return false;
    out.resize(levels);
    for (auto& level : out)
        if (!readLevel(reader, level)) return false;
    return true;
}

bool PeaksCache::retrievePeaks(const std::string& key, Peaks& out) {
    std::lock_guard lock(m_cacheLock);
    return retrievePeaks_nolock(key, out);
}

bool PeaksCache::retrievePeaks_nolock(const std::string& key, Peaks& out) {
    Peaks value;
    if (!readFollowingLinks(key, value)) return false;
    out = std::move(value);
    return true;
}

bool PeaksCache::retrievePeaksReusing(const std::string& key, Peaks& buffers) {
    std::lock_guard lock(m_cacheLock);
    return readFollowingLinks(key, buffers);
}

bool PeaksCache::readFollowingLinks(const std::string& key, Peaks& into) {
    // The key's own file wins; its link is followed only when the file is missing or unreadable.
    // A chain that comes back to a key already tried ends the search.
    std::set<std::string> tried;
    std::string current = key;
    while (tried.insert(current).second) {
        if (retrieveFromDisk(current, into)) return true;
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
