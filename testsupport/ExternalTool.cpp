/*
 * Runs a shell command through a pipe, gathers what it prints and returns that with its exit code.
 */
#include "testsupport/ExternalTool.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace testsupport {

ToolRun runTool(const std::string& command) {
    ToolRun run;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t count;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), count);
    // The output is read to its end first, since a tool blocked on a full pipe would never exit.
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace testsupport
