// The user's files through the real program, on the run's virtual X server without a sound server:
// a bundle whose samples a hard-linked snapshot shares, folders that are named like the program's
// scratch folders, a kill and a logout while "Save as Morva Document…" copies a bundle, and the
// instance socket of a program that is quitting. Whatever happens, every file of the user's is as it
// was, byte for byte, or as the user saved it. Every wait is on something observable and bounded.
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <signal.h>
#include <string>
#include <vector>

using namespace programtest;
namespace sfs = std::filesystem;

namespace {

constexpr double kStartSeconds = 60;
constexpr double kEndSeconds = 30;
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

// Killed while it copies a bundle for Save As, the program can leave its partial copy; the next
// save into that folder removes it, but not a folder of the user's named like one. The bundle saved
// from stays as it was throughout.
TEST_F(UserFiles, APartialCopyLeftByAKillGoesAtTheNextSaveIntoItsFolder) {
    testsupport::TempDir folder;
    const std::string song = folder / "song.mrv";
    writeNoiseBundle(song, 2 * kRate);
    const auto songFiles = filesUnder(song);
    sfs::create_directories(folder / "out/.morva-copyMyOwn1");
    testsupport::TempDir::writeAll(folder / "out/.morva-copyMyOwn1/keep.txt", "mine");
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
    ASSERT_EQ(entriesStartingWith(folder / "out", ".morva-copy").size(), 2u)
        << "the kill left no partial copy";
    EXPECT_TRUE(filesUnder(song) == songFiles);

    RunningProgram morva(folder.path(), {"song.mrv"});
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    saveAsMorvaDocument(*window, folder / "out/again.mrv");
    ASSERT_TRUE(windowTitled("Morva - again.mrv", int(kStartSeconds))) << "the save did not end";
    EXPECT_EQ(entriesStartingWith(folder / "out", ".morva-copy"),
              std::vector<std::string>{".morva-copyMyOwn1"});
    EXPECT_EQ(testsupport::TempDir::readAll(folder / "out/.morva-copyMyOwn1/keep.txt"), "mine");
    quitWithCtrlQ(morva, *window);
    expectSameSamples(savedSamples(folder / "out/again.mrv"), savedSamples(song), "again.mrv");
    EXPECT_TRUE(filesUnder(song) == songFiles);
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
