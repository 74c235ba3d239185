#include "platform/dispatch/Dispatch.h"
#include "testsupport/TempDir.h"
#include "vesk/foundation/AbandonedScratch.h"
#include "vesk/foundation/PendingSaves.h"
#include "vesk/foundation/Utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <string>
#include <string_view>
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

// Runs `record` in a child process, which is then killed with what it recorded.
void recordInAKilledProcess(const std::function<void(std::vector<fs::PendingSave>&)>& record) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<fs::PendingSave> records;
        record(records);
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
}

bool exists(const std::string& path) {
    return sfs::exists(sfs::symlink_status(path));
}

} // namespace

// Whatever moment a kill stops a save at, the next start removes what the save made and only that:
// a staging folder under way or emptied with its mark gone goes; one that holds something unmarked,
// and a link, a copy or a folder of the user's in its place stay. Every record goes.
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
        {"an unmarked folder holding what is not ours",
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

// A record names a path and nothing more: the next start removes there only an empty staging folder
// or, beside an export's file, the temporary files of ours, reached without a link, and never one
// with another hard link; whatever else is there stays.
TEST(PendingSaves, ARecordReachesOnlyOurOwnNamesWithoutLinks) {
    TempDir folder;
    const std::string real = folder / "real", link = folder / "link";
    sfs::create_directories(real);
    for (const char* made : {"/.morva-copyAbCdEf", "/plain", "/.morva-copy1"})
        sfs::create_directory(real + made);
    for (const char* made : {"/.song.wav.morva-export1-2-3", "/.take.wav.morva-export1-2-4", "/.song.wav"})
        TempDir::writeAll(real + made, "samples");
    sfs::create_hard_link(real + "/.take.wav.morva-export1-2-4", real + "/take.wav");
    struct Case {
        std::string recorded;
        bool exportFile;
        // What the clean-up may reach, and whether it goes.
        std::string left;
        bool gone;
    };
    const std::string songExport = real + "/.song.wav.morva-export1-2-3";
    const std::vector<Case> cases{
        {link + "/.morva-copyAbCdEf", false, real + "/.morva-copyAbCdEf", false},
        {real + "/plain", false, real + "/plain", false},
        {real + "/.morva-copy1", false, real + "/.morva-copy1", false},
        {link + "/song.wav", true, songExport, false},
        {real + "/take.wav", true, real + "/.take.wav.morva-export1-2-4", false},
        {real + "/song.wav", true, songExport, true},
        {real + "/.morva-copyAbCdEf", false, real + "/.morva-copyAbCdEf", true},
    };
    // Each case is cleaned up on its own, in order: the first ones leave what the last two remove.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        // The link comes after the record, as a folder swapped for one meanwhile.
        sfs::remove(link);
        recordInAKilledProcess([&](std::vector<fs::PendingSave>& records) {
            records.push_back(c.exportFile ? fs::PendingSave::recordExport(c.recorded)
                                           : fs::PendingSave::record(c.recorded));
        });
        sfs::create_directory_symlink(real, link);
        ASSERT_EQ(pendingEntries(), 1u);
        EXPECT_EQ(fs::removeLeftoversOfKilledSaves(), 1u);
        EXPECT_EQ(pendingEntries(), 0u);
        EXPECT_EQ(exists(c.left), !c.gone);
    }
    EXPECT_EQ(TempDir::readAll(real + "/take.wav"), "samples");
    EXPECT_EQ(TempDir::readAll(real + "/.song.wav"), "samples");
}

