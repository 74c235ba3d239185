// Where the user's saves and opens land, through the real program on the run's virtual X server
// without a sound server: "Save as Morva Document…" onto a link, onto another document and onto a
// name the dialog completes; a rescued copy of a killed Morva's scratch folder; file names that are
// not UTF-8, given at start, handed over and chosen again from the recent list. Every wait is on
// something observable and bounded.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <signal.h>
#include <string>
#include <vector>

using namespace programtest;
namespace sfs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// A stereo bundle whose samples count up from `first`, so that two bundles tell apart.
void writeBundle(const std::string& path, int frames, int16_t first) {
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(first + int(i % 1000));
    writeSavedBundle(path, kRate, samples);
}

// A 16-bit mono WAVE of `frames` frames of a ramp.
std::string waveBytes(int frames) {
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const uint32_t data = uint32_t(frames) * 2;
    std::string wave = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
                       le(kRate, 4) + le(kRate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4);
    for (int i = 0; i < frames; ++i)
        wave += le(uint32_t(i * 7), 2);
    return wave;
}

// Chooses the newest item of File > Open Recent in `window` with the mouse (a key typed as a menu
// opens can come before the menu takes the keyboard). Rows are 22 pixels high.
void chooseNewestRecentDocument(const std::string& window) {
    xdotool("windowfocus --sync " + window);
    // The File menu's title, second in the menu bar below the title bar.
    xdotool("mousemove --window " + window + " 72 66 click 1");
    std::vector<std::string> menus;
    ASSERT_TRUE(waitUntil([&] { return (menus = shownPopUpMenus()).size() == 1; }, kEndSeconds))
        << "the File menu did not open";
    const std::string file = menus.front();
    // Open Recent, the menu's fourth row.
    xdotool("mousemove --window " + file + " 40 76 click 1");
    ASSERT_TRUE(waitUntil([&] { return (menus = shownPopUpMenus()).size() == 2; }, kEndSeconds))
        << "Open Recent did not open";
    std::erase(menus, file);
    xdotool("mousemove --window " + menus.front() + " 40 10 click 1");
}

class Destinations : public ProgramWithoutSound {
protected:
    void SetUp() override {
        ProgramWithoutSound::SetUp();
        if (!IsSkipped()) configureEngineForBundles();
    }

    // Answers the question to replace (a window titled with the program's name, over the dialog)
    // with the key of Yes or No.
    static void answerReplace(const std::string& key) {
        const auto question = windowTitled("Morva", int(kStartSeconds));
        ASSERT_TRUE(question) << "no question to replace";
        xdotool("windowfocus --sync " + *question);
        xdotool("key --clearmodifiers " + key);
        ASSERT_TRUE(waitUntil([&] { return windowTitled("Morva", 0) != question; }, kEndSeconds))
            << "the question stayed";
    }
};

} // namespace

// A link in the way of "Save as Morva Document…" is replaced as the link, after the question; what
// it pointed to, a text elsewhere, stays byte for byte.
TEST_F(Destinations, SaveAsOntoALinkReplacesTheLinkAndLeavesWhatItPointsTo) {
    testsupport::TempDir folder;
    writeBundle(folder / "song.mrv", kRate / 4, 0);
    testsupport::TempDir::writeAll(folder / "victim.txt", "my thesis");
    sfs::create_directories(folder / "shared");
    sfs::create_symlink("../victim.txt", folder / "shared/t.mrv");

    RunningProgram morva(folder.path(), {"song.mrv"});
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    saveAsMorvaDocument(*window, folder / "shared/t.mrv");
    answerReplace("y");
    ASSERT_TRUE(windowTitled("Morva - t.mrv", int(kStartSeconds))) << "the save did not end";
    quitWithCtrlQ(morva, *window);
    EXPECT_EQ(testsupport::TempDir::readAll(folder / "victim.txt"), "my thesis");
    EXPECT_FALSE(sfs::is_symlink(folder / "shared/t.mrv"));
    EXPECT_EQ(savedLength(folder / "shared/t.mrv"), std::optional<int64_t>(kRate / 4));
}

// Another document chosen as the destination is asked about and replaced, not entered; typed
// without its extension and in other letters ("Other" for "Other.MRV"), the question names the
// document that is really replaced, and No keeps it.
TEST_F(Destinations, SaveAsOntoAnotherDocumentAsksAboutTheNameReallyWritten) {
    testsupport::TempDir folder;
    writeBundle(folder / "song.mrv", kRate / 4, 0);
    writeBundle(folder / "Other.MRV", kRate / 2, 5000);
    writeBundle(folder / "old.mrv", kRate / 2, 5000);

    RunningProgram morva(folder.path(), {"song.mrv"});
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    saveAsMorvaDocument(*window, folder / "Other");
    answerReplace("n");
    // The dialog stays for another name.
    const auto dialog = windowTitled("Save as Morva Document", int(kStartSeconds));
    ASSERT_TRUE(dialog) << "the dialog went with No";
    EXPECT_EQ(savedLength(folder / "Other.MRV"), std::optional<int64_t>(kRate / 2));
    // The name field holds the name, chosen, for another.
    xdotool("windowfocus --sync " + *dialog);
    xdotool("key --clearmodifiers BackSpace");
    typeIntoFileDialog(*dialog, folder / "old.mrv");
    answerReplace("y");
    ASSERT_TRUE(windowTitled("Morva - old.mrv", int(kStartSeconds))) << "the save did not end";
    quitWithCtrlQ(morva, *window);
    EXPECT_EQ(savedLength(folder / "old.mrv"), std::optional<int64_t>(kRate / 4));
    EXPECT_EQ(savedLength(folder / "Other.MRV"), std::optional<int64_t>(kRate / 2));
}

