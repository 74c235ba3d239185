// The real Morva as the benchmarks on a private virtual X server start it: on the session's display
// with a private home (settings, runtime and scratch folders of its own), the environment and
// arguments given, its output dropped; killed if it is still running when the run goes.
#pragma once

#include "XSession.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace bench {

// A new private folder in the temporary folder, named after `kind`.
std::filesystem::path privateFolder(const char* kind);

class MorvaRun {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    MorvaRun(const XSession& session, const char* program, const Environment& environment,
             const std::vector<std::string>& arguments = {});
    ~MorvaRun();
    MorvaRun(const MorvaRun&) = delete;
    MorvaRun& operator=(const MorvaRun&) = delete;

    pid_t pid() const { return m_pid; }
    // Waits at most `limit` for the process to end: its wait status, or nothing.
    std::optional<int> waitForEnd(std::chrono::milliseconds limit);

private:
    std::filesystem::path m_home;
    pid_t m_pid = -1;
};

} // namespace bench
