/*
 * Runs the sample program as a child process and searches its output for the log lines that should
 * and should not show.
 */
#include "testsupport/ExternalTool.h"

#include <gtest/gtest.h>

// The sample program that fails on purpose (morva_build_paths).
extern const char kLoggingSample[];

namespace testsupport {
namespace {

TEST(FailureLogListener, PrintsTheLogOfFailingTestsOnly) {
    // The minus excludes the crashing test, whose abort would end the run early; the quotes keep
    // the shell from expanding the star.
    const ToolRun run = runTool("'" + std::string(kLoggingSample) + "' --gtest_filter='-*Crashes'");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("log of a failing test"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("log of a passing test"), std::string::npos) << run.output;
}

TEST(FailureLogListener, PrintsTheLogOfATestThatCrashes) {
    const ToolRun run = runTool("'" + std::string(kLoggingSample) + "' --gtest_filter='*Crashes'");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("log of a crashing test"), std::string::npos) << run.output;
}

} // namespace
} // namespace testsupport
