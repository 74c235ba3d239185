// The keys a Linux user presses, through the real program on the run's virtual X server: Delete
// deletes a selection as Backspace does, Ctrl+Y redoes as Ctrl+Shift+Z does, and Space held down
// (the display's key repeat turned on for it) starts playback once instead of toggling it with
// every repeat; F1 opens the manual shipped with the program. What the edits did is read from the bundle each
// Ctrl+S writes; playback from the private sound server's streams.
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/PrivateDisplay.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace programtest;

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 2 * kRate;

void writeRampBundle(const std::string& path) {
    std::vector<int16_t> samples(size_t(kFrames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i % 2000);
    writeSavedBundle(path, kRate, samples);
}

// The display's key repeat, on for one test: the run's display has it off.
class KeyRepeatOn {
public:
    KeyRepeatOn() { m_on = testsupport::runTool("xset r on r rate 200 30").exitCode == 0; }
    ~KeyRepeatOn() { (void)testsupport::runTool("xset r off"); }
    bool on() const { return m_on; }

private:
    bool m_on = false;
};

// The index of the process's one stream on the private sound server; nothing while it plays none.
std::optional<std::string> playingStream(pid_t pid) {
    const auto streams = morva::test::pactl("list sink-inputs");
    if (!streams) return std::nullopt;
    const std::string owner = "application.process.id = \"" + std::to_string(pid) + "\"";
    const size_t at = streams->find(owner);
    if (at == std::string::npos) return std::nullopt;
    const size_t header = streams->rfind("Sink Input #", at);
    if (header == std::string::npos) return std::nullopt;
    const size_t number = header + std::string("Sink Input #").size();
    return streams->substr(number, streams->find('\n', number) - number);
}

// The run's sound server, if any, stays named for the playing test in the same process.
class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        // Its keys and the display's key repeat go only to the run's own display.
        MORVA_REQUIRE_PRIVATE_DISPLAY();
        configureEngineForBundles();
    }
};

class KeysWhilePlaying : public Keys {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
        Keys::SetUp();
    }
};

} // namespace

// Each row in a run of its own: the keys, then Ctrl+S and Ctrl+Q, which ends the program only once
// nothing is left unsaved; the bundle then holds what the keys left.
TEST_F(Keys, DeleteDeletesTheSelectionAndCtrlYRedoes) {
    const struct {
        const char* keys;
        int64_t frames;
        const char* fault;
    } rows[] = {
        {"ctrl+a Delete", 0, "Delete left the selection"},
        {"ctrl+a Delete ctrl+z", kFrames, "Ctrl+Z did not undo the delete"},
        {"ctrl+a Delete ctrl+z ctrl+y", 0, "Ctrl+Y did not redo the delete"},
        {"ctrl+a Delete ctrl+z ctrl+shift+z", 0, "Ctrl+Shift+Z did not redo the delete"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        testsupport::TempDir folder;
        const std::string song = folder / "song.mrv";
        writeRampBundle(song);
        RunningProgram morva(folder.path(), {"song.mrv"});
        const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
        ASSERT_TRUE(window) << "the editor window did not open";
        xdotool("windowfocus --sync " + *window);
        xdotool("key --clearmodifiers " + std::string(row.keys) + " ctrl+s ctrl+q");
        ASSERT_EQ(morva.waitForExit(kEndSeconds), std::optional<int>(0))
            << "the program asked or did not end";
        EXPECT_EQ(savedLength(song), std::optional<int64_t>(row.frames)) << row.fault;
    }
}

// The desktop's opener is a stand-in that notes the address it is given: the manual is a file that
// exists, beside the built program as it is in an install.
TEST_F(Keys, F1OpensTheManualShippedWithTheProgram) {
    testsupport::TempDir folder;
    writeRampBundle(folder / "song.mrv");
    const std::string opener = folder / "bin/xdg-open", opened = folder / "opened.txt";
    std::filesystem::create_directories(folder / "bin");
    testsupport::TempDir::writeAll(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (folder / "bin" + ":" + path).c_str(), 1);
    RunningProgram morva(folder.path(), {"song.mrv"});
    ::setenv("PATH", path.c_str(), 1);
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";

    xdotool("windowfocus --sync " + *window);
    xdotool("key --clearmodifiers F1");
    ASSERT_TRUE(waitUntil([&] { return !testsupport::TempDir::readAll(opened).empty(); }, kStartSeconds))
        << "Help opened nothing";
    std::string address = testsupport::TempDir::readAll(opened);
    address = address.substr(0, address.find('\n'));
    ASSERT_TRUE(address.starts_with("file:///")) << address;
    const std::filesystem::path manual = address.substr(std::string("file://").size());
    EXPECT_TRUE(std::filesystem::is_regular_file(manual))
        << "Help opened a manual that is not there: " << address;
    EXPECT_EQ(manual.filename(), "manual.html");
    EXPECT_NE(testsupport::TempDir::readAll(manual).find("Where Morva keeps its files"), std::string::npos);
    quitWithCtrlQ(morva, *window);
}

TEST_F(KeysWhilePlaying, SpaceHeldDownStartsPlaybackOnce) {
    testsupport::TempDir folder;
    writeRampBundle(folder / "song.mrv");
    RunningProgram morva(folder.path(), {"song.mrv"});
    const auto window = windowTitled("Morva - song.mrv", int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    const KeyRepeatOn repeat;
    ASSERT_TRUE(repeat.on()) << "the display's key repeat could not be turned on";

    xdotool("windowfocus --sync " + *window);
    xdotool("keydown space");
    std::optional<std::string> first;
    ASSERT_TRUE(waitUntil([&] { return (first = playingStream(morva.pid())).has_value(); }, 15))
        << "Space did not start playback";
    // Thirty repeats a second, for a second: each one that reached Play would stop or restart it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<std::string> afterRepeats = playingStream(morva.pid());
    xdotool("keyup space");
    EXPECT_EQ(afterRepeats, first) << "the held key's repeats stopped or restarted playback";

    xdotool("key --clearmodifiers ctrl+period");
    EXPECT_TRUE(waitUntil([&] { return !playingStream(morva.pid()); }, 20)) << "Stop left the stream";
    quitWithCtrlQ(morva, *window);
}
