/*
 * Tests opening, reading, writing, flushing, locking and atomic replacement on real files in a
 * temporary folder. Disk errors are provoked with failNth, which makes a chosen call of one kind
 * of operation fail with ENOSPC. Such a plan is not tied to a File object, so it has to be cleared
 * before it can reach an unrelated call. Several tests also count or list the folder's entries, so
 * that a temporary file left behind, or one wrongly removed, makes them fail.
 */
#include "platform/foundation/File.h"
#include "platform/foundation/FlushBehind.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using foundation::File;
using foundation::testing::FileOperation;

namespace {

using testsupport::TempDir;

class FileTest : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT has ended the test early, so a planned failure that was
    // never reached does not hit the next test.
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
    // The second write stores only "ef" of its four bytes. The third goes through again, so the
    // file ends as "abcd" + "ef" + "ijkl".
    EXPECT_EQ(file.write("efgh", 4), 2);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(file.write("ijkl", 4), 4);
    file.close();
    EXPECT_EQ(TempDir::readAll(dir / "f"), "abcdefijkl");
}

TEST_F(FileTest, PlannedFailuresOfEachOperationReportEnospc) {
    File file;
    ASSERT_TRUE(file.open(dir / "f", File::Mode::ReadWrite));
    // Without a short write the call returns -1 and stores nothing, which is why the size is still
    // 0 further down.
    foundation::testing::failNth(FileOperation::Write, 1, /*shortWrite=*/false);
    foundation::testing::failNth(FileOperation::Flush, 1);
    foundation::testing::failNth(FileOperation::Truncate, 1);
    foundation::testing::failNth(FileOperation::Rename, 1);
    // Each operation is counted separately, so the calls below need not come in the order of these
    // plans.
    foundation::testing::failNth(FileOperation::FlushData, 1);
    errno = 0;
    EXPECT_EQ(file.writeAt(0, "abcd", 4), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(file.flush());
    EXPECT_FALSE(file.flushData());
    EXPECT_FALSE(file.truncate(0));
    EXPECT_FALSE(foundation::renameFile(dir / "f", dir / "g"));
    EXPECT_EQ(file.size(), 0);
    // Each failure happens once; the next call goes through.
    EXPECT_EQ(file.writeAt(0, "abcd", 4), 4);
    EXPECT_TRUE(file.flush());
    EXPECT_TRUE(file.flushData());
    EXPECT_TRUE(file.truncate(2));
    EXPECT_TRUE(foundation::renameFile(dir / "f", dir / "g"));
    // The four bytes written on the second try were cut to two before the rename.
    EXPECT_EQ(TempDir::readAll(dir / "g"), "ab");
}

// The write-back error a flush behind the writer meets is the system's only report of it, so
// finishing must hand it on; a file that has not grown by a step is not flushed at all.
TEST_F(FileTest, FlushingBehindAWriterReportsItsFailureWhenItFinishes) {
    // With a step of 0 the four written bytes are enough to start a flush; with a step of 1 << 20
    // bytes they are far too few.
    const struct {
        int64_t step;
        bool flushed;
    } cases[] = {{0, true}, {int64_t{1} << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        File file;
        ASSERT_TRUE(file.open(dir / "f", File::Mode::Append));
        foundation::FlushBehind behind(dir / "f", c.step);
        foundation::testing::failNth(FileOperation::FlushData, 1);
        EXPECT_EQ(file.write("abcd", 4), 4);
        behind.wrote();
        // Reset after wrote(), so an ENOSPC seen below must have been set by finish() itself.
        errno = 0;
        // In the second case the planned failure is still waiting, so success here also shows that
        // finish() does not flush by itself.
        EXPECT_EQ(behind.finish(), !c.flushed);
        EXPECT_EQ(errno, c.flushed ? ENOSPC : 0);
        foundation::testing::clearFailures();
    }
}

TEST_F(FileTest, AppendWritesLandAtTheEndAndReadsStopThere) {
    TempDir::writeAll(dir / "f", "head");
    File file;
    ASSERT_TRUE(file.open(dir / "f", File::Mode::Append));
    EXPECT_EQ(file.write("tail", 4), 4);
    EXPECT_EQ(file.size(), 8);
    char buffer[16] = {};
    // The file holds the 8 bytes "headtail", so from offset 2 only 6 of the 16 requested bytes
    // exist.
    EXPECT_EQ(file.readAt(2, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "adtail");
    // Reading exactly at the end gives 0, not an error.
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
    // Counted while the file is still open and readable, so the name is absent during use and not
    // just after closing.
    EXPECT_EQ(dir.entryCount(), 0u);
}

TEST_F(FileTest, AtomicWriteReplacesContentAndKeepsPermissions) {
    TempDir::writeAll(dir / "f", "old contents");
    ASSERT_EQ(::chmod((dir / "f").c_str(), 0640), 0);
    ASSERT_TRUE(foundation::writeFileAtomically(dir / "f", "new", 3));
    EXPECT_EQ(TempDir::readAll(dir / "f"), "new");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST_F(FileTest, FailedAtomicWriteLeavesOldFileAndNoTemporary) {
    // The cases stop the replacement at different stages: after part of the text, before any of
    // it, at the flush and at the rename. Until the rename has succeeded, the old file must stay
    // whole.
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
        // Drops whatever is left of this plan before the next case writes its starting file.
        foundation::testing::clearFailures();
    }
}

namespace {

// A folder this process cannot write in: a folder without write permission, or, for a user the
// permissions do not stop (root), a kernel folder that takes no new files.
std::string readOnlyFolder(const TempDir& dir) {
    const std::string folder = dir / "locked";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    // Mode 0555 does not stop root, so access() is asked for the actual answer instead of relying
    // on the mode.
    return ::access(folder.c_str(), W_OK) == 0 ? std::string("/proc/self") : folder;
}

} // namespace

TEST_F(FileTest, AReplacementThroughLinksWritesTheirTargetAndKeepsTheLinks) {
    std::filesystem::create_directory(dir / "elsewhere");
    const std::string target = dir / "elsewhere/real.txt";
    TempDir::writeAll(target, "old");
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, dir / "direct");
    std::filesystem::create_symlink("direct", dir / "chain"); // relative, two links deep
    // The link's target does not exist yet but its folder does, so writing through the link has to
    // create new.txt.
    std::filesystem::create_symlink(dir / "elsewhere/new.txt", dir / "dangling");

    struct Case {
        const char* link;
        std::string writes;
    };
    // The order matters at the end of the test: "chain" is the last case to write the shared
    // target, so its text is what must survive the refused write.
    for (const Case& c :
         {Case{"direct", target}, Case{"chain", target}, Case{"dangling", dir / "elsewhere/new.txt"}}) {
        SCOPED_TRACE(c.link);
        const std::string text = std::string("through ") + c.link;
        ASSERT_TRUE(foundation::writeFileAtomically(dir / c.link, text.data(), text.size()));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / c.link));
        EXPECT_EQ(TempDir::readAll(c.writes), text);
    }
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The two entries are real.txt and new.txt. The temporary belongs in the target's folder, so
    // this is the folder to count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "elsewhere"), {}), 2)
        << "no temporary left";

    // A document's own files are never replaced through a link.
    EXPECT_FALSE(foundation::writeFileAtomically(dir / "direct", "x", 1, foundation::Links::Refuse));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(TempDir::readAll(target), "through chain");
}

