// The user's files through the real program, on the run's virtual X server without a sound server:
// a bundle whose samples a hard-linked snapshot shares, folders that are named like the program's
// scratch folders, a kill, a logout and a close while "Save as Morva Document…" copies a bundle, and
// the instance socket of a program that is quitting. Whatever happens, every file of the user's is as it
// was, byte for byte, or as the user saved it. Every wait is on something observable and bounded.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TaggedSoundFile.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <signal.h>
#include <sndfile.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace programtest;
namespace sfs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// Every regular file below folder, by its path relative to it, with its bytes; links as their
// targets. What a comparison of "byte for byte" compares.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : sfs::recursive_directory_iterator(folder)) {
        const std::string relative = sfs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            files[relative] = "-> " + sfs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[relative] = testsupport::TempDir::readAll(entry.path().string());
    }
    return files;
}

// The names in folder that start with prefix.
std::vector<std::string> entriesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : sfs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename());
    return names;
}

class UserFiles : public ProgramWithoutSound {
protected:
    void SetUp() override {
        ProgramWithoutSound::SetUp();
        if (!IsSkipped()) configureEngineForBundles();
    }

    // A bundle of `frames` frames of stereo noise saved at its one edited revision.
    static void writeNoiseBundle(const std::string& path, int64_t frames) {
        std::mt19937 generator{unsigned(frames)};
        std::uniform_int_distribution<int> level(-12000, 12000);
        std::vector<int16_t> samples(size_t(frames) * 2);
        for (int16_t& sample : samples)
            sample = int16_t(level(generator));
        writeSavedBundle(path, kRate, samples);
    }

    // The samples of the revision a bundle opens at, read without changing it.
    static std::optional<vesk::SampleChunk> savedSamples(const std::string& bundle) {
        vesk::WaveDocument document;
        auto opened = document.initWithDataAtPath(vesk::Path(bundle), false,
                                                  vesk::WaveDocument::BundleAccess::ReadOnly);
        if (!opened) return std::nullopt;
        vesk::SampleChunk chunk;
        const int64_t length = document.lengthInFrames(opened.value());
        if (document.readSamples(opened.value(), vesk::Range(0, length), chunk) != length)
            return std::nullopt;
        return chunk;
    }
};

// Each copy's sample files call every copy's saved revisions their own.
void expectSameSamples(const std::optional<vesk::SampleChunk>& got,
                       const std::optional<vesk::SampleChunk>& saved, const char* which) {
    ASSERT_TRUE(got && saved) << which << " did not open";
    EXPECT_TRUE(*got == *saved) << which << ": the saved samples changed";
}

} // namespace

