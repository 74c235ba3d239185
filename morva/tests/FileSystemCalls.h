// The file-system calls of the real program, as a tracer logs them (`strace -f -y`), and the order a
// publish must keep: each new file and folder synced before it takes its name, the name's folder
// synced after, and the version it replaced removed only after that.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace programtest {

// A tracer that logs the calls that make, sync, rename and remove files to `log`.
std::vector<std::string> fileSystemTracer(const std::string& log);

// One call that succeeded, with the paths it named made absolute (through the folders strace names
// for descriptors, else `cwd`): for a rename its source and target. `began` and `ended` are its
// places in the log (a call another thread cut in two has two).
struct FileSystemCall {
    std::string name;
    std::vector<std::string> paths;
    bool creates = false;  // an open with O_CREAT, a mkdir
    bool exchange = false; // a rename with RENAME_EXCHANGE
    size_t began = 0;
    size_t ended = 0;
};
std::vector<FileSystemCall> readFileSystemCalls(const std::string& log, const std::string& cwd);

// What breaks the order, in words, for every rename whose target lies below `folder`; empty when
// every such publish kept it.
std::vector<std::string> publishesOutOfOrder(const std::vector<FileSystemCall>& calls,
                                             const std::string& folder);

} // namespace programtest
