// Ctrl+S of the sound file a window stands for, through the real program on the run's virtual X
// server without a sound server: the opened file is the document's first state, so Undo right after
// opening changes nothing, a Save with nothing changed leaves the file byte for byte with its time,
// and a Save that would leave it with no sound asks first. A file another program removed or
// replaced meanwhile is written again (a replaced one after a question), and markers a sound file
// cannot keep are asked about. Files are made at test time; what a file holds is read by sox, never
// by the program's own readers.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <functional>
#include <memory>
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

    // Its log is shown should the test fail.
    RunningProgram morva(folder.path(), {c.name}, folder / "morva.log");
    const std::string title = std::string("Morva - ") + c.name;
    const auto window = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    ASSERT_TRUE(waitForTheFileToComeIn(folder.path(), title)) << "the file did not come in";

    // Nothing to undo and nothing to save: neither key writes. Keys are taken in order, so once the
    // delete after them shows, both have been handled (a save would have kept the delete waiting).
    press(*window, "ctrl+z ctrl+s ctrl+a BackSpace");
    ASSERT_TRUE(windowTitled(title + "*", int(kEndSeconds))) << "the delete did not reach the document";
    EXPECT_TRUE(stateOf(path) == opened) << "Undo and Save right after opening wrote the file";

    // The question is a sheet titled as the window without its edited mark; Return, like Escape,
    // is its Cancel: the sound stays.
    for (const char* key : {"Return", "Escape"}) {
        press(*window, "ctrl+s");
        const auto question = windowTitled(title, int(kEndSeconds));
        ASSERT_TRUE(question) << "Save of the emptied document did not ask";
        press(*question, key);
        EXPECT_TRUE(waitUntil([&] { return !windowTitled(title, 0); }, kEndSeconds))
            << key << " left the question";
        EXPECT_TRUE(windowTitled(title + "*", 0)) << "the window no longer holds its edit";
        EXPECT_TRUE(stateOf(path) == opened) << key << " wrote the file";
    }

    // Undo back to the opened file leaves nothing unsaved: the mark goes, and Quit asks nothing.
    press(*window, "ctrl+z");
    EXPECT_TRUE(windowTitled(title, int(kEndSeconds))) << "the edited mark stayed after the undo";
    quitWithCtrlQ(morva, *window);
    EXPECT_TRUE(stateOf(path) == opened) << "the file was written";
}

