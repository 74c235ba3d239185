// Which file a path names on disk, so that a window can tell whether another program removed or
// replaced the file it last read or wrote: its device, inode, size and modification time. Any
// thread; the check is one stat of the path, which never opens it.
#pragma once

#include "vesk/foundation/Path.h"

#include <ctime>
#include <optional>

#include <sys/types.h>

struct FileOnDisk {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileOnDisk& other) const;
};

// The file the path names now (links followed, as a reader follows them); none when nothing is
// there or it cannot be looked at.
std::optional<FileOnDisk> fileOnDisk(const vesk::Path& path);

enum class FileOnDiskChange { None, Removed, Replaced };

// What happened to the file `known` since it was last read or written: removed when nothing is at
// the path any more, replaced when another file (or the same one rewritten) is there. With no
// known file there is nothing to compare.
FileOnDiskChange changeOnDisk(const std::optional<FileOnDisk>& known, const vesk::Path& path);
