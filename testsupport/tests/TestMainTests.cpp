// The test mains' promise (the plain one and the user-interface one, which both build this file):
// no test reaches the developer's own settings.
#include "testsupport/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

TEST(TestMain, SettingsGoToAPrivateFolderOfTheRunNotTheUsersOwn) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(configHome, nullptr);
    const std::filesystem::path folder(configHome);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(folder.filename().string().rfind("morva-test", 0), 0u) << folder;
}