TEST_F(FileTest, AReplacementInAFolderThatTakesNoFilesFailsBeforeWriting) {
    // The folder "locked" exists even when /proc/self is returned, so restoring its mode at the
    // end works either way.
    const std::string folder = readOnlyFolder(dir);
    // The link itself sits in a writable folder; only its target's folder refuses files, and that
    // is the one the message must name.
    std::filesystem::create_symlink(folder + "/target", dir / "link");
    foundation::Replacement replacement;
    std::string why;
    EXPECT_FALSE(replacement.begin(dir / "link", foundation::Links::Follow, &why));
    EXPECT_NE(why.find("cannot write in the folder " + folder), std::string::npos) << why;
    EXPECT_TRUE(replacement.temporaryPath().empty());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    ::chmod((dir / "locked").c_str(), 0755);
}

TEST_F(FileTest, SpecialFilesAndRefusedLinksDoNotOpen) {
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    File file;
    for (const auto mode : {File::Mode::Read, File::Mode::ReadWrite}) {
        EXPECT_FALSE(file.open(fifo, mode)) << "a FIFO with no writer would block the open";
        EXPECT_EQ(errno, EINVAL);
    }
    // ReadWrite creates a file that is missing, so following this link would make "missing"
    // appear.
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_FALSE(file.open(dir / "dangling", File::Mode::ReadWrite, foundation::Links::Refuse));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << "nothing is created through the link";
    // The kind is that of the entry itself, not of what it points to, so even a dangling link has
    // one.
    EXPECT_EQ(foundation::entryKind(dir / "dangling"), foundation::EntryKind::Link);
    EXPECT_EQ(foundation::unexpectedEntry(fifo, foundation::EntryKind::File),
              fifo + " is a special file (device, FIFO or socket) where a file belongs");
}

