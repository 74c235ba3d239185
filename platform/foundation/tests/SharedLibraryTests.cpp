/*
 * Checks that a SharedLibrary looks each name up across the libraries it opened, and that
 * complete() is false once a file or a function is missing.
 */
#include "platform/foundation/SharedLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

struct MathAndZlib {
    double (*cos)(double) = nullptr;
    decltype(&::zlibVersion) zlibVersion = nullptr;
};

TEST(SharedLibrary, FindsEachFunctionInWhicheverOpenedLibraryHasIt) {
    foundation::SharedLibrary library({"libm.so.6", "libz.so.1"});
    MathAndZlib table;
    library.resolve("cos", table.cos);
    library.resolve("zlibVersion", table.zlibVersion);
    ASSERT_TRUE(library.complete());
    EXPECT_EQ(table.cos(0.0), 1.0);
    // Compares the header built against with the library loaded, so both must be of the same
    // version.
    EXPECT_STREQ(table.zlibVersion(), ZLIB_VERSION);
}

TEST(SharedLibrary, AMissingFileOrFunctionLeavesItIncomplete) {
    MathAndZlib table;
    foundation::SharedLibrary missingFile({"libm.so.6", "libmorva-not-installed.so.1"});
    missingFile.resolve("cos", table.cos);
    EXPECT_FALSE(missingFile.complete());

    foundation::SharedLibrary missingFunction({"libm.so.6"});
    missingFunction.resolve("cos", table.cos);
    missingFunction.resolve("zlibVersion", table.zlibVersion);
    // A failed lookup leaves the pointer null, so it must not be called.
    EXPECT_EQ(table.zlibVersion, nullptr);
    EXPECT_FALSE(missingFunction.complete());

    // An empty list counts as incomplete too.
    EXPECT_FALSE(foundation::SharedLibrary({}).complete());
}

} // namespace
