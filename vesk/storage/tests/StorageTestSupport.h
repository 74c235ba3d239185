// Shared fixtures for the storage tests: a fresh directory per test, staircase samples and raw
// file helpers.
#pragma once

#include "platform/foundation/File.h"
#include "testsupport/Staircase.h"
#include "testsupport/TempDir.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace storage_test {

// Gives each test its own empty directory and clears planned disk failures afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = vesk::utils::fs::tempFilePathWithFileExtension("storagetest");
        ASSERT_FALSE(m_dir.empty());
        ASSERT_TRUE(vesk::utils::fs::createDir(m_dir));
    }
    void TearDown() override {
        foundation::testing::clearFailures();
        vesk::utils::fs::deleteItemAtPath(m_dir);
    }
    vesk::Path dir(const std::string& sub = "") const {
        return sub.empty() ? m_dir : m_dir.pathByAppendingPathComponent(sub);
    }

    vesk::Path m_dir;
};

// A test around one channel directory with its sample and index files.
class ChannelDirTest : public TempDirTest {
protected:
    vesk::Path channelDir() const { return dir("channel"); }
    vesk::Path samplesPath() const { return channelDir().pathByAppendingPathComponent("samples.float32"); }
    vesk::Path indexPath() const { return channelDir().pathByAppendingPathComponent("index.plist"); }
};

using testsupport::staircase;
using testsupport::TempDir;

inline std::string fileBytes(const vesk::Path& path) {
    return TempDir::readAll(path.string());
}

inline void writeFileBytes(const vesk::Path& path, const std::string& bytes) {
    TempDir::writeAll(path.string(), bytes);
}

inline long long fileLength(const vesk::Path& path) {
    return static_cast<long long>(fileBytes(path).size());
}

} // namespace storage_test
