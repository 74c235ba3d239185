#include "testsupport/ExternalTool.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

TEST(FailureLogListener, PrintsTheLogOfFailingTestsOnly) {
    const ToolRun run = runTool("'" MORVA_LOGGING_SAMPLE "' --gtest_filter='-*Crashes'");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("log of a failing test"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("log of a passing test"), std::string::npos) << run.output;
}

TEST(FailureLogListener, PrintsTheLogOfATestThatCrashes) {
    const ToolRun run = runTool("'" MORVA_LOGGING_SAMPLE "' --gtest_filter='*Crashes'");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("log of a crashing test"), std::string::npos) << run.output;
}

} // namespace
} // namespace testsupport
