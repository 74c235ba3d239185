#include "morva/project/FileOnDisk.h"

#include <cerrno>

#include <sys/stat.h>

bool FileOnDisk::operator==(const FileOnDisk& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::optional<FileOnDisk> fileOnDisk(const vesk::Path& path) {
    struct stat info {};
    if (::stat(path.string().c_str(), &info) != 0) return std::nullopt;
    return FileOnDisk{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

FileOnDiskChange changeOnDisk(const std::optional<FileOnDisk>& known, const vesk::Path& path) {
    if (!known) return FileOnDiskChange::None;
    errno = 0;
    const std::optional<FileOnDisk> now = fileOnDisk(path);
    if (now) return *now == *known ? FileOnDiskChange::None : FileOnDiskChange::Replaced;
    // A path that cannot be looked at for another reason (a folder made unreadable) is not the
    // file Morva knows either: a save there asks first.
    return errno == ENOENT || errno == ENOTDIR ? FileOnDiskChange::Removed : FileOnDiskChange::Replaced;
}