// `cp -al` makes a quick snapshot of a large bundle: both copies share their sample files. An edit
// saved in one, more edits killed before their save, and each copy opened for editing again: every
// sample of each copy's saved revision is still there, and the shared files are not cut.
TEST_F(UserFiles, AHardLinkedSnapshotKeepsEverySampleOfBothCopies) {
    testsupport::TempDir folder;
    const std::string song = folder / "song.mrv", before = folder / "song-before.mrv";
    writeNoiseBundle(song, 2 * kRate);
    const testsupport::ToolRun snapshot = testsupport::runTool("cp -al '" + song + "' '" + before + "'");
    ASSERT_EQ(snapshot.exitCode, 0) << snapshot.output;
    const std::string samples0 = song + "/clip/channels/0/samples.float32";
    {
        RunningProgram morva(folder.path(), {"song.mrv"});
        const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
        ASSERT_TRUE(window) << "the editor window did not open";
        xdotool("windowfocus --sync " + *window);
        // A paste-mix of the whole document onto itself makes new samples for every frame.
        xdotool("key --clearmodifiers ctrl+a ctrl+c ctrl+shift+v");
        ASSERT_TRUE(windowTitled("Morva - song.mrv*", int(kStartSeconds)))
            << "the mix did not change the document";
        xdotool("key --clearmodifiers ctrl+s");
        ASSERT_TRUE(windowTitled("Morva - song.mrv", int(kStartSeconds))) << "the save did not end";
        const uintmax_t saved = sfs::file_size(samples0);
        xdotool("key --clearmodifiers ctrl+shift+v");
        ASSERT_TRUE(windowTitled("Morva - song.mrv*", int(kStartSeconds)));
        ASSERT_TRUE(waitUntil([&] { return sfs::file_size(samples0) > saved; }, kEndSeconds))
            << "the unsaved samples did not reach the sample file";
        ::kill(morva.pid(), SIGKILL);
        ASSERT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(-1));
    }
    ASSERT_GT(sfs::hard_link_count(samples0), 1u);
    const auto songSaved = savedSamples(song), beforeSaved = savedSamples(before);
    const auto songFiles = filesUnder(song), beforeFiles = filesUnder(before);

    for (const char* name : {"song-before.mrv", "song.mrv"}) {
        SCOPED_TRACE(name);
        RunningProgram morva(folder.path(), {name});
        const auto window = windowTitled(std::string("Morva - ") + name, int(kStartSeconds));
        ASSERT_TRUE(window) << "the bundle did not open";
        quitWithCtrlQ(morva, *window);
    }
    expectSameSamples(savedSamples(song), songSaved, "song.mrv");
    expectSameSamples(savedSamples(before), beforeSaved, "song-before.mrv");
    // Opening added peaks at most; everything else of both copies is as it was.
    const auto withoutPeaks = [](std::map<std::string, std::string> files) {
        std::erase_if(files, [](const auto& file) { return file.first.starts_with("peaks/"); });
        return files;
    };
    EXPECT_TRUE(withoutPeaks(filesUnder(song)) == withoutPeaks(songFiles)) << "song.mrv changed";
    EXPECT_TRUE(withoutPeaks(filesUnder(before)) == withoutPeaks(beforeFiles)) << "song-before.mrv changed";
}

// At start the program removes what a killed Morva left in the temporary folder, and only that:
// the user's folders named like it ("morva-export", "morva-backup", the instance socket's
// "morva-<uid>") and whatever a link or a hard link in the killed one reached stay byte for byte.
TEST_F(UserFiles, OnlyTheScratchFolderOfAKilledMorvaIsRemovedAtStart) {
    testsupport::TempDir folder;
    const std::string tmp = folder / "tmp";
    writeNoiseBundle(folder / "song.mrv", kRate / 2);
    std::string killed;
    {
        RunningProgram morva(folder.path(), {});
        ASSERT_TRUE(windowTitled("Morva - Untitled", int(kStartSeconds)));
        const auto left = entriesStartingWith(tmp, "morva-");
        ASSERT_EQ(left.size(), 1u) << "no scratch folder of the running program";
        killed = tmp + "/" + left.front();
        ::kill(morva.pid(), SIGKILL);
        ASSERT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(-1));
    }
    ASSERT_FALSE(bundlesUnder(killed).empty()) << "the killed program left no temporary bundle";
    sfs::create_directory_symlink(folder / "song.mrv", killed + "/link.mrv");
    sfs::create_hard_link(folder / "song.mrv/metadata.plist", killed + "/metadata.plist");
    for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"morva-export/song.wav", "RIFF exported"},
             {"morva-backup/take1.mrv/metadata.plist", "<plist/>"},
             {"morva-123456/morva/notes.txt", "notes"},
         }) {
        sfs::create_directories(sfs::path(tmp + "/" + path).parent_path());
        testsupport::TempDir::writeAll(tmp + "/" + path, bytes);
    }
    const auto userTmp = [&] {
        std::map<std::string, std::string> files;
        for (const char* name : {"morva-export", "morva-backup", "morva-123456"})
            for (auto& [path, bytes] : filesUnder(tmp + "/" + name))
                files[std::string(name) + "/" + path] = bytes;
        return files;
    };
    const auto userFiles = userTmp();
    const auto song = filesUnder(folder / "song.mrv");

    RunningProgram morva(folder.path(), {});
    const auto window = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(window);
    EXPECT_TRUE(waitUntil([&] { return !sfs::exists(sfs::symlink_status(killed)); }, kEndSeconds))
        << "the killed program's scratch folder stayed";
    EXPECT_TRUE(userTmp() == userFiles) << "a folder of the user's changed";
    EXPECT_TRUE(filesUnder(folder / "song.mrv") == song)
        << "what a link in the scratch folder reached changed";
    quitWithCtrlQ(morva, *window);
    // The user's folders outlive the program's own end too.
    EXPECT_TRUE(userTmp() == userFiles);
}

