/*
 * Checks that deleteTemporaryBundle removes a bundle made under a temporary path, and returns
 * false, leaving the disk as it was, for a folder elsewhere or an empty path.
 */
#include "morva/project/TemporaryBundle.h"

#include "testsupport/TempDir.h"
#include "vesk/foundation/Utils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(TemporaryBundle, RemovesABundleOfTheScratchDirectoryAndNothingElse) {
    const vesk::Path scratch = vesk::utils::fs::tempFilePathWithFileExtension("mrv");
    ASSERT_FALSE(scratch.string().empty());
    // The inner directory makes the bundle non-empty, so it goes only if the removal is recursive.
    fs::create_directories(fs::path(scratch.string()) / "Clip");
    EXPECT_TRUE(deleteTemporaryBundle(scratch));
    EXPECT_FALSE(fs::exists(scratch.string()));

    testsupport::TempDir userFolder;
    const std::string chosen = userFolder / "Chosen.mrv";
    fs::create_directories(chosen);
    EXPECT_FALSE(deleteTemporaryBundle(vesk::Path(chosen))) << "a bundle the user chose stays";
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_FALSE(deleteTemporaryBundle(vesk::Path())) << "no bundle at all";
}

} // namespace