TEST_F(FileTest, AFolderLockHasOneHolderAtATime) {
    foundation::FolderLock first, second;
    ASSERT_TRUE(first.tryLock(dir.path()));
    // The lock belongs to the FolderLock object and not to the process, so a second object in the
    // same process is refused too.
    EXPECT_FALSE(second.tryLock(dir.path()));
    EXPECT_EQ(errno, EWOULDBLOCK);
    foundation::FolderLock moved = std::move(first);
    // Moving hands the lock over without a gap; only unlocking the new holder frees the folder.
    EXPECT_FALSE(second.tryLock(dir.path()));
    moved.unlock();
    EXPECT_TRUE(second.tryLock(dir.path()));
}

TEST(ReplacementTemporaryName, OnlyTheNamesReplacementGivesAreRecognised) {
    struct Case {
        const char* name;
        bool temporary;
    };
    // A name needs a leading dot, a non-empty target name, then ".tmp" and exactly three groups of
    // digits joined by hyphens. "..tmp1-2-3" fails for its empty target name, while in
    // ".a.tmp.b.tmp1-2-3" the last ".tmp" is the one that counts.
    for (const Case c :
         {Case{".index.plist.tmp123-4-56789", true}, Case{".a.tmp1-2-3", true},
          Case{".a.tmp.b.tmp1-2-3", true}, Case{"index.plist.tmp1-2-3", false}, Case{"..tmp1-2-3", false},
          Case{".a.tmp1-2", false}, Case{".a.tmp1-2-3-4", false}, Case{".a.tmp1--3", false},
          Case{".a.tmp1-2-3x", false}, Case{".a.tmp1-2-", false}, Case{".a.tmp", false}, Case{"", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foundation::isReplacementTemporaryName(c.name), c.temporary);
    }
    // Another kind's names are not this kind's.
    EXPECT_TRUE(foundation::isReplacementTemporaryName(".a.wav.part1-2-3", "part"));
    // Without a second argument the kind is "tmp", so a "part" name does not match.
    EXPECT_FALSE(foundation::isReplacementTemporaryName(".a.wav.part1-2-3"));
    EXPECT_FALSE(foundation::isReplacementTemporaryName(".a.wav.tmp1-2-3", "part"));
}

// A writer killed before its commit leaves its temporary file; the clean-up takes only such files
// of its kind whose writer is gone, never one still written, a link, a folder or a file shared by
// another hard link.
TEST_F(FileTest, AbandonedReplacementsGoAndEverythingElseStays) {
    // Uses a child process because the writer has to be gone. Its exit status tells the parent
    // whether the temporary was really begun.
    const auto leaveTemporary = [&](const std::string& target) {
        const pid_t child = ::fork();
        if (child == 0) {
            foundation::Replacement replacement;
            const bool begun = replacement.begin(target, foundation::Links::Follow, nullptr, "part");
            if (begun) (void)replacement.file().write("cut short", 9);
            ::_exit(begun ? 0 : 1); // no destructor runs, as in a kill
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(status, 0);
    };
    leaveTemporary(dir / "a.wav");
    leaveTemporary(dir / "a.wav");
    // Goes by name alone, so it also lists the link, the hard link and the folder made below,
    // which the clean-up must tell apart by other means.
    const auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (foundation::isReplacementTemporaryName(entry.path().filename(), "part"))
                names.push_back(entry.path().filename());
        return names;
    };
    ASSERT_EQ(leftovers().size(), 2u);

    TempDir::writeAll(dir / "mine.txt", "mine");
    TempDir::writeAll(dir / ".other.tmp1-2-3", "another kind");
    // From here on, each entry has a valid "part" name but must be kept for what it is: a link, a
    // file with a second name, and a folder.
    std::filesystem::create_symlink(dir / "mine.txt", dir / ".link.part1-2-3");
    std::filesystem::create_hard_link(dir / "mine.txt", dir / ".shared.part1-2-4");
    std::filesystem::create_directory(dir / ".folder.part1-2-5");
    foundation::Replacement running;
    ASSERT_TRUE(running.begin(dir / "b.wav", foundation::Links::Follow, nullptr, "part"));

    // Only the two files left by the children count; the replacement begun just above is still
    // open in this process.
    EXPECT_EQ(foundation::removeAbandonedReplacements(dir.path(), "part"), 2u);
    std::vector<std::string> expected{std::filesystem::path(running.temporaryPath()).filename(),
                                      ".link.part1-2-3", ".shared.part1-2-4", ".folder.part1-2-5"};
    std::vector<std::string> left = leftovers();
    // Directory iteration has no set order, so both lists are sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    // Reachable through both the link and the hard link, so its text shows that neither path led
    // to a deletion.
    EXPECT_EQ(TempDir::readAll(dir / "mine.txt"), "mine");
    EXPECT_EQ(TempDir::readAll(dir / ".other.tmp1-2-3"), "another kind");
    // Still locked until it has its name: the one under way is never taken.
    ASSERT_EQ(running.file().write("whole", 5), 5);
    EXPECT_TRUE(running.commit());
    EXPECT_EQ(TempDir::readAll(dir / "b.wav"), "whole");
}

TEST_F(FileTest, AReplacementThatKeepsAnExistingFileTakesOnlyAFreeName) {
    foundation::Replacement replacement;
    ASSERT_TRUE(replacement.begin(dir / "new.wav", foundation::Links::Refuse));
    ASSERT_EQ(replacement.file().write("new", 3), 3);
    // The name was free at begin() and is taken only now, so commit() itself has to notice.
    TempDir::writeAll(dir / "new.wav", "taken meanwhile");
    errno = 0;
    EXPECT_FALSE(replacement.commit(foundation::Existing::Keep));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TempDir::readAll(dir / "new.wav"), "taken meanwhile");
    // The one entry is new.wav: the refused commit has removed its own temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary is left";

    // The same object can begin again after a failed commit.
    ASSERT_TRUE(replacement.begin(dir / "free.wav", foundation::Links::Refuse));
    ASSERT_EQ(replacement.file().write("free", 4), 4);
    EXPECT_TRUE(replacement.commit(foundation::Existing::Keep));
    EXPECT_EQ(TempDir::readAll(dir / "free.wav"), "free");
}
