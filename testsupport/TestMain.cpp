// The main of every test program that needs nothing shared beyond the common run.
#include "testsupport/TestRun.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    return testsupport::runTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}
