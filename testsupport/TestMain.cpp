// The main of every test program: GoogleTest with the engine's log shown for failing tests only.
#include "testsupport/FailureLogListener.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FailureLogListener);
    return RUN_ALL_TESTS();
}
