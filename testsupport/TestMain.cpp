// The main of every test program: GoogleTest with the engine's log shown for failing tests only, and
// a private configuration folder, so no test reads or writes the developer's own settings.
#include "testsupport/FailureLogListener.h"
#include "testsupport/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const testsupport::TempDir configHome;
    if (configHome.path().empty() || ::setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1) != 0) {
        std::fprintf(stderr, "cannot make a private XDG_CONFIG_HOME for the tests\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FailureLogListener);
    return RUN_ALL_TESTS();
}