// A document that a killed save moved aside for its copy goes back to its place when nothing took
// it, and stays beside the new one otherwise; either way the user is told where it is.
TEST(PendingSaves, ADocumentSetAsideByAKilledSaveIsPutBackAndTold) {
    TempDir folder;
    std::vector<std::string> told;
    vesk::utils::os::setAlertPresenter(
        [&](const std::string& message, const std::string& text) { told.push_back(message + " " + text); });
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "the copy took the name" : "killed between the renames");
        const std::string place = folder / (replaced ? "new.mrv" : "song.mrv");
        const std::string aside =
            folder / (replaced ? "new (previous version).mrv" : "song (previous version).mrv");
        sfs::create_directories(aside);
        TempDir::writeAll(aside + "/samples", "previous");
        if (replaced) {
            sfs::create_directories(place);
            TempDir::writeAll(place + "/samples", "saved");
        }
        recordInAKilledProcess([&](std::vector<fs::PendingSave>& records) {
            records.push_back(fs::PendingSave::recordSetAside(aside, place));
        });
        told.clear();
        EXPECT_EQ(fs::removeLeftoversOfKilledSaves(), 1u);
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return !told.empty(); }));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("Morva was stopped while it saved a document."), std::string::npos) << told[0];
        if (replaced) {
            EXPECT_EQ(TempDir::readAll(place + "/samples"), "saved");
            EXPECT_EQ(TempDir::readAll(aside + "/samples"), "previous");
            EXPECT_NE(
                told[0].find("its previous version is \u201Cnew (previous version).mrv\u201D beside it"),
                std::string::npos)
                << told[0];
        } else {
            EXPECT_EQ(TempDir::readAll(place + "/samples"), "previous");
            EXPECT_FALSE(exists(aside));
            EXPECT_NE(told[0].find("The previous version of \u201Csong.mrv\u201D was put back in"),
                      std::string::npos)
                << told[0];
        }
    }
    vesk::utils::os::setAlertPresenter(nullptr);
}

// A record is the state folder's to read, not the user's to trust: one that names anything but a
// folder or link a save set aside beside its place, reached without links, moves nothing.
TEST(PendingSaves, ACraftedSetAsideRecordMovesNothing) {
    TempDir folder;
    std::vector<std::string> told;
    vesk::utils::os::setAlertPresenter(
        [&](const std::string& message, const std::string&) { told.push_back(message); });
    const std::string real = folder / "real", link = folder / "link";
    sfs::create_directories(real + "/sub");
    sfs::create_directory_symlink(real, link);
    const std::string aside = real + "/song (previous version).mrv";
    struct Case {
        const char* what;
        std::string recordedAside, recordedPlace, left;
    };
    const std::vector<Case> cases{
        {"not a set-aside name", real + "/thesis.mrv", real + "/song.mrv", real + "/thesis.mrv"},
        {"a dot-dot", real + "/sub/../song (previous version).mrv", real + "/sub/../song.mrv", aside},
        {"through a link", link + "/song (previous version).mrv", link + "/song.mrv", aside},
        {"a plain file", aside, real + "/song.mrv", aside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string_view(c.what) == "a plain file")
            TempDir::writeAll(aside, "notes");
        else
            sfs::create_directories(c.left);
        recordInAKilledProcess([&](std::vector<fs::PendingSave>& records) {
            records.push_back(fs::PendingSave::recordSetAside(c.recordedAside, c.recordedPlace));
        });
        told.clear();
        EXPECT_EQ(fs::removeLeftoversOfKilledSaves(), 1u);
        dispatch::drainMainQueue();
        EXPECT_TRUE(told.empty());
        EXPECT_TRUE(exists(c.left));
        EXPECT_FALSE(exists(real + "/song.mrv"));
        sfs::remove_all(c.left);
    }
    vesk::utils::os::setAlertPresenter(nullptr);
}

// A records folder that cannot be written (here a link that loops) lets saves go on without a
// record, and the user is told so once, in words.
TEST(PendingSaves, ARecordsFolderThatCannotBeWrittenIsToldOnce) {
    TempDir state;
    sfs::create_directories(state / "morva");
    sfs::create_directory_symlink(state / "morva/pending-saves", state / "morva/pending-saves");
    const char* kept = std::getenv("XDG_STATE_HOME");
    const std::string before = kept ? kept : "";
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    std::vector<std::string> told;
    vesk::utils::os::setAlertPresenter(
        [&](const std::string& message, const std::string& text) { told.push_back(message + " " + text); });
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(fs::PendingSave::record(state / ".morva-copyAbCdEf").isValid());
    dispatch::drainMainQueue();
    vesk::utils::os::setAlertPresenter(nullptr);
    if (kept)
        ::setenv("XDG_STATE_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Morva cannot keep its records of saves under way."), std::string::npos)
        << told[0];
    EXPECT_NE(told[0].find("it is a link that leads round in a loop"), std::string::npos) << told[0];
}
