/*
 * Mounts a size-limited tmpfs over a folder for the object's lifetime; filling must come before
 * the switch to read-only, as it creates a file there.
 */
#include "morva/tests/SmallDisk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace programtest {

SmallDisk::SmallDisk(const std::string& folder, const char* size) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    m_refusal = errno;
}

SmallDisk::~SmallDisk() {
    // Detaches even while files there are still open, where a plain unmount fails with EBUSY.
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
}

void SmallDisk::makeReadOnly() const {
    ASSERT_EQ(::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
}

// Needs mounted() to be true: otherwise the folder lies on the disk beneath, and that one is
// filled.
void SmallDisk::fill(uintmax_t leaving) const {
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(m_folder.c_str(), &disk), 0);
    const int fd = ::open((m_folder + "/filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    off_t room = off_t(disk.f_bavail) * off_t(disk.f_frsize) - off_t(leaving);
    // With 1048576 bytes free and 4096 to leave, 1044480 is tried first, then 4096 less each time
    // it does not fit.
    while (room > 0 && ::posix_fallocate(fd, 0, room) != 0)
        room -= 4096;
    ::close(fd);
}

} // namespace programtest
