#include "vesk/foundation/AbandonedScratch.h"

#include "platform/foundation/File.h"
#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sfs = std::filesystem;

namespace vesk::utils::fs {

namespace {

// A directory that mkdtemp has just made is not yet locked; one without anything in it is left
// alone until it is older than this.
constexpr auto kNewDirectoryAge = std::chrono::minutes(1);

} // namespace

size_t removeAbandonedTemporaryDirectories() {
    const char* tmpdir = std::getenv("TMPDIR");
    return removeAbandonedTemporaryDirectories({Path(tmpdir && *tmpdir ? tmpdir : "/tmp")});
}

size_t removeAbandonedTemporaryDirectories(const std::vector<Path>& bases) {
    const auto isOurName = [](const std::string& name) {
        return name.size() == kPrivateDirectoryStem.size() + 6 && name.starts_with(kPrivateDirectoryStem) &&
               std::all_of(name.begin() + long(kPrivateDirectoryStem.size()), name.end(),
                           [](unsigned char c) { return std::isalnum(c); });
    };
    size_t removed = 0;
    for (const Path& base : bases) {
        std::error_code ec;
        for (const auto& entry : sfs::directory_iterator(base.string(), ec)) {
            const std::string path = entry.path().string();
            struct stat info {};
            if (!isOurName(entry.path().filename().string()) || ::lstat(path.c_str(), &info) != 0 ||
                !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
                continue;
            foundation::FolderLock lock;
            if (!lock.tryLock(path)) continue;
            const auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
            std::error_code ignored;
            if (sfs::is_empty(path, ignored) &&
                std::chrono::system_clock::now() - modified < kNewDirectoryAge)
                continue;
            if (sfs::remove_all(path, ignored) == static_cast<std::uintmax_t>(-1) || ignored) {
                VESK_WARN("could not remove the abandoned temporary directory %s", path.c_str());
                continue;
            }
            ++removed;
        }
    }
    return removed;
}

} // namespace vesk::utils::fs
