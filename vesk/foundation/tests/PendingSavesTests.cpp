#include "testsupport/TempDir.h"
#include "vesk/foundation/AbandonedScratch.h"
#include "vesk/foundation/PendingSaves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = vesk::utils::fs;
namespace sfs = std::filesystem;
using testsupport::TempDir;

namespace {

size_t pendingEntries() {
    std::error_code ec;
    size_t count = 0;
    for (sfs::directory_iterator it(fs::pendingSavesFolder(), ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}

// Runs `leave` in a child process on a staging folder made for a save into base, then kills the
// child; returns the folder's path.
std::string killedSave(const std::string& base, const std::function<void(const std::string&)>& leave) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        auto staging =
            fs::ScratchFolder::create(base, ".morva-copy", fs::ScratchFolder::Recorded::AsPendingSave);
        if (!staging.isValid()) ::_exit(1);
        try {
            leave(staging.path());
        } catch (...) {
            ::_exit(2);
        }
        (void)!::write(pipe[1], staging.path().data(), staging.path().size());
        ::raise(SIGKILL);
    }
    ::close(pipe[1]);
    std::string path;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        path.append(buffer, size_t(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
    return path;
}

bool exists(const std::string& path) {
    return sfs::exists(sfs::symlink_status(path));
}

} // namespace

// Whatever moment a kill stops a save at, the next start removes what the save made and only that:
// a staging folder under way or emptied with its mark gone goes; one that holds the old destination
// unmarked, and a link, a copy or a folder of the user's in its place stay. Every record goes.
TEST(PendingSaves, TheNextStartRemovesOnlyWhatKilledSavesMadeAndMarked) {
    TempDir folder;
    const std::string mine = folder / "mine";
    sfs::create_directories(mine);
    TempDir::writeAll(mine + "/notes.txt", "mine");
    const std::string mark = "/" + std::string(fs::kScratchMarkerName);
    struct Case {
        const char* left;
        std::function<void(const std::string&)> leave;
        bool gone;
    };
    const std::vector<Case> cases{
        {"a copy under way",
         [](const std::string& staging) {
             sfs::create_directories(staging + "/copy/clip");
             TempDir::writeAll(staging + "/copy/clip/samples", "partial");
         },
         true},
        {"an emptied folder whose mark went",
         [&](const std::string& staging) { sfs::remove(staging + mark); }, true},
        {"the old destination moved aside unmarked",
         [](const std::string& staging) {
             sfs::remove(staging + "/" + std::string(fs::kScratchMarkerName));
             TempDir::writeAll(staging + "/old", "the only copy");
         },
         false},
        {"a link in its place",
         [&](const std::string& staging) {
             sfs::copy_file(staging + mark, mine + mark);
             sfs::remove_all(staging);
             sfs::create_directory_symlink(mine, staging);
         },
         false},
        {"a copy in its place",
         [&](const std::string& staging) {
             TempDir::writeAll(staging + "/take", "kept");
             sfs::rename(staging, staging + "-moved");
             sfs::copy(staging + "-moved", staging, sfs::copy_options::recursive);
         },
         false},
    };
    std::vector<std::string> left;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string base = folder / std::to_string(i);
        sfs::create_directories(base);
        left.push_back(killedSave(base, cases[i].leave));
        ASSERT_FALSE(left.back().empty()) << cases[i].left;
    }
    // A save of this process's, under way.
    auto running =
        fs::ScratchFolder::create(folder.path(), ".morva-copy", fs::ScratchFolder::Recorded::AsPendingSave);
    ASSERT_TRUE(running.isValid());
    ASSERT_EQ(pendingEntries(), cases.size() + 1);

    EXPECT_EQ(fs::removeLeftoversOfKilledSaves(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(exists(left[i]), !cases[i].gone) << cases[i].left;
    EXPECT_EQ(TempDir::readAll(left[2] + "/old"), "the only copy");
    EXPECT_EQ(TempDir::readAll(mine + "/notes.txt"), "mine");
    EXPECT_EQ(TempDir::readAll(left[4] + "/take"), "kept");
    EXPECT_EQ(TempDir::readAll(left[4] + "-moved/take"), "kept");
    EXPECT_TRUE(exists(running.path() + mark));
    EXPECT_EQ(pendingEntries(), 1u);
    EXPECT_TRUE(running.remove());
    EXPECT_EQ(pendingEntries(), 0u);
}
