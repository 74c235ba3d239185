/*
 * Picks out sample files by name and size, then reduces each to a list of peaks, one list per file
 * in the order the directory walk found them. The caller keeps the buffer and the lists, so
 * repeated scans can reuse their memory.
 */
#include "SampleFileScan.h"

#include "platform/foundation/File.h"
#include "vesk/document/SampleStatistics.h"

#include <cstdint>

namespace bench {

using vesk::Int64;

std::vector<std::string> sampleFilesOf(const std::filesystem::path& folder, Int64 frames) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename() == "samples.float32" &&
            entry.file_size() >= static_cast<std::uintmax_t>(4 * frames))
            files.push_back(entry.path().string());
    return files;
}

bool scanSampleFiles(const std::vector<std::string>& files, Int64 frames, Int64 columns,
                     std::vector<float>& buffer, std::vector<std::vector<vesk::Peak>>& peaks) {
    // Integer division drops the remainder: 158,760,000 frames in 1536 columns give buckets of
    // 103,359, and the last 576 frames are not read.
    const Int64 bucket = frames / columns;
    buffer.resize(static_cast<size_t>(bucket));
    peaks.resize(files.size());
    for (size_t c = 0; c < files.size(); ++c) {
        foundation::File file;
        if (!file.open(files[c], foundation::File::Mode::Read)) return false;
        for (Int64 at = 0, column = 0; column < columns; at += bucket, ++column) {
            const size_t bytes = buffer.size() * 4;
            // Offsets are in bytes, four per float. A short read counts as a failure, so minMax
            // never sees stale buffer contents.
            if (file.readAt(at * 4, buffer.data(), bytes) != static_cast<ssize_t>(bytes)) return false;
            peaks[c].push_back(vesk::stats::minMax(buffer.data(), buffer.size()));
        }
    }
    return true;
}

} // namespace bench