namespace {

// Runs the program under a tracer that holds every removal of a name back for 0.2 s, so that a
// document's scratch takes seconds to remove, longer than the program's end waits for it.
const std::vector<std::string> kSlowRemovals{"strace", "-f",
                                             "-qq",    "--seccomp-bpf",
                                             "-o",     "/dev/null",
                                             "-e",     "trace=unlink,unlinkat,rmdir",
                                             "-e",     "inject=unlink,unlinkat,rmdir:delay_enter=200000"};

// A bound for a remover whose every removal the tracer holds back (a scratch folder holds some
// hundred entries) on a busy machine.
constexpr double kRemoverSeconds = 120;

// Whether the process has ended: gone, or a zombie its parent has yet to reap.
bool hasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

} // namespace

// Quit, then Don't Save, on an edited document whose scratch takes seconds to remove: the program
// ends without waiting for it, and its scratch folder goes all the same, removed once the program
// has let it go, so nothing is left for the next start.
TEST_F(UserFiles, QuitWithAnEditedDocumentLeavesNoScratchFolderBehind) {
    testsupport::TempDir folder;
    std::vector<std::vector<float>> noise(2, std::vector<float>(size_t(4 * kRate)));
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> level(-0.4f, 0.4f);
    for (auto& channel : noise)
        for (float& sample : channel)
            sample = level(generator);
    testsupport::writeTaggedSoundFile(folder / "noise.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, noise);
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"noise.wav"}, log, kSlowRemovals);
    const auto window = windowTitled("Morva - noise.wav", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    const pid_t program = morva.programPid();
    ASSERT_GT(program, 0);
    const auto scratch = entriesStartingWith(folder / "tmp", "morva-");
    ASSERT_EQ(scratch.size(), 1u) << "no scratch folder of the running program";
    const std::string scratchFolder = folder / ("tmp/" + scratch.front());
    xdotool("windowfocus --sync " + *window);
    // Mixed onto itself, every frame of the document is new in its scratch.
    xdotool("key --clearmodifiers ctrl+a ctrl+c ctrl+shift+v");
    ASSERT_TRUE(windowTitled("Morva - noise.wav*", int(kStartSeconds)))
        << "the mix did not change the document";
    xdotool("key --clearmodifiers ctrl+q");
    // The question's Save button has the keyboard; Don't Save is the third button.
    ASSERT_TRUE(waitUntil(
        [&] {
            return testsupport::TempDir::readAll(log).find(
                       "[QUESTION] Do you want to save the changes you made to this document?") !=
                   std::string::npos;
        },
        kStartSeconds))
        << "Quit asked nothing of the edited document";
    // The question is a sheet titled as the window without its edited mark; keys go to it once it
    // has the keyboard, not when it is logged.
    const auto question = windowTitled("Morva - noise.wav", int(kStartSeconds));
    ASSERT_TRUE(question) << "the question did not show";
    press(*question, "Tab Tab space");
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return hasEnded(program); }, kEndSeconds)) << "the program did not end";
    const double ended = std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
    RecordProperty("seconds_to_end", std::to_string(ended));
    std::printf("the program ended %.2f s after Don't Save\n", ended);
    // Each of its removals held back, the remover may work on long after the program's end on a busy
    // machine: the folder must be gone once it has ended.
    const auto gone = [&] { return !sfs::exists(sfs::symlink_status(scratchFolder)); };
    waitUntil([&] { return gone() || !removerWorksOn(scratchFolder); }, kRemoverSeconds);
    EXPECT_TRUE(gone()) << "the scratch folder stayed after the program's end"
                        << (removerWorksOn(scratchFolder) ? ", its remover still at work" : "");
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
}

