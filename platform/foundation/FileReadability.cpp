#include "platform/foundation/FileReadability.h"

#include "platform/foundation/File.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace foundation {

std::string unreadableFileReason(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (S_ISFIFO(info.st_mode)) return "Is a named pipe";
    if (S_ISSOCK(info.st_mode)) return "Is a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "Is a device";
    // What stat saw may have been replaced since; the open itself refuses anything but a file.
    File file;
    if (!file.open(path, File::Mode::Read))
        return errno == EINVAL ? "Is not a regular file" : std::strerror(errno);
    return {};
}

} // namespace foundation
