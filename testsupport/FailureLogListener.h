// Holds back what a test writes to standard error (the engine's log) and prints it only when the test
// fails, so a failure is not buried under the log lines of passing tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

namespace testsupport {

// Installed once by the test main; runs on the thread that runs the tests.
class FailureLogListener final : public ::testing::EmptyTestEventListener {
public:
    FailureLogListener(); // also shows the held log when a test crashes the program
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;

private:
    std::FILE* m_held = nullptr;
    int m_savedStderr = -1;
};

} // namespace testsupport