namespace {

// Runs the program under a tracer that holds every piece of a file copy back for 0.4 s, so that a
// Save As of a bundle takes seconds, and a signal surely arrives while it copies.
const std::vector<std::string> kSlowCopies{"strace", "-f",
                                           "-qq",    "--seccomp-bpf",
                                           "-o",     "/dev/null",
                                           "-e",     "trace=copy_file_range",
                                           "-e",     "inject=copy_file_range:delay_enter=400000"};

// The staging folder of a copy under way in folder, once the copy has begun in it.
std::optional<std::string> stagingOfACopy(const std::string& folder) {
    std::optional<std::string> staging;
    waitUntil(
        [&] {
            for (const std::string& name : entriesStartingWith(folder, ".morva-copy"))
                if (sfs::exists(folder + "/" + name + "/copy")) staging = folder + "/" + name;
            return staging.has_value();
        },
        kStartSeconds);
    return staging;
}

} // namespace

// Killed while it copies a bundle for Save As, the program leaves its partial copy; the next start
// removes it, but not folders of the user's named like one, empty or not, nor its record of the save.
// The bundle saved from stays as it was throughout, and a Save As into that folder goes on as before.
TEST_F(UserFiles, APartialCopyLeftByAKillGoesAtTheNextStart) {
    testsupport::TempDir folder;
    const std::string song = folder / "song.mrv";
    writeNoiseBundle(song, 2 * kRate);
    const auto songFiles = filesUnder(song);
    sfs::create_directories(folder / "out/.morva-copyMyOwn1");
    testsupport::TempDir::writeAll(folder / "out/.morva-copyMyOwn1/keep.txt", "mine");
    sfs::create_directories(folder / "out/.morva-copyEmpty1");
    {
        RunningProgram morva(folder.path(), {"song.mrv"}, {}, kSlowCopies);
        const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
        ASSERT_TRUE(window) << "the editor window did not open";
        saveAsMorvaDocument(*window, folder / "out/copy.mrv");
        ASSERT_TRUE(stagingOfACopy(folder / "out")) << "the copy did not begin";
        ::kill(morva.programPid(), SIGKILL);
        morva.waitForExit(kEndSeconds);
    }
    EXPECT_FALSE(sfs::exists(folder / "out/copy.mrv")) << "a partial copy took the destination's name";
    ASSERT_EQ(entriesStartingWith(folder / "out", ".morva-copy").size(), 3u)
        << "the kill left no partial copy";
    EXPECT_TRUE(filesUnder(song) == songFiles);

    RunningProgram morva(folder.path(), {"song.mrv"});
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    const std::vector<std::string> usersOwn{".morva-copyEmpty1", ".morva-copyMyOwn1"};
    // The record of the save goes after its folder.
    EXPECT_TRUE(waitUntil(
        [&] {
            auto left = entriesStartingWith(folder / "out", ".morva-copy");
            std::sort(left.begin(), left.end());
            return left == usersOwn && sfs::is_empty(folder / "state/morva/pending-saves");
        },
        kEndSeconds))
        << "the partial copy or the record of its save stayed";
    saveAsMorvaDocument(*window, folder / "out/again.mrv");
    ASSERT_TRUE(windowTitled("Morva - again.mrv", int(kStartSeconds))) << "the save did not end";
    auto left = entriesStartingWith(folder / "out", ".morva-copy");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, usersOwn);
    EXPECT_EQ(testsupport::TempDir::readAll(folder / "out/.morva-copyMyOwn1/keep.txt"), "mine");
    quitWithCtrlQ(morva, *window);
    expectSameSamples(savedSamples(folder / "out/again.mrv"), savedSamples(song), "again.mrv");
    EXPECT_TRUE(filesUnder(song) == songFiles);
}