INSTANTIATE_TEST_SUITE_P(Files, SaveInPlace, ::testing::ValuesIn(saveInPlaceCases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

namespace {

void writeTone(const std::string& path, int seconds) {
    const testsupport::ToolRun made = testsupport::runTool(
        "sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth " + std::to_string(seconds) + " sine 440");
    ASSERT_EQ(made.exitCode, 0) << made.output;
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

size_t questionsIn(const std::string& log) {
    size_t count = 0;
    for (size_t at = log.find("[QUESTION] "); at != std::string::npos; at = log.find("[QUESTION] ", at + 1))
        ++count;
    return count;
}

// tone.wav, two seconds of 440 Hz, open in the real program with its standard error in `log`.
class SaveOfASoundFile : public ProgramWithoutSound {
protected:
    void SetUp() override {
        ProgramWithoutSound::SetUp();
        if (IsSkipped()) return;
        writeTone(path, 2);
        opened = stateOf(path);
        morva = std::make_unique<RunningProgram>(folder.path(), std::vector<std::string>{"tone.wav"}, log);
        const auto shown = windowTitled(title, int(kStartSeconds));
        ASSERT_TRUE(shown) << "the editor window did not open";
        window = *shown;
        ASSERT_TRUE(waitForTheFileToComeIn(folder.path(), title)) << "the file did not come in";
    }

    // Presses Ctrl+S, waits for its question and answers it with `key`, an answer that keeps the
    // window changed (once saved, the window would have the question's title).
    void saveAndAnswer(const char* key) {
        press(window, "ctrl+s");
        const auto question = windowTitled(title, int(kEndSeconds));
        ASSERT_TRUE(question) << "Save did not ask; the program's alerts:\n" << alertsIn(log);
        press(*question, key);
        ASSERT_TRUE(waitUntil([&] { return !windowTitled(title, 0); }, kEndSeconds))
            << key << " left the question";
    }

    testsupport::TempDir folder;
    const std::string path = folder / "tone.wav", log = folder / "errors.log";
    const std::string title = "Morva - tone.wav";
    FileState opened;
    std::unique_ptr<RunningProgram> morva;
    std::string window;
};

// Whether the other program replaces the file (with a shorter tone) or removes it.
class ChangedOutside : public SaveOfASoundFile, public ::testing::WithParamInterface<bool> {};

} // namespace

// Another program removes tone.wav, or replaces it, after Morva opened it, with nothing changed in
// the window. Ctrl+S writes the window's two seconds back; over a replaced file only after a
// question that says so, whose Return keeps the other program's file. Quit after the removal asks
// before the sound is lost. The window shows the change as its edited mark until the save.
TEST_P(ChangedOutside, CtrlSWritesTheWindowsSoundBackAskingFirstOverAReplacedFile) {
    if (GetParam()) {
        const std::string other = folder / "other.wav";
        writeTone(other, 1);
        ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
        const FileState replacement = stateOf(path);
        saveAndAnswer("Return");
        EXPECT_NE(alertsIn(log).find("changed outside Morva"), std::string::npos) << alertsIn(log);
        EXPECT_TRUE(windowTitled(title + "*", 0)) << "the window does not show that its file changed";
        EXPECT_TRUE(stateOf(path) == replacement) << "Return wrote over the other program's file";
        // Save is the button before Cancel, which has the keyboard. Once saved, the window has the
        // question's title: the file tells when the save is done.
        press(window, "ctrl+s");
        const auto question = windowTitled(title, int(kEndSeconds));
        ASSERT_TRUE(question) << "the second Save did not ask";
        press(*question, "shift+Tab space");
    } else {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        press(window, "ctrl+q");
        const auto question = windowTitled(title, int(kEndSeconds));
        ASSERT_TRUE(question) << "Quit did not ask though the file is gone";
        press(*question, "Escape");
        ASSERT_TRUE(waitUntil([&] { return !windowTitled(title, 0); }, kEndSeconds))
            << "Escape left the question";
        EXPECT_TRUE(windowTitled(title + "*", 0)) << "the window does not show that its file is gone";
        press(window, "ctrl+s");
    }
    // The replacement is half as long: the length tells whose sound the file holds.
    ASSERT_TRUE(waitUntil([&] { return stateOf(path).frames == opened.frames; }, kStartSeconds))
        << "Save did not write the window's sound; the program's alerts:\n"
        << alertsIn(log);
    EXPECT_TRUE(windowTitled(title, int(kEndSeconds))) << "the window still shows its file changed";
    quitWithCtrlQ(*morva, window);
}

INSTANTIATE_TEST_SUITE_P(Files, ChangedOutside, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Replaced" : "Removed"); });

// A marker the user drops in a WAVE: Ctrl+S asks before the file is written without it, naming it
// and offering a Morva document; Escape writes nothing. Once the user has said Save, a later Save
// with the same markers asks nothing, and a new marker is asked about again.
TEST_F(SaveOfASoundFile, CtrlSAsksBeforeAWaveIsWrittenWithoutTheUsersMarkers) {
    dropMarker(window, title);
    saveAndAnswer("Escape");
    const std::string told = alertsIn(log);
    for (const char* word : {"cannot keep your markers", "a marker (", "Save as Morva Document"})
        EXPECT_NE(told.find(word), std::string::npos) << "the question does not say \"" << word << "\":\n"
                                                      << told;
    EXPECT_TRUE(stateOf(path) == opened) << "Escape wrote the file";
    EXPECT_TRUE(windowTitled(title + "*", 0)) << "the window no longer holds its marker";

    const auto savedAfter = [&](ino_t before) {
        return waitUntil([&] { return inodeOf(path) != before && windowTitled(title, 0); }, kStartSeconds);
    };
    ino_t inode = inodeOf(path);
    press(window, "ctrl+s");
    const auto question = windowTitled(title, int(kEndSeconds));
    ASSERT_TRUE(question) << "the second Save did not ask";
    press(*question, "Return");
    ASSERT_TRUE(savedAfter(inode)) << "Save did not write the file";
    EXPECT_EQ(questionsIn(alertsIn(log)), 2u);

    // An edit that leaves the markers as they are: nothing more to ask.
    inode = inodeOf(path);
    press(window, "ctrl+a ctrl+c ctrl+shift+v");
    ASSERT_TRUE(windowTitled(title + "*", int(kStartSeconds))) << "the mix did not change the document";
    press(window, "ctrl+s");
    ASSERT_TRUE(savedAfter(inode)) << "Save did not write the file; the program's alerts:\n" << alertsIn(log);
    EXPECT_EQ(questionsIn(alertsIn(log)), 2u) << "the same markers were asked about again";

    // With everything still selected, the drop marks a region.
    dropMarker(window, title);
    saveAndAnswer("Escape");
    EXPECT_EQ(questionsIn(alertsIn(log)), 3u) << "a new marker was not asked about";
    EXPECT_NE(alertsIn(log).rfind("and a region ("), std::string::npos) << alertsIn(log);
    // Undone, the window shows what the file holds again, and Quit asks nothing.
    press(window, "ctrl+z");
    ASSERT_TRUE(windowTitled(title, int(kEndSeconds))) << "the undo left the edited mark";
    quitWithCtrlQ(*morva, window);
}
