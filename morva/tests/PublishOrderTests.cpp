// The order the real program keeps when it publishes what it saves, read from the file-system calls
// it makes under a tracer, on the run's virtual X server without a sound server.
#include "morva/tests/FileSystemCalls.h"
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace programtest;
namespace sfs = std::filesystem;

namespace {

constexpr int kRate = 8000;

class PublishOrder : public ProgramWithoutSound {
protected:
    void SetUp() override {
        ProgramWithoutSound::SetUp();
        if (!IsSkipped()) configureEngineForBundles();
    }
};

// Sample i is i: what each bundle holds reads at a glance.
std::vector<int16_t> staircase(int frames) {
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i % 30000);
    return samples;
}

bool holdsNameStartingWith(const std::string& folder, const std::string& prefix) {
    for (const auto& entry : sfs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) return true;
    return false;
}

} // namespace

// "Save as Morva Document…" over an existing document, Ctrl+S of the bundle and a Save As that
// exports a sound file: every file and folder a save publishes is synced before it takes its name,
// the name's folder after, and the document it replaced goes only then.
TEST_F(PublishOrder, EverySaveIsOnDiskBeforeItsNameAndTheReplacedDocumentGoesLast) {
    testsupport::TempDir folder;
    // The export shows no file viewer: with none installed it would say so in an alert.
    writeProgramSettings(
        folder.path(),
        "<key>ShowSplashScreen</key><false/><key>export.last_show_file_in_finder</key><false/>");
    const std::string music = sfs::weakly_canonical(folder.path()).string() + "/music";
    sfs::create_directories(music);
    writeSavedBundle(music + "/song.mrv", kRate, staircase(kRate));
    writeSavedBundle(music + "/old.mrv", kRate, staircase(kRate / 2));
    const std::string log = folder / "calls.log";
    {
        RunningProgram morva(folder.path(), {"music/song.mrv"}, {}, fileSystemTracer(log));
        const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
        ASSERT_TRUE(window) << "the editor window did not open";
        saveAsMorvaDocumentOver(*window, music + "/old.mrv");
        ASSERT_TRUE(windowTitled("Morva - old.mrv", int(kStartSeconds))) << "the save did not end";

        dropMarker(*window, "Morva - old.mrv");
        press(*window, "ctrl+s");
        ASSERT_TRUE(windowTitled("Morva - old.mrv", int(kStartSeconds))) << "Ctrl+S did not end";

        press(*window, "ctrl+shift+s");
        const auto panel = windowTitled("Save As...", int(kStartSeconds));
        ASSERT_TRUE(panel) << "no Save As panel";
        press(*panel, "Return");
        const auto dialog = windowTitled("Export Audio File", int(kStartSeconds));
        ASSERT_TRUE(dialog) << "no save dialog";
        typeIntoFileDialog(*dialog, music + "/export");
        // The sound file keeps no marker: Save As asks first, in a sheet titled as the saved
        // window, and Return saves.
        std::string question;
        ASSERT_TRUE(waitUntil(
            [&] {
                std::istringstream ids(
                    testsupport::runTool("xdotool search --onlyvisible --name '^Morva - old\\.mrv$'").output);
                for (std::string id; std::getline(ids, id);)
                    if (!id.empty() && id != *window) question = id;
                return !question.empty();
            },
            kStartSeconds))
            << "Save As did not ask about the marker";
        press(question, "Return");
        ASSERT_TRUE(waitUntil([&] { return holdsNameStartingWith(music, "export."); }, kStartSeconds))
            << "the export did not end";
        quitWithCtrlQ(morva, *window);
    }
    const auto calls = readFileSystemCalls(log, folder.path());
    const auto swapped = [&](const FileSystemCall& call) {
        return call.exchange && call.paths[1] == music + "/old.mrv";
    };
    ASSERT_TRUE(std::any_of(calls.begin(), calls.end(), swapped)) << "the document was not swapped in";
    EXPECT_EQ(publishesOutOfOrder(calls, music), std::vector<std::string>{});
}

// strace pads a thread's id to five places: a call of a thread with a shorter id is read as well.
TEST_F(PublishOrder, TheTraceReaderReadsCallsOfThreadsWithShortIds) {
    testsupport::TempDir folder;
    const std::string log = folder / "calls.log";
    testsupport::TempDir::writeAll(
        log,
        "9606  renameat2(AT_FDCWD</m>, \"/m/.copy\", AT_FDCWD</m>, \"/m/old.mrv\", RENAME_EXCHANGE) = 0\n"
        "12345 fsync(3</m>) = 0\n");
    const auto calls = readFileSystemCalls(log, folder.path());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].exchange);
    EXPECT_EQ(calls[0].paths, (std::vector<std::string>{"/m/.copy", "/m/old.mrv"}));
    EXPECT_EQ(calls[1].name, "fsync");
}