namespace {

// Runs the program under a tracer that refuses every renameat2 naming `destination` (the exchange
// of two names, and a rename that keeps a taken name, which then falls back to a plain rename), as a
// file system without them does, and kills the program at the first sync of `folder`: the one
// after the document there was set aside, before the copy takes its name.
std::vector<std::string> killedBetweenTheRenames(const std::string& folder, const std::string& destination) {
    return {"strace",
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-P",
            folder,
            "-P",
            destination,
            "-e",
            "trace=renameat2,fsync",
            "-e",
            "inject=renameat2:error=EINVAL",
            "-e",
            "inject=fsync:signal=KILL"};
}

} // namespace

// On a file system that cannot exchange two names, a kill between the two renames of a Save As over
// a document leaves that document whole under a name Morva opens; the next start puts it back, tells
// the user so, and removes the partial save.
TEST_F(UserFiles, AKillBetweenTheRenamesOfASaveOverADocumentIsPutBackAndToldAtTheNextStart) {
    testsupport::TempDir folder;
    const std::string music = sfs::weakly_canonical(folder.path()).string() + "/music";
    sfs::create_directories(music);
    writeNoiseBundle(music + "/song.mrv", kRate / 2);
    writeNoiseBundle(music + "/old.mrv", kRate);
    const auto oldFiles = filesUnder(music + "/old.mrv");
    const std::string aside = music + "/old (previous version).mrv";
    {
        RunningProgram morva(folder.path(), {"music/song.mrv"}, {},
                             killedBetweenTheRenames(music, music + "/old.mrv"));
        const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
        ASSERT_TRUE(window) << "the editor window did not open";
        saveAsMorvaDocumentOver(*window, music + "/old.mrv");
        EXPECT_TRUE(morva.waitForExit(kEndSeconds)) << "the program was not killed";
    }
    ASSERT_FALSE(sfs::exists(music + "/old.mrv")) << "the kill did not come between the renames";
    EXPECT_TRUE(filesUnder(aside) == oldFiles) << "the set-aside document is not whole";
    ASSERT_FALSE(savedSamples(aside) == std::nullopt) << "the set-aside document does not open";

    const std::string log = folder / "next-start.log";
    RunningProgram morva(folder.path(), {"music/song.mrv"}, log);
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    dismissAlertSaying(log,
                       {"Morva was stopped while it saved a document.",
                        "The previous version of \u201Cold.mrv\u201D was put back in"},
                       std::string(kSnapshotFolder) + "/put-back-after-a-killed-save");
    EXPECT_TRUE(filesUnder(music + "/old.mrv") == oldFiles);
    EXPECT_FALSE(sfs::exists(aside));
    EXPECT_TRUE(waitUntil([&] { return entriesStartingWith(music, ".morva-copy").empty(); }, kEndSeconds))
        << "the partial save stayed";
    quitWithCtrlQ(morva, *window);
    EXPECT_TRUE(sfs::is_empty(folder / "state/morva/pending-saves"));
    ASSERT_TRUE(savedSamples(music + "/old.mrv")) << "the document put back does not open";
}

