// Exports through symbolic links: the file the links lead to gets the new contents and the links
// stay; a target folder that takes no files fails before anything is encoded.
#include "testsupport/TempDir.h"
#include "vesk/audiofile/PendingFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

using testsupport::TempDir;

// Writes text through a PendingFile as a writer does: its own descriptor, closed, then committed.
bool exportText(const std::string& path, const std::string& text) {
    PendingFile pending;
    const int fd = pending.create(Path(path));
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    pending.wrote();
    ::close(fd);
    return pending.syncAndCommit(written);
}

TEST(PendingFile, AnExportThroughLinksReplacesTheirTargetAndKeepsThem) {
    TempDir dir;
    std::filesystem::create_directory(dir / "music");
    const std::string song = dir / "music/song.wav";
    TempDir::writeAll(song, "old");
    ::chmod(song.c_str(), 0604);
    std::filesystem::create_symlink(song, dir / "link.wav");
    std::filesystem::create_symlink("link.wav", dir / "chain.wav");
    std::filesystem::create_symlink(dir / "music/new.wav", dir / "dangling.wav");

    ASSERT_TRUE(exportText(dir / "chain.wav", "new"));
    EXPECT_EQ(TempDir::readAll(song), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "chain.wav"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.wav"));
    struct stat info {};
    ASSERT_EQ(::stat(song.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);

    ASSERT_TRUE(exportText(dir / "dangling.wav", "created"));
    EXPECT_EQ(TempDir::readAll(dir / "music/new.wav"), "created");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.wav"));

    // A failed export leaves the target as it was, and no temporary file beside it.
    PendingFile abandoned;
    const int fd = abandoned.create(Path(dir / "link.wav"));
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(abandoned.syncAndCommit(false));
    EXPECT_EQ(TempDir::readAll(song), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "music"), {}), 2);
}

TEST(PendingFile, AFlushBehindTheWriterThatFailsKeepsTheTargetAsItWas) {
    TempDir dir;
    TempDir::writeAll(dir / "song.wav", "old");
    foundation::testing::failNth(foundation::testing::FileOperation::FlushData, 1);
    errno = 0;
    EXPECT_FALSE(exportText(dir / "song.wav", std::string(foundation::FlushBehind::kDefaultStep, 'x')));
    EXPECT_EQ(errno, ENOSPC);
    foundation::testing::clearFailures();
    EXPECT_EQ(TempDir::readAll(dir / "song.wav"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PendingFile, AFolderThatTakesNoFilesFailsBeforeWriting) {
    TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    // Permissions do not stop root; a kernel folder that takes no new files does.
    const std::string folder = ::access((dir / "locked").c_str(), W_OK) == 0 ? "/proc/self" : dir / "locked";
    std::filesystem::create_symlink(folder + "/out.wav", dir / "out.wav");
    PendingFile pending;
    EXPECT_EQ(pending.create(Path(dir / "out.wav")), -1);
    EXPECT_TRUE(pending.temporaryPath().empty());
    ::chmod((dir / "locked").c_str(), 0755);
}

} // namespace
} // namespace vesk
