// The script that runs a command beside a private sound server leaves nothing behind.
#include "testsupport/RunSkip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The script under test, in this checkout (morva_build_paths).
extern const char kSoundServerScript[];

namespace {

// The script's output for `command` with TMPDIR at `tmp`; the exit status in `status`.
std::string runScript(const std::filesystem::path& tmp, const std::string& command, int& status) {
    const std::string line = "TMPDIR=" + tmp.string() + " " + kSoundServerScript + " " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    std::string output;
    if (!pipe) return output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// Whether the process runs; a zombie nobody reaps has ended.
bool isRunning(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
    return false;
}

} // namespace

// Each test runs the script with a temporary folder of its own, which the script must leave empty.
class SoundServerScript : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0)
            MORVA_SKIP_MISSING("pulseaudio is not installed");
        std::string pattern = (std::filesystem::temp_directory_path() / "morva-script-test.XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        tmp = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!tmp.empty()) std::filesystem::remove_all(tmp, ignored);
    }

    std::filesystem::path tmp;
};

TEST_F(SoundServerScript, EveryRunEndsWithItsServerFolderGone) {
    // The daemon's own clean-up races the script's: a few runs show it.
    // The command prints the daemon's pid, read from beside the socket the script exports.
    const std::string printPid = "sh -c 'socket=${PULSE_SERVER#unix:}; cat ${socket%/native}/pulse/pid'";
    for (int run = 0; run < 5; ++run) {
        int status = -1;
        const std::string output = runScript(tmp, printPid, status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output.find("cannot remove"), std::string::npos) << output;
        const std::string pid = output.substr(output.find_last_of('\n', output.size() - 2) + 1);
        EXPECT_FALSE(isRunning(pid.substr(0, pid.size() - 1)))
            << "the daemon outlived the script: " << output;
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "run " << run << " left its folder behind";
    }
}

TEST_F(SoundServerScript, AServerThatEndsDuringTheRunIsReportedWithItsLog) {
    // The command ends the daemon as a crash would, and waits until it has gone.
    const std::string endServer =
        "sh -c 'socket=${PULSE_SERVER#unix:}; pid=$(cat ${socket%/native}/pulse/pid); kill -9 $pid; "
        "while s=$(awk \"/^State:/ { print \\$2 }\" /proc/$pid/status 2>/dev/null) && [ -n \"$s\" ] && "
        "[ \"$s\" != Z ]; do sleep 0.05; done'";
    int status = -1;
    const std::string output = runScript(tmp, endServer, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("The private sound server ended before the command did"), std::string::npos)
        << output;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << output;
}