// A close asked right after "Save as Morva Document…" of a sound file waits for the save, which
// copies the file's scratch bundle: the window goes once the copy is whole, the saved bundle opens
// with every frame, and no scratch bundle is left.
TEST_F(UserFiles, ACloseRightAfterSaveAsMorvaDocumentWaitsForTheSave) {
    testsupport::TempDir folder;
    ASSERT_EQ(testsupport::runTool("sox -q -n -r 44100 -c 2 -b 16 '" + (folder / "tone.wav") +
                                   "' synth 10 sine 440")
                  .exitCode,
              0);
    RunningProgram morva(folder.path(), {"tone.wav"}, {}, kSlowCopies);
    const auto window = windowTitled("Morva - tone.wav", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    saveAsMorvaDocument(*window, folder / "tone.mrv");
    xdotool("windowfocus --sync " + *window);
    xdotool("key --clearmodifiers ctrl+w");
    EXPECT_EQ(morva.waitForExit(kStartSeconds), std::optional<int>(0)) << "the window stayed after the save";
    const auto saved = savedSamples(folder / "tone.mrv");
    ASSERT_TRUE(saved) << "the saved bundle does not open";
    EXPECT_EQ((*saved)[0].size(), size_t(10 * kRate));
    waitForRemoversIn(folder / "tmp");
    EXPECT_EQ(bundlesUnder(folder / "tmp"), std::vector<std::string>{}) << "a scratch bundle was left behind";
}

// A logout (SIGTERM) while Save As copies a bundle: the program stops listening for other starts at
// once, so one started meanwhile opens its file in a Morva of its own; the save finishes before the
// program ends, and nothing partial is left beside it.
TEST_F(UserFiles, ALogoutDuringSaveAsFinishesTheSaveAndLetsANewStartRunOnItsOwn) {
    testsupport::TempDir folder;
    const std::string song = folder / "song.mrv";
    writeNoiseBundle(song, 2 * kRate);
    writeNoiseBundle(folder / "two.mrv", kRate / 4);
    const auto songFiles = filesUnder(song);

    RunningProgram morva(folder.path(), {"song.mrv"}, {}, kSlowCopies);
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    saveAsMorvaDocument(*window, folder / "copy.mrv");
    const auto staging = stagingOfACopy(folder.path());
    ASSERT_TRUE(staging) << "the copy did not begin";
    ::kill(morva.programPid(), SIGTERM);
    ASSERT_FALSE(sfs::exists(folder / "copy.mrv")) << "the save ended before the logout";
    // Its window goes only after the save; the socket closed before.
    ASSERT_TRUE(waitUntil([&] { return !sfs::exists(folder / "run/morva/instance"); }, kEndSeconds))
        << "the quitting program still listens";
    RunningProgram second(folder.path(), {"two.mrv"});
    const auto secondWindow = windowTitled("Morva - two.mrv", int(kStartSeconds));
    EXPECT_TRUE(secondWindow) << "the file handed to the quitting program did not open";

    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
    EXPECT_EQ(entriesStartingWith(folder.path(), ".morva-copy"), std::vector<std::string>{});
    expectSameSamples(savedSamples(folder / "copy.mrv"), savedSamples(song), "copy.mrv");
    EXPECT_TRUE(filesUnder(song) == songFiles);
    if (secondWindow) quitWithCtrlQ(second, *secondWindow);
}

// Ctrl+Q with an edited document: from the moment the quit begins (its question up) the program takes
// no hand-over, so a start meanwhile opens its file in a Morva of its own, which the quit's end then
// leaves running with its socket.
TEST_F(UserFiles, AStartDuringQuitOpensItsFileInAMorvaOfItsOwn) {
    testsupport::TempDir folder;
    writeNoiseBundle(folder / "song.mrv", kRate);
    writeNoiseBundle(folder / "two.mrv", kRate / 4);
    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"song.mrv"}, log);
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    press(*window, "ctrl+a Delete");
    ASSERT_TRUE(windowTitled("Morva - song.mrv*", int(kStartSeconds))) << "the delete did not change it";
    xdotool("key --clearmodifiers ctrl+q");
    ASSERT_TRUE(waitUntil(
        [&] {
            return testsupport::TempDir::readAll(log).find("[QUESTION] Do you want to save the changes") !=
                   std::string::npos;
        },
        kStartSeconds))
        << "Quit asked nothing of the edited document";
    EXPECT_FALSE(sfs::exists(folder / "run/morva/instance")) << "the quitting program still listens";

    RunningProgram second(folder.path(), {"two.mrv"});
    const auto secondWindow = windowTitled("Morva - two.mrv", int(kStartSeconds));
    EXPECT_TRUE(secondWindow) << "the file started during the quit did not open";
    EXPECT_EQ(second.waitForExit(0), std::nullopt) << "the second start handed its file to the quitting one";

    const auto question = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(question) << "the question did not show";
    press(*question, "Tab Tab space");
    EXPECT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0));
    EXPECT_TRUE(sfs::exists(folder / "run/morva/instance"))
        << "the quit's end removed the new start's socket";
    if (secondWindow) quitWithCtrlQ(second, *secondWindow);
}

