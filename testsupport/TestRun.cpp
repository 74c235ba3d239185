#include "testsupport/TestRun.h"

#include "testsupport/FailureLogListener.h"
#include "testsupport/SkipLog.h"
#include "testsupport/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

// The plug-in scanner of this build (morva_build_paths), which test programs, lying elsewhere in the
// build tree than the program, do not find relative to themselves.
extern const char kTestsPluginScanner[];

namespace testsupport {

int runTests(int& argc, char** argv, const std::function<int()>& runAll) {
    const TempDir configHome, stateHome;
    if (configHome.path().empty() || ::setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1) != 0) {
        std::fprintf(stderr, "cannot make a private XDG_CONFIG_HOME for the tests\n");
        return 1;
    }
    // The record of pending saves is kept there.
    if (stateHome.path().empty() || ::setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1) != 0) {
        std::fprintf(stderr, "cannot make a private XDG_STATE_HOME for the tests\n");
        return 1;
    }
    if (::setenv("MORVA_PLUGIN_SCANNER", kTestsPluginScanner, 0) != 0) {
        std::fprintf(stderr, "cannot name the plug-in scanner for the tests\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureLogListener);
    if (const char* skipLog = std::getenv("MORVA_SKIP_LOG"); skipLog && *skipLog)
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(skipLog));
    return runAll();
}

} // namespace testsupport