// A copy of a killed Morva's scratch folder, kept by the user for its unsaved take, and a folder
// of the user's holding a copy of the mark, outlive the next start; the killed folder goes.
TEST_F(Destinations, ARescuedCopyOfAKilledScratchFolderStays) {
    testsupport::TempDir folder;
    const std::string tmp = folder / "tmp";
    std::string killed;
    {
        RunningProgram morva(folder.path(), {});
        ASSERT_TRUE(windowTitled("Morva - Untitled", int(kStartSeconds)));
        for (const auto& entry : sfs::directory_iterator(tmp))
            if (entry.path().filename().string().starts_with("morva-")) killed = entry.path();
        ASSERT_FALSE(killed.empty()) << "no scratch folder of the running program";
        ::kill(morva.pid(), SIGKILL);
        ASSERT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(-1));
    }
    ASSERT_FALSE(bundlesUnder(killed).empty()) << "the killed program left no temporary bundle";
    ASSERT_EQ(testsupport::runTool("cp -a '" + killed + "' '" + tmp + "/morva-rescue'").exitCode, 0);
    sfs::create_directories(tmp + "/morva-Mine01");
    testsupport::TempDir::writeAll(tmp + "/morva-Mine01/own.txt", "mine");
    sfs::copy_file(killed + "/.morva-scratch", tmp + "/morva-Mine01/.morva-scratch");
    const auto rescued = bundlesUnder(tmp + "/morva-rescue");
    ASSERT_FALSE(rescued.empty());

    RunningProgram morva(folder.path(), {});
    const auto window = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(window);
    EXPECT_TRUE(waitUntil([&] { return !sfs::exists(sfs::symlink_status(killed)); }, kEndSeconds))
        << "the killed program's scratch folder stayed";
    quitWithCtrlQ(morva, *window);
    EXPECT_EQ(bundlesUnder(tmp + "/morva-rescue"), rescued);
    EXPECT_EQ(testsupport::TempDir::readAll(tmp + "/morva-Mine01/own.txt"), "mine");
}

// A name in Latin-1 ("café" as its older systems wrote it) names its file at start and handed to
// the running program; the title shows the name with a mark where the odd byte is.
TEST_F(Destinations, AFileNameThatIsNotUtf8OpensAtStartAndHandedOver) {
    testsupport::TempDir folder;
    testsupport::TempDir::writeAll(folder / "caf\xe9.wav", waveBytes(kRate / 10));
    testsupport::TempDir::writeAll(folder / "na\xefve.wav", waveBytes(kRate / 10));

    RunningProgram morva(folder.path(), {"caf\xe9.wav"});
    const auto window = windowTitled("Morva - caf\uFFFD.wav", int(kStartSeconds));
    ASSERT_TRUE(window) << "the file named at start did not open";
    RunningProgram second(folder.path(), {folder / "na\xefve.wav"});
    EXPECT_EQ(second.waitForExit(kEndSeconds), std::optional<int>(0)) << "the second start did not hand over";
    EXPECT_TRUE(windowTitled("Morva - na\uFFFDve.wav", int(kStartSeconds)))
        << "the handed-over file did not open";
    quitWithCtrlQ(morva, *window);
}

// Opened once, such a name is offered again by File > Open Recent at the next start, and the item
// opens that very file: what Ctrl+S writes after a cut lands in it, not in a file whose name reads
// the same ("caf\uFFFD.wav" in UTF-8).
TEST_F(Destinations, AFileNameThatIsNotUtf8OpensAgainFromTheRecentList) {
    testsupport::TempDir folder;
    const std::string latin1 = folder / "caf\xe9.wav";
    const std::string lookalike = folder / "caf\uFFFD.wav";
    const std::string wave = waveBytes(kRate / 10);
    testsupport::TempDir::writeAll(latin1, wave);
    testsupport::TempDir::writeAll(lookalike, wave);
    const std::string title = "Morva - caf\uFFFD.wav";
    {
        RunningProgram morva(folder.path(), {"caf\xe9.wav"});
        const auto window = windowTitled(title, int(kStartSeconds));
        ASSERT_TRUE(window) << "the file named at start did not open";
        quitWithCtrlQ(morva, *window);
    }

    const std::string log = folder / "morva.log";
    RunningProgram morva(folder.path(), {}, log);
    const auto untitled = windowTitled("Morva - Untitled", int(kStartSeconds));
    ASSERT_TRUE(untitled);
    chooseNewestRecentDocument(*untitled);
    const auto window = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(window) << "the recent item did not open the file";
    xdotool("windowfocus --sync " + *window);
    xdotool("key --clearmodifiers ctrl+a ctrl+x");
    ASSERT_TRUE(windowTitled(title + "*", int(kEndSeconds))) << "the cut did not end";
    xdotool("key --clearmodifiers ctrl+s");
    // Emptying a file that held sound is asked first; Save is the button before Cancel, which has
    // the keyboard.
    ASSERT_TRUE(waitUntil(
        [&] { return alertsIn(log).find("[QUESTION] Save \u201Ccaf") != std::string::npos; }, kStartSeconds))
        << "Save did not ask before emptying the file:\n"
        << alertsIn(log);
    // A sheet titled as the window without its edited mark.
    const auto question = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(question) << "the question did not show";
    press(*question, "shift+Tab space");
    EXPECT_TRUE(waitUntil([&] { return testsupport::TempDir::readAll(latin1) != wave; }, kEndSeconds))
        << "the save did not reach the file";
    ASSERT_TRUE(windowTitled(title, int(kEndSeconds))) << "the save did not end";
    quitWithCtrlQ(morva, *window);
    EXPECT_EQ(testsupport::TempDir::readAll(lookalike), wave);
}