// A path may hold any byte but NUL, a line break too: handed to the running program, it opens.
TEST_F(UserFiles, AFileWhoseNameHoldsALineBreakIsHandedOverWhole) {
    testsupport::TempDir folder;
    writeNoiseBundle(folder / "two\nlines.mrv", kRate / 4);
    RunningProgram morva(folder.path(), {});
    const auto window = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(window);
    RunningProgram second(folder.path(), {"two\nlines.mrv"});
    EXPECT_EQ(second.waitForExit(kEndSeconds), std::optional<int>(0)) << "the second start did not hand over";
    const auto opened = windowTitled("Morva - two\nlines.mrv", int(kStartSeconds));
    EXPECT_TRUE(opened) << "the handed-over file did not open";
    quitWithCtrlQ(morva, opened ? *opened : *window);
}

namespace {

// Holds back for 2 s each write-back that an export starts behind its writer (and which it waits for
// before its file takes its name), so that Save's export of a sound file takes seconds and a kill
// surely arrives while it writes.
const std::vector<std::string> kSlowExports{"strace", "-f",
                                            "-qq",    "--seccomp-bpf",
                                            "-o",     "/dev/null",
                                            "-e",     "trace=sync_file_range",
                                            "-e",     "inject=sync_file_range:delay_enter=2000000"};

// The inode at path, 0 when nothing is there: a save in place replaces the file with a new one.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Once the window's file has come in, a change for Save to write, then Ctrl+S.
void changeAndPressCtrlS(const std::string& folder, const std::string& window, const std::string& title) {
    ASSERT_TRUE(waitForTheFileToComeIn(folder, title)) << "the file did not come in";
    mixOverItself(window, title);
    press(window, "ctrl+s");
}

} // namespace

