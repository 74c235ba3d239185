// A test program the failure-log test runs: one passing and one failing test, both writing a log line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(LoggingSample, Passes) {
    std::fprintf(stderr, "log of a passing test\n");
}

TEST(LoggingSample, Fails) {
    std::fprintf(stderr, "log of a failing test\n");
    ADD_FAILURE() << "failing on purpose";
}

TEST(LoggingSample, Crashes) {
    std::fprintf(stderr, "log of a crashing test\n");
    std::abort();
}
