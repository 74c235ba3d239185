// Runs an independent command-line tool (ffprobe, sox, flac, mpg123...) to check what our code wrote.
#pragma once

#include <string>

namespace testsupport {

struct ToolRun {
    int exitCode = -1;  // -1 when the tool could not be started or did not exit normally
    std::string output; // standard output and standard error together
};

// `command` goes to the shell: build it only from paths of the test's own directory.
ToolRun runTool(const std::string& command);

} // namespace testsupport