// A kill while Save writes a sound file leaves the export's hidden file beside it and the file as it
// was; the next start removes that file, and only such files: one of the user's under a name like
// it, reached through a link or with another hard link, stays, also through the next save there.
TEST_F(UserFiles, AnExportKilledMidwayLeavesAHiddenFileTheNextStartRemoves) {
    testsupport::TempDir folder;
    const std::string song = folder / "song.wav";
    ASSERT_EQ(testsupport::runTool("sox -q -n -r 44100 -c 2 -b 16 '" + song + "' synth 10 sine 440").exitCode,
              0);
    const std::string before = testsupport::TempDir::readAll(song);
    testsupport::TempDir::writeAll(folder / "notes.txt", "mine");
    sfs::create_symlink(folder / "notes.txt", folder / ".song.wav.morva-export1-2-3");
    sfs::create_hard_link(folder / "notes.txt", folder / ".notes.wav.morva-export1-2-4");
    const auto userFiles = [&] { return entriesStartingWith(folder.path(), ".notes.wav"); };
    {
        RunningProgram morva(folder.path(), {"song.wav"}, {}, kSlowExports);
        const auto window = windowTitled("Morva - song.wav", int(kStartSeconds));
        ASSERT_TRUE(window) << "the editor window did not open";
        changeAndPressCtrlS(folder.path(), *window, "Morva - song.wav");
        ASSERT_TRUE(waitUntil(
            [&] { return entriesStartingWith(folder.path(), ".song.wav.morva-export").size() == 2; },
            kStartSeconds))
            << "the export did not begin";
        ::kill(morva.programPid(), SIGKILL);
        morva.waitForExit(kEndSeconds);
    }
    EXPECT_EQ(testsupport::TempDir::readAll(song), before) << "a killed export changed the file";
    ASSERT_EQ(entriesStartingWith(folder.path(), ".song.wav.morva-export").size(), 2u);

    const ino_t killedAt = inodeOf(song);
    const std::string log = folder / "next-start.log";
    RunningProgram morva(folder.path(), {"song.wav"}, log);
    const auto window = windowTitled("Morva - song.wav", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    // The killed window's unsaved mix is brought back and told first.
    dismissAlertSaying(log, {"Morva brought back unsaved documents."});
    EXPECT_TRUE(
        waitUntil([&] { return entriesStartingWith(folder.path(), ".song.wav.morva-export").size() == 1; },
                  kStartSeconds))
        << "the killed export's file stayed after the next start";
    EXPECT_TRUE(sfs::is_empty(folder / "state/morva/pending-saves")) << "the record of the export stayed";
    changeAndPressCtrlS(folder.path(), *window, "Morva - song.wav");
    ASSERT_TRUE(waitUntil([&] { return inodeOf(song) != killedAt; }, kStartSeconds))
        << "the save did not end";
    EXPECT_EQ(entriesStartingWith(folder.path(), ".song.wav.morva-export"),
              std::vector<std::string>{".song.wav.morva-export1-2-3"});
    EXPECT_EQ(userFiles(), std::vector<std::string>{".notes.wav.morva-export1-2-4"});
    EXPECT_EQ(testsupport::TempDir::readAll(folder / "notes.txt"), "mine");
    quitWithCtrlQ(morva, *window);
    EXPECT_EQ(testsupport::runTool("sox --i -s '" + song + "'").output, "441000\n")
        << "the saved file is short";
}

// Ctrl+S of a six-channel 16-bit Apple Lossless file writes six 16-bit channels again, without a
// question; of a six-channel AAC file, which the program writes as stereo, it asks first and leaves the file.
TEST_F(UserFiles, CtrlSKeepsTheChannelsOfAFileOrAsksBeforeDroppingThem) {
    testsupport::TempDir folder;
    const auto make = [&](const std::string& name, const std::string& codec) {
        ASSERT_EQ(
            testsupport::runTool("ffmpeg -v error -y -f lavfi -i sine=sample_rate=48000:duration=0.5 -ac 6 "
                                 "-c:a " +
                                 codec + " '" + (folder / name) + "'")
                .exitCode,
            0);
    };
    make("lossless.m4a", "alac -sample_fmt s16p");
    make("lossy.m4a", "aac");
    const auto stream = [&](const std::string& name) {
        return testsupport::runTool("ffprobe -v error -show_entries "
                                    "stream=codec_name,channels,bits_per_raw_sample -of csv=p=0 '" +
                                    (folder / name) + "'")
            .output;
    };
    ASSERT_EQ(stream("lossless.m4a"), "alac,6,16\n");
    const std::string lossy = testsupport::TempDir::readAll(folder / "lossy.m4a");

    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {"lossless.m4a", "lossy.m4a"}, log);
    const auto lossless = windowTitled("Morva - lossless.m4a", int(kStartSeconds));
    ASSERT_TRUE(lossless) << "the editor window did not open";
    const ino_t opened = inodeOf(folder / "lossless.m4a");
    changeAndPressCtrlS(folder.path(), *lossless, "Morva - lossless.m4a");
    ASSERT_TRUE(waitUntil([&] { return inodeOf(folder / "lossless.m4a") != opened; }, kStartSeconds))
        << "the save did not end";
    EXPECT_EQ(stream("lossless.m4a"), "alac,6,16\n");

    const auto aac = windowTitled("Morva - lossy.m4a", int(kStartSeconds));
    ASSERT_TRUE(aac) << "the editor window did not open";
    changeAndPressCtrlS(folder.path(), *aac, "Morva - lossy.m4a");
    const std::string asked = "[QUESTION] \u201Clossy.m4a\u201D cannot keep all the document holds.\n";
    EXPECT_TRUE(waitUntil([&] { return testsupport::TempDir::readAll(log).find(asked) != std::string::npos; },
                          kStartSeconds))
        << "Save did not ask";
    const std::string told = testsupport::TempDir::readAll(log);
    EXPECT_NE(told.find("it keeps 2 of its 6 channels."), std::string::npos) << told;
    EXPECT_NE(told.find("Save / Cancel / Save As\u2026"), std::string::npos) << told;
    EXPECT_EQ(testsupport::TempDir::readAll(folder / "lossy.m4a"), lossy);
}
