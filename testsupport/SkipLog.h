// Writes each skipped test's name and reason, one line each, to the file MORVA_SKIP_LOG names, so
// a run of many test programs (scripts/test.sh) can tell its skips apart, including those inside a
// CTest test that runs many tests at once. Appends in one write a line, so the programs that CTest
// runs side by side can share the file.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Installed once by the test main when MORVA_SKIP_LOG is set.
class SkipLog final : public ::testing::EmptyTestEventListener {
public:
    explicit SkipLog(std::string path) : m_path(std::move(path)) {}
    void OnTestPartResult(const ::testing::TestPartResult& result) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;

private:
    std::string m_path;
    std::string m_reason;
};

} // namespace testsupport
