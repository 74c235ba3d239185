// Ctrl+S of the sound file a window stands for, through the real program on the run's virtual X
// server without a sound server: the opened file is the document's first state, so Undo right after
// opening changes nothing, a Save with nothing changed leaves the file byte for byte with its time,
// and a Save that would leave it with no sound asks first. Each kind of file is a row of one table,
// made at test time; what the file holds is read by sox, never by the program's own readers.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace programtest;

namespace {

struct SaveInPlaceCase {
    const char* name; // the file's name; its extension is its kind
    // The command that writes a two-second stereo tone to the quoted path.
    std::function<std::string(const std::string& quoted)> make;
};

const std::vector<SaveInPlaceCase>& saveInPlaceCases() {
    static const std::vector<SaveInPlaceCase> cases = {
        {"tone.wav",
         [](const std::string& quoted) {
             return "sox -q -n -r 44100 -c 2 -b 16 " + quoted + " synth 2 sine 440";
         }},
        // Lossy: a save would encode it once more.
        {"tone.ogg",
         [](const std::string& quoted) {
             return "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=2 -ar 44100 -ac 2 -c:a libvorbis " +
                    quoted;
         }},
    };
    return cases;
}

// What "left as it was" compares: the bytes, the modification time and the frames sox counts.
struct FileState {
    std::string bytes;
    timespec modified{};
    std::string frames;

    bool operator==(const FileState& other) const {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && frames == other.frames;
    }
};

FileState stateOf(const std::string& path) {
    FileState state;
    state.bytes = testsupport::TempDir::readAll(path);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) state.modified = info.st_mtim;
    state.frames = testsupport::runTool("sox --i -s '" + path + "'").output;
    return state;
}

class SaveInPlace : public ProgramWithoutSound, public ::testing::WithParamInterface<SaveInPlaceCase> {};

} // namespace

TEST_P(SaveInPlace, UndoAfterOpeningKeepsTheFileAndSavingItEmptyAsksFirst) {
    const SaveInPlaceCase& c = GetParam();
    testsupport::TempDir folder;
    const std::string path = folder / c.name;
    const testsupport::ToolRun made = testsupport::runTool(c.make("'" + path + "'"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const FileState opened = stateOf(path);
    ASSERT_NE(opened.frames, "0\n");

    RunningProgram morva(folder.path(), {c.name});
    const std::string title = std::string("Morva - ") + c.name;
    const auto window = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";

    // Nothing to undo and nothing to save: neither key writes. Keys are taken in order, so once the
    // delete after them shows, both have been handled (a save would have kept the delete waiting).
    press(*window, "ctrl+z ctrl+s ctrl+a BackSpace");
    ASSERT_TRUE(windowTitled(title + "*", int(kEndSeconds))) << "the delete did not reach the document";
    EXPECT_TRUE(stateOf(path) == opened) << "Undo and Save right after opening wrote the file";

    // The question is a sheet titled as the window without its edited mark; Escape is its Cancel.
    press(*window, "ctrl+s");
    const auto question = windowTitled(title, int(kEndSeconds));
    ASSERT_TRUE(question) << "Save of the emptied document did not ask";
    press(*question, "Escape");
    EXPECT_TRUE(waitUntil([&] { return !windowTitled(title, 0); }, kEndSeconds))
        << "Escape left the question";
    EXPECT_TRUE(windowTitled(title + "*", 0)) << "the window no longer holds its edit";
    EXPECT_TRUE(stateOf(path) == opened) << "Cancel wrote the file";
}

INSTANTIATE_TEST_SUITE_P(Files, SaveInPlace, ::testing::ValuesIn(saveInPlaceCases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});
