// Whether a path handed to the program (on its command line, by another instance, from the open
// panel) can be read as a sound file, asked before any library opens it.
#pragma once

#include <string>

namespace foundation {

// Why the file at path cannot be read, in the system's words ("No such file or directory",
// "Permission denied", "Is a directory"), or naming what lies there instead of a regular file
// ("Is a named pipe", "Is a socket", "Is a device"); empty when it can be read. Asks stat first
// and opens without blocking, so a FIFO or a device is never waited on.
std::string unreadableFileReason(const std::string& path);

} // namespace foundation
