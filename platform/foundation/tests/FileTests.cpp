#include "platform/foundation/File.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using foundation::File;
using foundation::testing::FileOperation;

namespace {

using testsupport::TempDir;

class FileTest : public ::testing::Test {
protected:
    void TearDown() override { foundation::testing::clearFailures(); }
    TempDir dir;
};

} // namespace

TEST_F(FileTest, NthWriteComesUpShortOnceLikeAFullDisk) {
    File file;
    ASSERT_TRUE(file.open(dir / "f", File::Mode::Append));
    foundation::testing::failNth(FileOperation::Write, 2);
    EXPECT_EQ(file.write("abcd", 4), 4);
    errno = 0;
    EXPECT_EQ(file.write("efgh", 4), 2);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(file.write("ijkl", 4), 4);
    file.close();
    EXPECT_EQ(TempDir::readAll(dir / "f"), "abcdefijkl");
}

TEST_F(FileTest, PlannedFailuresOfEachOperationReportEnospc) {
    File file;
    ASSERT_TRUE(file.open(dir / "f", File::Mode::ReadWrite));
    foundation::testing::failNth(FileOperation::Write, 1, /*shortWrite=*/false);
    foundation::testing::failNth(FileOperation::Flush, 1);
    foundation::testing::failNth(FileOperation::Truncate, 1);
    foundation::testing::failNth(FileOperation::Rename, 1);
    errno = 0;
    EXPECT_EQ(file.writeAt(0, "abcd", 4), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(file.flush());
    EXPECT_FALSE(file.truncate(0));
    EXPECT_FALSE(foundation::renameFile(dir / "f", dir / "g"));
    EXPECT_EQ(file.size(), 0);
    // Each failure happens once; the next call goes through.
    EXPECT_EQ(file.writeAt(0, "abcd", 4), 4);
    EXPECT_TRUE(file.flush());
    EXPECT_TRUE(file.truncate(2));
    EXPECT_TRUE(foundation::renameFile(dir / "f", dir / "g"));
    EXPECT_EQ(TempDir::readAll(dir / "g"), "ab");
}

TEST_F(FileTest, AppendWritesLandAtTheEndAndReadsStopThere) {
    TempDir::writeAll(dir / "f", "head");
    File file;
    ASSERT_TRUE(file.open(dir / "f", File::Mode::Append));
    EXPECT_EQ(file.write("tail", 4), 4);
    EXPECT_EQ(file.size(), 8);
    char buffer[16] = {};
    EXPECT_EQ(file.readAt(2, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "adtail");
    EXPECT_EQ(file.readAt(8, buffer, 4), 0);
}

TEST_F(FileTest, OpeningAMissingFileForReadingFails) {
    File file;
    EXPECT_FALSE(file.open(dir / "missing", File::Mode::Read));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file.isOpen());
}

TEST_F(FileTest, AnonymousFileLeavesNoNameBehind) {
    File file;
    ASSERT_TRUE(file.openAnonymous(dir.path()));
    EXPECT_EQ(file.write("scratch", 7), 7);
    char buffer[7];
    EXPECT_EQ(file.readAt(0, buffer, 7), 7);
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST_F(FileTest, AtomicWriteReplacesContentAndKeepsPermissions) {
    TempDir::writeAll(dir / "f", "old contents");
    ASSERT_EQ(::chmod((dir / "f").c_str(), 0640), 0);
    ASSERT_TRUE(foundation::writeFileAtomically(dir / "f", "new", 3));
    EXPECT_EQ(TempDir::readAll(dir / "f"), "new");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST_F(FileTest, FailedAtomicWriteLeavesOldFileAndNoTemporary) {
    for (auto [operation, shortWrite] : {std::pair{FileOperation::Write, true},
                                         {FileOperation::Write, false},
                                         {FileOperation::Flush, false},
                                         {FileOperation::Rename, false}}) {
        SCOPED_TRACE(static_cast<int>(operation));
        TempDir::writeAll(dir / "f", "old contents");
        foundation::testing::failNth(operation, 1, shortWrite);
        EXPECT_FALSE(foundation::writeFileAtomically(dir / "f", "new contents!", 13));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(TempDir::readAll(dir / "f"), "old contents");
        EXPECT_EQ(dir.entryCount(), 1u);
        foundation::testing::clearFailures();
    }
}
